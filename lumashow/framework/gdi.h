// Owners of GDI handles: each object releases what it holds, in reverse order
// of declaration, so declare the device context first, then the objects, then
// the selections:
//
//   CPaintDC paint(m_hWnd);                         // BeginPaint .. EndPaint
//   CMemoryDC memory(paint);                        // CreateCompatibleDC .. DeleteDC
//   CBitmap canvas;  canvas.CreateCompatibleBitmap(paint, width, height);
//   CSelectObject useCanvas(memory, canvas);        // selected .. old object back
//   CSelectObject useFont(memory, GetFont());
//   memory.FillSolidRect(client, RGB(0, 0, 0));
//   paint.BitBlt(0, 0, width, height, memory, 0, 0, SRCCOPY);
//
// CDC itself only borrows an HDC (an item's DC in a draw request, say).
#pragma once

#include <windows.h>

#include <string>

// A GDI object handle (bitmap, brush, pen, font, region), deleted with the object.
template <class Handle>
class CGdiObject {
public:
    CGdiObject() = default;
    explicit CGdiObject(Handle handle) : m_handle(handle) {}
    ~CGdiObject() { DeleteObject(); }
    CGdiObject(CGdiObject&& other) noexcept : m_handle(other.Detach()) {}
    CGdiObject& operator=(CGdiObject&& other) noexcept
    {
        if (this != &other)
            Attach(other.Detach());
        return *this;
    }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    Handle GetSafeHandle() const { return m_handle; }
    operator Handle() const { return m_handle; }
    bool IsNull() const { return m_handle == nullptr; }
    // Takes ownership of `handle`, deleting the one held before.
    void Attach(Handle handle)
    {
        DeleteObject();
        m_handle = handle;
    }
    Handle Detach()
    {
        Handle handle = m_handle;
        m_handle = nullptr;
        return handle;
    }
    void DeleteObject()
    {
        if (m_handle)
            ::DeleteObject(m_handle);
        m_handle = nullptr;
    }

private:
    Handle m_handle = nullptr;
};

class CBitmap : public CGdiObject<HBITMAP> {
public:
    using CGdiObject::CGdiObject;
    bool CreateCompatibleBitmap(HDC dc, int width, int height);
    bool LoadBitmap(UINT resourceId, HINSTANCE instance = nullptr);
    // Width and height in pixels; (0, 0) when empty.
    SIZE GetSize() const;
};

class CBrush : public CGdiObject<HBRUSH> {
public:
    using CGdiObject::CGdiObject;
    bool CreateSolidBrush(COLORREF colour);
};

class CPen : public CGdiObject<HPEN> {
public:
    using CGdiObject::CGdiObject;
    bool CreatePen(int style, int width, COLORREF colour);
};

class CFont : public CGdiObject<HFONT> {
public:
    using CGdiObject::CGdiObject;
    bool CreateFontIndirect(const LOGFONTA& description);
};

class CRgn : public CGdiObject<HRGN> {
public:
    using CGdiObject::CGdiObject;
    bool CreateRectRgn(int left, int top, int right, int bottom);
    // `mode`: RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF or RGN_COPY; result as CombineRgn.
    int CombineRgn(HRGN first, HRGN second, int mode) { return ::CombineRgn(GetSafeHandle(), first, second, mode); }
};

