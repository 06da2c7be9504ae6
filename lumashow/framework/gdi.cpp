/*
 * Creates GDI objects and supplies the longer drawing, measuring and palette steps for device
 * contexts. Each creator passes the new handle straight to Attach, which deletes the object held
 * before, then reports whether a handle is now held. A failed creation therefore leaves the owner
 * empty, not with its old object. FillSolidRect puts back the background colour it borrows, and a
 * palette selection lasts as long as its CSelectPalette object.
 */
#include "framework/gdi.h"

bool CBitmap::CreateCompatibleBitmap(HDC dc, int width, int height)
{
    Attach(::CreateCompatibleBitmap(dc, width, height));
    return !IsNull();
}

bool CBitmap::LoadBitmap(UINT resourceId, HINSTANCE instance)
{
    // A null instance means the program's executable, so a bitmap in a DLL needs that DLL's
    // handle.
    Attach(::LoadBitmapA(instance ? instance : ::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resourceId)));
    return !IsNull();
}

SIZE CBitmap::GetSize() const
{
    BITMAP info{};
    if (IsNull() || !::GetObjectA(GetSafeHandle(), sizeof(info), &info))
        return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

bool CBrush::CreateSolidBrush(COLORREF colour)
{
    Attach(::CreateSolidBrush(colour));
    return !IsNull();
}

bool CPen::CreatePen(int style, int width, COLORREF colour)
{
    Attach(::CreatePen(style, width, colour));
    return !IsNull();
}

bool CFont::CreateFontIndirect(const LOGFONTA& description)
{
    Attach(::CreateFontIndirectA(&description));
    return !IsNull();
}

bool CFont::CreatePointFont(int tenthsOfPoint, const char* faceName, HDC dc)
{
    LOGFONTA description{};
    // Character height in pixels, negative: 720 tenths of a point to the inch.
    const int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : [] {
        HDC screen = ::GetDC(nullptr);
        // Without a screen DC, 96 dpi is assumed.
        const int value = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen)
            ::ReleaseDC(nullptr, screen);
        return value;
    }();
    // MulDiv rounds to nearest: 80 at 96 dpi is 7680 / 720 = 10.67, so lfHeight becomes -11. The
    // minus sign asks for character height instead of cell height.
    description.lfHeight = -::MulDiv(tenthsOfPoint, dpi, 720);
    description.lfCharSet = DEFAULT_CHARSET;
    if (faceName)
        lstrcpynA(description.lfFaceName, faceName, LF_FACESIZE);
    return CreateFontIndirect(description);
}

bool CRgn::CreateRectRgn(int left, int top, int right, int bottom)
{
    Attach(::CreateRectRgn(left, top, right, bottom));
    return !IsNull();
}

void CDC::FillSolidRect(const RECT& rect, COLORREF colour) const
{
    // ExtTextOut with an opaque background fills without a brush object.
    const COLORREF previous = ::SetBkColor(m_hDC, colour);
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, previous);
}

void CDC::Draw3dRect(const RECT& rect, COLORREF topLeft, COLORREF bottomRight) const
{
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Right and bottom edges are exclusive. For a 10 by 5 rectangle at (0, 0) the top strip covers
    // x 0 to 8 and the left strip y 0 to 3, leaving the top-right and bottom-left corners to
    // `bottomRight`.
    FillSolidRect(RECT{rect.left, rect.top, rect.left + width - 1, rect.top + 1}, topLeft);
    FillSolidRect(RECT{rect.left, rect.top, rect.left + 1, rect.top + height - 1}, topLeft);
    FillSolidRect(RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, bottomRight);
    FillSolidRect(RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, bottomRight);
}

SIZE CDC::GetTextExtent(const std::string& text) const
{
    // Stays (0, 0) if the measuring call fails.
    SIZE size{0, 0};
    ::GetTextExtentPoint32A(m_hDC, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

bool CDC::DrawDisabledIcon(int x, int y, HICON icon, int width, int height) const
{
    return ::DrawStateA(m_hDC, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, x, y, width, height,
                        DST_ICON | DSS_DISABLED) != FALSE;
}

RECT CDC::GetClipBox() const
{
    RECT box{0, 0, 0, 0};
    ::GetClipBox(m_hDC, &box);
    return box;
}

CSelectPalette::CSelectPalette(HDC dc, HPALETTE palette, bool forceBackground)
    : m_hDC(dc), m_previous(dc && palette ? ::SelectPalette(dc, palette, forceBackground) : nullptr)
{
    // Null means nothing was selected, so there is nothing to realise here or to put back in the
    // destructor.
    if (m_previous)
        ::RealizePalette(dc);
}

CSelectPalette::~CSelectPalette()
{
    // The DC must still exist at this point.
    if (m_previous)
        ::SelectPalette(m_hDC, m_previous, TRUE);
}
