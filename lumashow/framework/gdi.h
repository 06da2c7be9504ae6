// Device contexts and GDI objects: the player's one set of owners. Each
// object releases what it holds, in reverse order of declaration, so declare
// the device context first, then the objects, then the selections:
//
//   CPaintDC paint(m_hWnd);                         // BeginPaint .. EndPaint
//   CMemoryDC memory(paint);                        // CreateCompatibleDC .. DeleteDC
//   CBitmap canvas;  canvas.CreateCompatibleBitmap(paint, width, height);
//   CSelectObject useCanvas(memory, canvas);        // selected .. old object back
//   CSelectObject useFont(memory, GetFont());
//   memory.FillSolidRect(client, RGB(0, 0, 0));
//   paint.BitBlt(0, 0, width, height, memory, 0, 0, SRCCOPY);
//
// Device contexts: CDC only borrows an HDC (an item's DC in a draw request);
// CClientDC / CWindowDC (GetDC / GetWindowDC .. ReleaseDC; a null window is
// the screen), CPaintDC, CMemoryDC (an off-screen surface) and CInfoDC (the
// display's information context, for reading bitmap bits) own theirs.
// Objects: CBitmap, CBrush, CPen, CFont, CRgn, CPalette, each a CGdiObject
// that deletes its handle; Attach takes ownership, Detach gives it away
// (e.g. to SetWindowRgn, which owns the region afterwards).
// Selections: CSelectObject, CSelectPalette and CSaveDC put back what was
// there before.
#pragma once

#include <windows.h>

#include <string>

// A GDI object handle (bitmap, brush, pen, font, region, palette), deleted
// with the object.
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
    // Takes ownership of `handle`, deleting the one held before (attaching
    // the handle already held keeps it).
    void Attach(Handle handle)
    {
        if (handle == m_handle)
            return;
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
    int Width() const { return GetSize().cx; }
    int Height() const { return GetSize().cy; }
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
    // A font of `tenthsOfPoint` (80 = 8 pt) for `dc` (null: the screen),
    // other attributes default.
    bool CreatePointFont(int tenthsOfPoint, const char* faceName, HDC dc = nullptr);
};

class CRgn : public CGdiObject<HRGN> {
public:
    using CGdiObject::CGdiObject;
    bool CreateRectRgn(int left, int top, int right, int bottom);
    // `mode`: RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF or RGN_COPY; result as CombineRgn.
    int CombineRgn(HRGN first, HRGN second, int mode) { return ::CombineRgn(GetSafeHandle(), first, second, mode); }
};

class CPalette : public CGdiObject<HPALETTE> {
public:
    using CGdiObject::CGdiObject;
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

    // Blits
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

    // Rectangles and frames
    void FillSolidRect(const RECT& rect, COLORREF colour) const;
    void FillRect(const RECT& rect, HBRUSH brush) const { ::FillRect(m_hDC, &rect, brush); }
    // A one-pixel border inside `rect` in `brush`.
    void FrameRect(const RECT& rect, HBRUSH brush) const { ::FrameRect(m_hDC, &rect, brush); }
    // Draws a one-pixel 3-D frame: `topLeft` on the top and left, `bottomRight` on the others.
    void Draw3dRect(const RECT& rect, COLORREF topLeft, COLORREF bottomRight) const;
    // The dotted keyboard-focus frame; drawn by XOR, so a second call erases it.
    void DrawFocusRect(const RECT& rect) const { ::DrawFocusRect(m_hDC, &rect); }

    // Icons
    // `width`/`height` 0: the icon's own size; `flags` DI_NORMAL etc.
    bool DrawIconEx(int x, int y, HICON icon, int width = 0, int height = 0, UINT flags = DI_NORMAL) const
    {
        return ::DrawIconEx(m_hDC, x, y, icon, width, height, 0, nullptr, flags) != FALSE;
    }
    // The icon embossed in the system's disabled look (DrawState, DSS_DISABLED).
    bool DrawDisabledIcon(int x, int y, HICON icon, int width = 0, int height = 0) const;

    // Text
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

    // Clipping; results as the platform's (NULLREGION, SIMPLEREGION,
    // COMPLEXREGION or ERROR).
    int IntersectClipRect(const RECT& rect) const
    {
        return ::IntersectClipRect(m_hDC, rect.left, rect.top, rect.right, rect.bottom);
    }
    int ExcludeClipRect(const RECT& rect) const
    {
        return ::ExcludeClipRect(m_hDC, rect.left, rect.top, rect.right, rect.bottom);
    }
    // `region` null with RGN_COPY removes the clip region. The DC keeps a
    // copy: the caller still owns `region`.
    int SelectClipRgn(HRGN region, int mode = RGN_COPY) const { return ::ExtSelectClipRgn(m_hDC, region, mode); }
    // The smallest rectangle around what can be drawn (logical units).
    RECT GetClipBox() const;

    // Palettes
    UINT RealizePalette() const { return ::RealizePalette(m_hDC); }
    bool UsesPalette() const { return (::GetDeviceCaps(m_hDC, RASTERCAPS) & RC_PALETTE) != 0; }

    int SaveDC() const { return ::SaveDC(m_hDC); }
    bool RestoreDC(int saved) const { return ::RestoreDC(m_hDC, saved) != FALSE; }

protected:
    HDC m_hDC;
};

// GetDC .. ReleaseDC of a window's client area (the screen when `hwnd` is null).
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

// CreateIC("DISPLAY") .. DeleteDC: the display's information context, for
// device facts and GetDIBits without drawing.
class CInfoDC : public CDC {
public:
    CInfoDC() : CDC(::CreateICA("DISPLAY", nullptr, nullptr, nullptr)) {}
    ~CInfoDC() override
    {
        if (m_hDC)
            ::DeleteDC(m_hDC);
    }
};

// Selects an object into a DC and puts the previous one back on destruction.
class CSelectObject {
public:
    CSelectObject(HDC dc, HGDIOBJ object) : m_hDC(dc), m_previous(dc && object ? ::SelectObject(dc, object) : nullptr)
    {
    }
    ~CSelectObject()
    {
        if (Succeeded())
            ::SelectObject(m_hDC, m_previous);
    }
    CSelectObject(const CSelectObject&) = delete;
    CSelectObject& operator=(const CSelectObject&) = delete;
    bool Succeeded() const { return m_previous && m_previous != HGDI_ERROR; }

private:
    HDC m_hDC;
    HGDIOBJ m_previous;
};

// Selects and realises a palette in a DC; the previous palette goes back (as
// a background palette) on destruction. A null palette selects nothing.
class CSelectPalette {
public:
    CSelectPalette(HDC dc, HPALETTE palette, bool forceBackground = false);
    ~CSelectPalette();
    CSelectPalette(const CSelectPalette&) = delete;
    CSelectPalette& operator=(const CSelectPalette&) = delete;
    bool Succeeded() const { return m_previous != nullptr; }

private:
    HDC m_hDC;
    HPALETTE m_previous;
};

// SaveDC .. RestoreDC: every clip, selection and colour change made in
// between is undone on destruction.
class CSaveDC {
public:
    explicit CSaveDC(HDC dc) : m_hDC(dc), m_saved(dc ? ::SaveDC(dc) : 0) {}
    ~CSaveDC()
    {
        if (m_saved)
            ::RestoreDC(m_hDC, m_saved);
    }
    CSaveDC(const CSaveDC&) = delete;
    CSaveDC& operator=(const CSaveDC&) = delete;

private:
    HDC m_hDC;
    int m_saved;
};