// A borrowed device context with named drawing operations.
class CDC {
public:
    explicit CDC(HDC dc = nullptr) : m_hDC(dc) {}
    virtual ~CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }

    bool BitBlt(int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) const
    {
        return ::BitBlt(m_hDC, x, y, width, height, source, sourceX, sourceY, rop) != FALSE;
    }
    bool StretchBlt(int x, int y, int width, int height, HDC source, int sourceX, int sourceY, int sourceWidth,
                    int sourceHeight, DWORD rop) const
    {
        return ::StretchBlt(m_hDC, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, rop) !=
               FALSE;
    }
    void FillSolidRect(const RECT& rect, COLORREF colour) const;
    void FillRect(const RECT& rect, HBRUSH brush) const { ::FillRect(m_hDC, &rect, brush); }
    // Draws a one-pixel 3-D frame: `topLeft` on the top and left, `bottomRight` on the others.
    void Draw3dRect(const RECT& rect, COLORREF topLeft, COLORREF bottomRight) const;
    int DrawText(const std::string& text, RECT* rect, UINT format) const
    {
        return ::DrawTextA(m_hDC, text.c_str(), static_cast<int>(text.size()), rect, format);
    }
    bool TextOut(int x, int y, const std::string& text) const
    {
        return ::TextOutA(m_hDC, x, y, text.c_str(), static_cast<int>(text.size())) != FALSE;
    }
    SIZE GetTextExtent(const std::string& text) const;
    COLORREF SetTextColor(COLORREF colour) const { return ::SetTextColor(m_hDC, colour); }
    COLORREF SetBkColor(COLORREF colour) const { return ::SetBkColor(m_hDC, colour); }
    int SetBkMode(int mode) const { return ::SetBkMode(m_hDC, mode); }
    int IntersectClipRect(const RECT& rect) const
    {
        return ::IntersectClipRect(m_hDC, rect.left, rect.top, rect.right, rect.bottom);
    }
    int SaveDC() const { return ::SaveDC(m_hDC); }
    bool RestoreDC(int saved) const { return ::RestoreDC(m_hDC, saved) != FALSE; }

protected:
    HDC m_hDC;
};

// GetDC .. ReleaseDC of a window's client area.
class CClientDC : public CDC {
public:
    explicit CClientDC(HWND hwnd) : CDC(::GetDC(hwnd)), m_hWnd(hwnd) {}
    ~CClientDC() override
    {
        if (m_hDC)
            ::ReleaseDC(m_hWnd, m_hDC);
    }

private:
    HWND m_hWnd;
};

// GetWindowDC .. ReleaseDC of a whole window, frame included.
class CWindowDC : public CDC {
public:
    explicit CWindowDC(HWND hwnd) : CDC(::GetWindowDC(hwnd)), m_hWnd(hwnd) {}
    ~CWindowDC() override
    {
        if (m_hDC)
            ::ReleaseDC(m_hWnd, m_hDC);
    }

private:
    HWND m_hWnd;
};

// BeginPaint .. EndPaint, for WM_PAINT handlers.
class CPaintDC : public CDC {
public:
    PAINTSTRUCT m_ps{};
    explicit CPaintDC(HWND hwnd) : m_hWnd(hwnd) { m_hDC = ::BeginPaint(hwnd, &m_ps); }
    ~CPaintDC() override { ::EndPaint(m_hWnd, &m_ps); }

private:
    HWND m_hWnd;
};

// CreateCompatibleDC .. DeleteDC: an off-screen drawing surface.
class CMemoryDC : public CDC {
public:
    explicit CMemoryDC(HDC compatibleWith) : CDC(::CreateCompatibleDC(compatibleWith)) {}
    ~CMemoryDC() override
    {
        if (m_hDC)
            ::DeleteDC(m_hDC);
    }
};

// Selects an object into a DC and puts the previous one back on destruction.
class CSelectObject {
public:
    CSelectObject(HDC dc, HGDIOBJ object) : m_hDC(dc), m_previous(object ? ::SelectObject(dc, object) : nullptr) {}
    ~CSelectObject()
    {
        if (m_previous && m_previous != HGDI_ERROR)
            ::SelectObject(m_hDC, m_previous);
    }
    CSelectObject(const CSelectObject&) = delete;
    CSelectObject& operator=(const CSelectObject&) = delete;
    bool Succeeded() const { return m_previous && m_previous != HGDI_ERROR; }

private:
    HDC m_hDC;
    HGDIOBJ m_previous;
};
