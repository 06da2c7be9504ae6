/*
 * Draws a window's caption, borders and background from skin bitmaps and answers the messages that
 * concern them in place of the platform. OnHookedMessage looks a message up in kHookTable, and the
 * handler found there either lets it go on with PassOn or settles it alone. Handlers change the
 * shared state (window state, active flag, hover and pressed codes, caption text) and then call
 * PaintFrame, which reads it. Layout supplies the button places for both painting and hit testing.
 * Install has to run with a loaded description, and it records the window's style bits before it
 * removes them.
 */
#include "skin/skin_frame.h"

#include <algorithm>

#include "framework/gdi.h"
#include "framework/wnd.h"
#include "skin/picture.h"

#include <vector>

// One line per message the frame takes over; everything else is passed on.
const CSkinFrame::HookEntry CSkinFrame::kHookTable[] = {
    {WM_SIZE, &CSkinFrame::OnSize},
    {WM_ACTIVATE, &CSkinFrame::OnActivate},
    {WM_SETTEXT, &CSkinFrame::OnSetText},
    {WM_ERASEBKGND, &CSkinFrame::OnEraseBackground},
    {WM_SHOWWINDOW, &CSkinFrame::OnShowWindow},
    {WM_INITMENUPOPUP, &CSkinFrame::OnInitMenuPopup},
    {WM_GETMINMAXINFO, &CSkinFrame::OnGetMinMaxInfo},
    {WM_WINDOWPOSCHANGING, &CSkinFrame::OnIgnored},
    {WM_SIZING, &CSkinFrame::OnIgnored},
    {WM_NCCALCSIZE, &CSkinFrame::OnNcCalcSize},
    {WM_NCHITTEST, &CSkinFrame::OnNcHitTest},
    {WM_NCPAINT, &CSkinFrame::OnNcPaint},
    {WM_NCACTIVATE, &CSkinFrame::OnNcActivate},
    {WM_NCMOUSEMOVE, &CSkinFrame::OnNcMouseMove},
    {WM_NCMOUSELEAVE, &CSkinFrame::OnNcMouseLeave},
    {WM_NCLBUTTONDOWN, &CSkinFrame::OnNcLButtonDown},
    {WM_NCLBUTTONUP, &CSkinFrame::OnNcLButtonUp},
    {WM_NCLBUTTONDBLCLK, &CSkinFrame::OnNcLButtonDblClk},
    {WM_NCRBUTTONDOWN, &CSkinFrame::OnNcRButtonDown},
    {WM_NCRBUTTONUP, &CSkinFrame::OnNcRButtonUp},
    {WM_COMMAND, &CSkinFrame::OnCommand},
    {WM_SYSCOMMAND, &CSkinFrame::OnSysCommand},
};

namespace {

// GDI calls want a RECT, while the layout helpers work with their own area type.
RECT ToRect(const FrameArea& r)
{
    return RECT{r.left, r.top, r.right, r.bottom};
}

// Copies the pieces of one strip bitmap through a single memory DC.
void DrawStrip(HBITMAP strip, HDC target, const std::vector<StripBlit>& blits)
{
    if (strip == nullptr || blits.empty())
        return;
    CMemoryDC source(target);
    CSelectObject useStrip(source, strip);
    for (const StripBlit& blit : blits) {
        ::BitBlt(target, blit.x, blit.y, blit.source.Width(), blit.source.Height(), source, blit.source.left,
                 blit.source.top, SRCCOPY);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Queries

HWND CSkinFrame::Window() const
{
    return GetHwnd();
}

// The outer size with caption and borders, because frame coordinates count from the window's
// top-left corner.
SIZE CSkinFrame::WindowSize() const
{
    RECT rect{};
    ::GetWindowRect(Window(), &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// Joins a bitmap's size with its two split positions from the description, the form in which the
// blit and text layout helpers take a strip.
StripSkin CSkinFrame::Strip(const CBitmap& bitmap, int firstEnd, int secondEndStart) const
{
    const SIZE size = bitmap.GetSize();
    return StripSkin{static_cast<int>(size.cx), static_cast<int>(size.cy), firstEnd, secondEndStart};
}

// While maximized the slot shows the restore picture. A skin without one keeps the maximize
// picture there, so the slot does not go blank.
const CaptionButtonSkin& CSkinFrame::MaximizeSlotSkin() const
{
    if (m_windowState == kStateMaximized && !m_description.restoreButton.bitmap.IsNull())
        return m_description.restoreButton;
    return m_description.maximizeButton;
}

// Gathers the description, the style flags recorded by Install and the current window state into
// one value. Hit testing and button painting both start from it, so the place that is drawn is the
// place that reacts. It is built anew on each call because the places depend on the width and the
// state.
FrameLayout CSkinFrame::Layout(int width, int height) const
{
    const auto place = [width](const CaptionButtonSkin& button) {
        // A button without a picture gets a default area instead of one worked out from its
        // rectangle.
        if (button.bitmap.IsNull())
            return FrameArea{};
        return CaptionButtonRect(FrameArea{button.rect.left, button.rect.top, button.rect.right, button.rect.bottom},
                                 width);
    };
    FrameLayout layout;
    layout.width = width;
    layout.height = height;
    layout.captionHeight = m_description.captionHeight;
    layout.leftBorder = m_description.leftBorderWidth;
    layout.rightBorder = m_description.rightBorderWidth;
    layout.bottomBorder = m_description.bottomBorderHeight;
    // The same metrics that DrawSmallIcon scales the icon to; the two must stay alike.
    layout.iconWidth = ::GetSystemMetrics(SM_CXSMICON);
    layout.iconHeight = ::GetSystemMetrics(SM_CYSMICON);
    layout.close = place(m_description.closeButton);
    layout.minimize = place(m_description.minimizeButton);
    // Placed from the skin in use at the moment, since the restore button brings a rectangle of
    // its own.
    layout.maximizeSlot = place(MaximizeSlotSkin());
    layout.resizable = m_resizable;
    layout.minimizeBox = m_minimizeBox;
    layout.maximizeBox = m_maximizeBox;
    layout.maximized = m_windowState == kStateMaximized;
    return layout;
}

int CSkinFrame::HitTestWindowPoint(int x, int y) const
{
    const SIZE size = WindowSize();
    return FrameHitTest(Layout(size.cx, size.cy), x, y);
}

FrameArea CSkinFrame::CloseButtonPlace() const
{
    const SIZE size = WindowSize();
    return Layout(size.cx, size.cy).close;
}

FrameArea CSkinFrame::MinimizeButtonPlace() const
{
    const SIZE size = WindowSize();
    // The leading :: picks the free function; without it the name would find this member, which
    // takes no argument.
    return ::MinimizeButtonPlace(Layout(size.cx, size.cy));
}

FrameArea CSkinFrame::MaximizeButtonPlace() const
{
    const SIZE size = WindowSize();
    return ::MaximizeButtonPlace(Layout(size.cx, size.cy));
}

// ---------------------------------------------------------------------------
// Operations

bool CSkinFrame::Install(CWnd* window, bool fitToBackground)
{
    // Without a loaded description the window is left as it is: nothing is attached and its style
    // stays.
    if (window == nullptr || !m_description.loaded)
        return false;
    AttachTo(static_cast<HWND>(nullptr));
    const bool attached = AttachTo(window);

    const HWND hwnd = window->m_hWnd;
    const LONG_PTR style = ::GetWindowLongPtrA(hwnd, GWL_STYLE);
    // These flags must be read before the call below strips the bits. Afterwards the style no
    // longer tells which boxes the window had, and Layout and ShowSystemMenu rely on the flags for
    // that.
    m_resizable = (style & WS_THICKFRAME) != 0;
    m_minimizeBox = (style & WS_MINIMIZEBOX) != 0;
    m_maximizeBox = (style & WS_MAXIMIZEBOX) != 0;
    ::SetWindowLongPtrA(hwnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));

    const SkinDescription& d = m_description;
    // The window is fitted only when the background and all four edge pictures exist; otherwise it
    // keeps its size.
    if (fitToBackground && !d.background.IsNull() && !d.top.IsNull() && !d.left.IsNull() && !d.right.IsNull() &&
        !d.bottom.IsNull()) {
        RECT rect{};
        ::GetWindowRect(hwnd, &rect);
        // Never larger than the desktop's work area, so that the caption and
        // its close button stay on the screen whatever the skin's pictures.
        RECT work{0, 0, kMaxWindowCoordinate, kMaxWindowCoordinate};
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        // The outer width is the picture plus both borders: a background 400 wide with borders of
        // 5 and 5 gives 410, or the work area's width if that is smaller. The sum is made in long
        // long so that large values cannot overflow an int.
        const long long width = std::min<long long>(
            static_cast<long long>(d.background.Width()) + d.leftBorderWidth + d.rightBorderWidth, work.right - work.left);
        const long long height = std::min<long long>(
            static_cast<long long>(d.background.Height()) + d.captionHeight + d.bottomBorderHeight,
            work.bottom - work.top);
        // A window that grew past the work area's right or bottom edge moves back onto it.
        const long long left = std::max<long long>(work.left, std::min<long long>(rect.left, work.right - width));
        // The inner min pulls the bottom edge up and the outer max then keeps the top from passing
        // the work area's upper edge. With a work area from 0 to 1000, a height of 300 and a top
        // of 900, the window moves to 700.
        const long long top = std::max<long long>(work.top, std::min<long long>(rect.top, work.bottom - height));
        ::MoveWindow(hwnd, static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
                     static_cast<int>(height), TRUE);
    }
    return attached;
}

// Fills the work area by an ordinary move, so the maximized state exists only in m_windowState and
// not in the platform's view of the window. The old rectangle therefore has to be saved before the
// move, for RestoreFromMaximized to return to.
void CSkinFrame::Maximize()
{
    const HWND hwnd = Window();
    ::GetWindowRect(hwnd, &m_restoreRect);
    // Set ahead of MoveWindow, because the WM_SIZE of the move repaints the frame and
    // MaximizeSlotSkin chooses its picture by this state.
    m_windowState = kStateMaximized;
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    ::MoveWindow(hwnd, work.left, work.top, work.right - work.left, work.bottom - work.top, TRUE);
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CSkinFrame::RestoreFromMaximized()
{
    // In the other states m_restoreRect may be out of date or never filled, so there is nothing to
    // move back to.
    if (m_windowState != kStateMaximized)
        return;
    const HWND hwnd = Window();
    const RECT& r = m_restoreRect;
    // The state changes first so that the WM_SIZE of the move already paints
    // the maximize button in the slot again.
    m_windowState = kStateNormal;
    ::MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void CSkinFrame::Minimize()
{
    // Remembered so that a window minimized while maximized counts as maximized again after
    // RestoreFromMinimized.
    m_stateBeforeMinimize = m_windowState;
    m_windowState = kStateMinimized;
    ::ShowWindow(Window(), SW_MINIMIZE);
}

void CSkinFrame::RestoreFromMinimized()
{
    ::ShowWindow(Window(), SW_RESTORE);
    // Messages handled inside ShowWindow still see the minimized state, so the frame is painted
    // once more after the earlier state is back. Otherwise a maximized window could be left with
    // the maximize picture in its slot.
    m_windowState = m_stateBeforeMinimize;
    PaintFrame();
}

void CSkinFrame::ShowSystemMenu(int screenX, int screenY)
{
    const HWND hwnd = Window();
    const HMENU menu = ::GetSystemMenu(hwnd, FALSE);
    if (menu == nullptr)
        return;
    // The platform enables the system menu's items from the window's style
    // while it opens the menu, after WM_INITMENUPOPUP. Install took the boxes
    // away and the skin keeps its own maximized state, so for the time the
    // menu is open the style tells what the skinned window offers: Minimize
    // and Maximize as the window had them, Restore (and no Move or Size)
    // while maximized.
    const LONG_PTR style = ::GetWindowLongPtrA(hwnd, GWL_STYLE);
    // The bit is cleared first and then set from m_windowState alone, since Maximize never sets it
    // on the window.
    LONG_PTR offered = style & ~static_cast<LONG_PTR>(WS_MAXIMIZE);
    if (m_minimizeBox)
        offered |= WS_MINIMIZEBOX;
    if (m_maximizeBox)
        offered |= WS_MAXIMIZEBOX;
    if (m_windowState == kStateMaximized)
        offered |= WS_MAXIMIZE;
    ::SetWindowLongPtrA(hwnd, GWL_STYLE, offered);
    ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_LEFTBUTTON, screenX, screenY, 0, hwnd, nullptr);
    // TrackPopupMenu runs a message loop of its own, in which the window can be destroyed. The
    // saved style goes back only onto a window that still exists.
    if (::IsWindow(hwnd))
        ::SetWindowLongPtrA(hwnd, GWL_STYLE, style);
}

// After the window has moved, grown or been minimized, the button may no longer be under the
// pointer, so neither the hover nor the pressed face may stay lit.
void CSkinFrame::ResetButtons()
{
    m_pressedCode = m_hoverCode = 0;
    PaintFrame();
}

// ---------------------------------------------------------------------------
// Painting

void CSkinFrame::DrawCaptionStrips(HDC band, int width, FrameHalf half) const
{
    const SkinDescription& d = m_description;
    const int L = d.leftBorderWidth;
    const int R = d.rightBorderWidth;
    // The top strip is asked for one pixel more than the gap between the borders. At width 300
    // with borders of 4 and 4 that is 293 pixels from column 4, which ends on column 296, the
    // first one of the right edge; the right strip is drawn later and goes over it.
    DrawStrip(
        d.top.GetSafeHandle(), band,
        HorizontalStripBlits(Strip(d.top, d.topFirstEnd, d.topSecondEndStart), half, L, 0, width - L - R + 1, false));
    // The side edges at their own bitmap's full height: their upper ends are
    // the band's corners.
    const StripSkin left = Strip(d.left, d.leftFirstEnd, d.leftSecondEndStart);
    const StripSkin right = Strip(d.right, d.rightFirstEnd, d.rightSecondEndStart);
    DrawStrip(d.left.GetSafeHandle(), band, VerticalStripBlits(left, half, 0, 0, left.height));
    DrawStrip(d.right.GetSafeHandle(), band, VerticalStripBlits(right, half, width - R, 0, right.height));
}

// Joins the visible caption pixels with the full rectangle below the caption, so only the caption
// can have cut-away corners. For a caption of 30 in a window of 300 x 200 that rectangle runs from
// (0, 30) to (300, 200). The band must not be selected into a device context here. The caller owns
// the result, which is null when the band cannot be read.
HRGN CSkinFrame::CaptionBandRegion(HBITMAP band, int width, int height) const
{
    CRgn shape(RegionFromBitmap(band, m_description.transColor));
    CRgn below;
    if (shape.IsNull() || !below.CreateRectRgn(0, m_description.captionHeight, width, height))
        return nullptr;
    shape.CombineRgn(shape, below, RGN_OR);
    return shape.Detach();
}

void CSkinFrame::DrawCaptionButtons(HDC band, int width) const
{
    const FrameLayout layout = Layout(width, m_description.captionHeight);
    struct Shown {
        const CaptionButtonSkin& skin;
        FrameArea place;
        int code;
    };
    const Shown buttons[] = {
        {m_description.closeButton, layout.close, kHitClose},
        {m_description.minimizeButton, ::MinimizeButtonPlace(layout), kHitMinButton},
        {MaximizeSlotSkin(), ::MaximizeButtonPlace(layout), kHitMaxButton},
    };
    // A count of zero or less is taken as one cell, which keeps the division below valid.
    const int cells = m_description.cellCount > 0 ? m_description.cellCount : 1;
    for (const Shown& button : buttons) {
        // Skips buttons the skin has no picture for and those the layout gives no room.
        if (button.skin.bitmap.IsNull() || button.place.IsEmpty())
            continue;
        // The faces lie side by side in one picture: a width of 120 with 4 cells gives 30 per
        // cell, so face 2 is cut from columns 60 to 89.
        const int cellWidth = button.skin.bitmap.Width() / cells;
        const int face = CaptionButtonFace(button.code, m_hoverCode, m_pressedCode);
        const RECT source{face * cellWidth, 0, (face + 1) * cellWidth, button.skin.bitmap.Height()};
        DrawBitmapPartKeyed(button.skin.bitmap.GetSafeHandle(), band, button.place.left, button.place.top, source,
                            m_description.transColor, m_description.usesTran);
    }
}

void CSkinFrame::DrawSmallIcon(HDC band) const
{
    // The icon in the reply still belongs to the window, so only the scaled copy made below is
    // destroyed. A window that reports no small icon gets none drawn.
    const auto icon = reinterpret_cast<HICON>(::SendMessageA(Window(), WM_GETICON, ICON_SMALL, 0));
    if (icon == nullptr)
        return;
    const int cx = ::GetSystemMetrics(SM_CXSMICON);
    const int cy = ::GetSystemMetrics(SM_CYSMICON);
    const auto scaled = static_cast<HICON>(::CopyImage(icon, IMAGE_ICON, cx, cy, 0));
    if (scaled == nullptr)
        return;
    ::DrawIconEx(band, m_description.leftBorderWidth, 5, scaled, cx, cy, 0, nullptr, DI_NORMAL);
    ::DestroyIcon(scaled);
}

// The caller owns the returned font and has to delete it; DrawCaptionText does so by wrapping it
// in a CFont.
HFONT CSkinFrame::CaptionFont(HDC band)
{
    // "System" with the small-caption height as its size in tenths of a
    // point. Where "System" is the classic raster face that request gives its
    // one cell size; where the face scales it would give a font two pixels
    // tall, so then the face's own default size is taken instead.
    CFont font;
    font.CreatePointFont(::GetSystemMetrics(SM_CYSMCAPTION), "System", band);
    TEXTMETRICA metrics{};
    {
        // The inner scope takes the font out of the band again before it is replaced or handed to
        // the caller.
        CSelectObject useFont(band, font);
        ::GetTextMetricsA(band, &metrics);
    }
    // What decides is the height the font really got on this device, not the one asked for.
    if (metrics.tmHeight >= kLegibleTextHeight)
        return font.Detach();
    LOGFONTA description{};
    // lfHeight stays 0 from the initialiser, which asks the font mapper for the face's default
    // height.
    description.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(description.lfFaceName, "System", LF_FACESIZE);
    font.CreateFontIndirect(description);
    return font.Detach();
}

void CSkinFrame::DrawCaptionText(HDC band, int width)
{
    const SkinDescription& d = m_description;
    // The window is asked only while the kept text is empty; after that OnSetText keeps it
    // current. An untitled window is therefore asked again at each paint.
    if (m_captionText.empty()) {
        // The buffer holds 511 characters and the terminator, so a longer title is cut there.
        char text[512] = {};
        ::GetWindowTextA(Window(), text, sizeof(text));
        m_captionText = text;
    }
    // Declared before the selection, so that on leaving the font is deselected first and deleted
    // afterwards.
    CFont font(CaptionFont(band));
    CSelectObject useFont(band, font);
    ::SetBkMode(band, TRANSPARENT);
    ::SetTextColor(band, m_active ? d.titleText : d.inactiveTitleText);
    RECT rect = ToRect(CaptionTextRect(width, d.captionHeight, d.textShift, d.textShiftVert,
                                       Strip(d.top, d.topFirstEnd, d.topSecondEndStart)));
    ::DrawTextA(band, m_captionText.c_str(), static_cast<int>(m_captionText.size()), &rect,
                DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_WORD_ELLIPSIS | DT_NOPREFIX);
}

// Repaints the entire frame at once from the current state, so a handler sets its flags and codes
// first and calls this after. It does nothing without a window or a loaded description.
void CSkinFrame::PaintFrame()
{
    const HWND hwnd = Window();
    if (hwnd == nullptr || !m_description.loaded)
        return;
    const SkinDescription& d = m_description;
    const SIZE size = WindowSize();
    const int W = size.cx;
    const int H = size.cy;
    const int C = d.captionHeight;
    const int L = d.leftBorderWidth;
    const int R = d.rightBorderWidth;
    const FrameHalf half = Half();

    // A window device context, because a client one cannot reach the caption and the borders.
    CWindowDC window(hwnd);
    if (window.GetSafeHdc() == nullptr || W <= 0 || H <= 0)
        return;

    // Borders straight to the window, the caption band left out.
    ::ExcludeClipRect(window, 0, 0, W, C);
    DrawStrip(d.left.GetSafeHandle(), window,
              VerticalStripBlits(Strip(d.left, d.leftFirstEnd, d.leftSecondEndStart), half, 0, 0, H));
    DrawStrip(d.right.GetSafeHandle(), window,
              VerticalStripBlits(Strip(d.right, d.rightFirstEnd, d.rightSecondEndStart), half, W - R, 0, H));
    DrawStrip(d.bottom.GetSafeHandle(), window,
              HorizontalStripBlits(Strip(d.bottom, d.bottomFirstEnd, d.bottomSecondEndStart), half, L,
                                   H - d.bottomBorderHeight, W - L - R, true));
    ::SelectClipRgn(window, nullptr);
    // Without a caption the borders above are the whole frame, and there is no band to build a
    // bitmap for.
    if (C <= 0)
        return;

    // The caption band, composed off screen and copied in one go.
    CMemoryDC band(window);
    CBitmap canvas;
    if (band.GetSafeHdc() == nullptr || !canvas.CreateCompatibleBitmap(window, W, C))
        return;
    {
        CSelectObject useCanvas(band, canvas);
        DrawCaptionStrips(band, W, half);
    }
    // SelectClipRgn works on a copy, so clip still owns its region and frees it on leaving.
    // SetWindowRgn in the other branch takes its region over instead, so nothing here may delete
    // that one.
    CRgn clip;
    if (d.usesTran) {
        // The clipping follows the strips only (the region reader needs the
        // bitmap out of the DC): button and text pixels over a cut-away
        // corner stay invisible.
        clip.Attach(CaptionBandRegion(canvas, W, H));
        ::SelectClipRgn(window, clip);
    } else {
        ::SetWindowRgn(hwnd, ::CreateRectRgn(0, 0, W, H), FALSE);
    }
    CSelectObject useCanvas(band, canvas);
    DrawCaptionButtons(band, W);
    DrawSmallIcon(band);
    DrawCaptionText(band, W);
    ::BitBlt(window, 0, 0, W, C, band, 0, 0, SRCCOPY);
    ::SelectClipRgn(window, nullptr);
}

// Composes the caption strips as PaintFrame does, but always with the active look: the outline is
// not rebuilt on activation, so it must not depend on it. Buttons, icon and text play no part in
// it. The caller owns the region; null means that none could be made.
HRGN CSkinFrame::MakeWindowShape(int width, int height) const
{
    const int C = m_description.captionHeight;
    if (width <= 0 || C <= 0)
        return nullptr;
    CWindowDC window(Window());
    CMemoryDC band(window);
    CBitmap canvas;
    if (band.GetSafeHdc() == nullptr || !canvas.CreateCompatibleBitmap(window, width, C))
        return nullptr;
    {
        // This scope must end before the region is read, since the canvas has to be out of the
        // device context by then.
        CSelectObject useCanvas(band, canvas);
        DrawCaptionStrips(band, width, FrameHalf::Active);
    }
    return CaptionBandRegion(canvas, width, height);
}

// Without transparency the shape is null, and SetWindowRgn then gives the window its plain
// rectangle back. The same happens when the shape cannot be built.
void CSkinFrame::ApplyShape()
{
    const SIZE size = WindowSize();
    const HRGN shape = m_description.usesTran ? MakeWindowShape(size.cx, size.cy) : nullptr;
    // The platform owns the region from here on.
    ::SetWindowRgn(Window(), shape, TRUE);
}

// ---------------------------------------------------------------------------
// Message handlers

LRESULT CSkinFrame::OnHookedMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The handlers work on the window's handle, so a window that is gone gets 0 without reaching
    // them.
    if (!::IsWindow(Window()))
        return 0;
    if (!m_description.loaded)
        return PassOn();
    // The first entry for a message wins, so a second entry for the same message would never run.
    for (const HookEntry& entry : kHookTable) {
        if (entry.message == message)
            return (this->*entry.handler)(wParam, lParam);
    }
    return PassOn();
}

LRESULT CSkinFrame::OnSize(WPARAM, LPARAM)
{
    PassOn();
    ::InvalidateRect(Window(), nullptr, TRUE);
    PaintFrame();
    // The outline fits one size only, so it is made anew after each size change.
    ApplyShape();
    return 0;
}

// Goes through OnNcActivate so that both activation messages set m_active and repaint in one
// place. For example, wParam 0x00010001 matches neither value and paints the inactive look.
LRESULT CSkinFrame::OnActivate(WPARAM wParam, LPARAM)
{
    // The whole wParam: a minimized window (high word set) counts as inactive.
    OnNcActivate(wParam == WA_ACTIVE || wParam == WA_CLICKACTIVE, 0);
    return 0;
}

LRESULT CSkinFrame::OnSetText(WPARAM, LPARAM lParam)
{
    const LRESULT stored = PassOn();
    const char* text = reinterpret_cast<const char*>(lParam);
    // Taken from the message itself. A null pointer counts as empty text, and DrawCaptionText then
    // asks the window.
    m_captionText = text ? text : "";
    PaintFrame();
    return stored;
}

LRESULT CSkinFrame::OnEraseBackground(WPARAM wParam, LPARAM)
{
    const CBitmap& background = m_description.background;
    if (background.IsNull()) {
        PassOn();
        return 0;
    }
    RECT client{};
    ::GetClientRect(Window(), &client);
    const HDC dc = reinterpret_cast<HDC>(wParam);
    CMemoryDC source(dc);
    CSelectObject usePicture(source, background.GetSafeHandle());
    const int tileWidth = background.Width();
    const int tileHeight = background.Height();
    // Whole pictures are copied even at the right and bottom edges, where the device context clips
    // what sticks out.
    for (const TileOrigin& tile : BackgroundTiles(client.right, client.bottom, tileWidth, tileHeight))
        ::BitBlt(dc, tile.x, tile.y, tileWidth, tileHeight, source, 0, 0, SRCCOPY);
    // Nonzero tells the platform that the background is done.
    return 1;
}

LRESULT CSkinFrame::OnShowWindow(WPARAM wParam, LPARAM)
{
    // SWP_FRAMECHANGED makes the platform send WM_NCCALCSIZE, so OnNcCalcSize can apply the skin's
    // borders when the window is shown. Position and size stay as they are.
    if (wParam)
        ::SetWindowPos(Window(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
    PassOn();
    return 0;
}

LRESULT CSkinFrame::OnInitMenuPopup(WPARAM, LPARAM)
{
    PassOn();
    return 0;
}

LRESULT CSkinFrame::OnGetMinMaxInfo(WPARAM, LPARAM lParam)
{
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    const SkinDescription& d = m_description;
    // The narrowest window still has room for the left, top and right pictures side by side: 5 +
    // 200 + 5 gives 210. The fields not set here keep the values the platform filled in.
    info->ptMinTrackSize.x = d.left.Width() + d.top.Width() + d.right.Width();
    info->ptMinTrackSize.y = d.left.Height() + 20;
    return 0;
}

// Ends the message here: without PassOn, neither the window's own handling nor the platform's sees
// it.
LRESULT CSkinFrame::OnIgnored(WPARAM, LPARAM)
{
    return 0;
}

LRESULT CSkinFrame::OnNcCalcSize(WPARAM wParam, LPARAM lParam)
{
    if (wParam == 0) {
        PassOn();
        return 0;
    }
    auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
    // Arrives as the new window rectangle and must leave as the client rectangle. A window from
    // (0, 0) to (300, 200) with side borders of 4, a caption of 30 and a bottom border of 5 gets
    // the client area (4, 30) to (296, 195).
    RECT& client = params->rgrc[0];
    client.left += m_description.leftBorderWidth;
    client.top += m_description.captionHeight;
    client.right -= m_description.rightBorderWidth;
    client.bottom -= m_description.bottomBorderHeight;
    params->rgrc[1] = client;
    return 0;
}

LRESULT CSkinFrame::OnNcHitTest(WPARAM, LPARAM lParam)
{
    RECT window{};
    ::GetWindowRect(Window(), &window);
    // The message carries screen coordinates, while the layout counts from the window's corner: x
    // = 510 with the window's left edge at 500 is column 10.
    return HitTestWindowPoint(PackedPointX(lParam) - window.left, PackedPointY(lParam) - window.top);
}

// Not passed on, because the platform would then draw its own frame. The update region in wParam
// goes unused, as PaintFrame repaints the whole frame.
LRESULT CSkinFrame::OnNcPaint(WPARAM, LPARAM)
{
    PaintFrame();
    return 0;
}

LRESULT CSkinFrame::OnNcActivate(WPARAM wParam, LPARAM)
{
    m_active = wParam != 0;
    PaintFrame();
    // On deactivation the platform needs a nonzero result to go ahead; on activation it ignores
    // the result. Leaving out PassOn keeps the standard title bar from being drawn over the skin.
    return wParam == 0 ? 1 : 0;
}

LRESULT CSkinFrame::OnNcMouseMove(WPARAM wParam, LPARAM)
{
    const int code = static_cast<int>(wParam);
    if (IsSizingHitCode(code) || (code == kHitCaption && m_windowState != kStateMaximized))
        PassOn();  // the platform sets its sizing cursor
    // Leaving the frame (into the client area or off the window) must put a
    // lit button back to normal.
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE | TME_NONCLIENT, Window(), 0};
    ::TrackMouseEvent(&track);
    // A pressed face goes back to the hover face on the next movement.
    const bool wasPressed = m_pressedCode != 0;
    m_hoverCode = code;
    // Only the painted face is reset. m_buttonDownCode stays, so a small movement between press
    // and release does not lose the click.
    m_pressedCode = 0;
    // Without this test the frame would be redrawn on each movement, even within one button.
    if (code != m_lastHoverCode || wasPressed) {
        PaintFrame();
        m_lastHoverCode = code;
    }
    return 0;
}

LRESULT CSkinFrame::OnNcMouseLeave(WPARAM, LPARAM)
{
    const bool lit = m_hoverCode != 0 || m_pressedCode != 0;
    // m_lastHoverCode is cleared as well, so that coming back to the same button counts as a
    // change and lights it again.
    m_hoverCode = m_pressedCode = m_lastHoverCode = 0;
    // The release will come to the client area or to another window.
    m_buttonDownCode = 0;
    if (lit)
        PaintFrame();
    PassOn();
    return 0;
}

LRESULT CSkinFrame::OnNcLButtonDown(WPARAM wParam, LPARAM lParam)
{
    const int code = static_cast<int>(wParam);
    m_pressedCode = m_hoverCode = code;
    // Only the three caption buttons are remembered for the release; another part of the frame
    // stores 0.
    m_buttonDownCode = code == kHitClose || code == kHitMinButton || code == kHitMaxButton ? code : 0;
    // Painted before PassOn, since the moving or sizing loop does not return until the drag has
    // ended.
    PaintFrame();
    // While maximized, a press on the caption is not passed on, so the window cannot be dragged
    // out of the work area.
    if (IsSizingHitCode(code) || (code == kHitCaption && m_windowState != kStateMaximized))
        PassOn();  // the platform's own moving and sizing loop
    else if (code == kHitSysMenu)
        ShowSystemMenu(PackedPointX(lParam), PackedPointY(lParam));
    return 0;
}

LRESULT CSkinFrame::OnNcLButtonUp(WPARAM wParam, LPARAM)
{
    // A button acts only when it was pressed and released on it, as the
    // platform's own caption buttons do: a press in the client area (on the
    // picture, say) released over Close closes nothing.
    const int code = static_cast<int>(wParam);
    // Taken and cleared before anything else, since a release ends the press whether it matches or
    // not. Pressed on Close and released on Minimize, the two codes differ and nothing happens.
    const int downCode = m_buttonDownCode;
    m_buttonDownCode = 0;
    if (code != downCode)
        return 0;
    switch (code) {
    case kHitClose:
        ::SendMessageA(Window(), WM_CLOSE, 0, 0);
        // Returns without ResetButtons, because WM_CLOSE may have destroyed the window.
        return 0;
    case kHitMinButton:
        Minimize();
        break;
    case kHitMaxButton:
        if (m_windowState == kStateMaximized)
            RestoreFromMaximized();
        else
            Maximize();
        break;
    default:
        return 0;
    }
    ResetButtons();
    return 0;
}

LRESULT CSkinFrame::OnNcLButtonDblClk(WPARAM wParam, LPARAM)
{
    // m_resizable is what Install found in the style, so a window of fixed size ignores the double
    // click.
    if (static_cast<int>(wParam) != kHitCaption || !m_resizable)
        return 0;
    if (m_windowState == kStateMaximized)
        RestoreFromMaximized();
    else
        Maximize();
    ResetButtons();
    return 0;
}

LRESULT CSkinFrame::OnNcRButtonDown(WPARAM wParam, LPARAM lParam)
{
    if (static_cast<int>(wParam) == kHitCaption)
        ShowSystemMenu(PackedPointX(lParam), PackedPointY(lParam));
    return 0;
}

// The menu already opened on the press; the platform's default handling of the release would add a
// WM_CONTEXTMENU.
LRESULT CSkinFrame::OnNcRButtonUp(WPARAM, LPARAM)
{
    return 0;
}

LRESULT CSkinFrame::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const HMENU menu = ::GetSystemMenu(Window(), FALSE);
    const UINT id = static_cast<UINT>(wParam);
    // A nonzero lParam means that a control sent the command, and GetMenuState gives -1 for an id
    // the system menu does not hold. Both belong to the window itself and go on; only system menu
    // items are handled below.
    if (lParam != 0 || menu == nullptr || ::GetMenuState(menu, id, MF_BYCOMMAND) == static_cast<UINT>(-1)) {
        PassOn();
        return 0;
    }
    switch (id) {
    case SC_MAXIMIZE:
        Maximize();
        break;
    case SC_MINIMIZE:
        Minimize();
        break;
    // Restore undoes whichever state the skin recorded. In the normal state it goes out as
    // WM_SYSCOMMAND, which OnSysCommand then passes on.
    case SC_RESTORE:
        if (m_windowState == kStateMaximized)
            RestoreFromMaximized();
        else if (m_windowState == kStateMinimized)
            RestoreFromMinimized();
        else
            ::SendMessageA(Window(), WM_SYSCOMMAND, id, 0);
        break;
    // Other system items, such as Close, are sent on as the WM_SYSCOMMAND the platform expects for
    // them.
    default:
        ::SendMessageA(Window(), WM_SYSCOMMAND, id, 0);
        break;
    }
    return 0;
}

LRESULT CSkinFrame::OnSysCommand(WPARAM wParam, LPARAM lParam)
{
    // Alt+Space: the platform opens the system menu only for windows with
    // the system menu style, which the skin took away. Open it where the
    // platform would, below the left end of the caption.
    if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == ' ') {
        RECT window = {};
        ::GetWindowRect(Window(), &window);
        ShowSystemMenu(window.left + m_description.leftBorderWidth, window.top + m_description.captionHeight);
        return 0;
    }
    // Maximize and Restore are answered here because the platform does not know the skin's
    // maximized state and would act on its own idea of it.
    if (wParam == SC_MAXIMIZE) {
        Maximize();
        return 0;
    }
    if (wParam == SC_RESTORE && m_windowState == kStateMaximized) {
        RestoreFromMaximized();
        return 0;
    }
    // Goes through RestoreFromMinimized so that m_windowState returns to what it was before
    // Minimize, which a plain PassOn would not do.
    if (wParam == SC_RESTORE && m_windowState == kStateMinimized) {
        RestoreFromMinimized();
        return 0;
    }
    PassOn();
    return 0;
}
