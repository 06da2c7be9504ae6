#include "controls/skin_slider.h"

#include "controls/control_rules.h"
#include "framework/gdi.h"

#include <commctrl.h>
#include <windowsx.h>

CSkinSlider::~CSkinSlider() = default;

const DispatchTable* CSkinSlider::GetDispatchTable() const
{
    static const DispatchTable table{CSliderCtrl::GetDispatchTable(),
                                     {
                                         dispatch::ReflectedNotify<&CSkinSlider::OnCustomDraw>(NM_CUSTOMDRAW),
                                         dispatch::Message<&CSkinSlider::OnLButtonDown>(WM_LBUTTONDOWN),
                                     }};
    return &table;
}

RECT CSkinSlider::GetThumbPictureRect() const
{
    RECT thumb = GetThumbRect();
    thumb.right += 3;
    return thumb;
}

bool CSkinSlider::SetSkin(const std::string& folder)
{
    CBitmap picture;
    LoadPictureFile(picture, (folder + "Dialog-p.bmp").c_str(), 0);
    const RECT client = GetClientRect();
    CClientDC dc(m_hWnd);
    CBitmap piece;
    if (piece.CreateCompatibleBitmap(dc, client.right, client.bottom)) {
        const RECT inParent = GetRectInParent();
        const RECT source{inParent.left, inParent.top, inParent.left + client.right, inParent.top + client.bottom};
        CMemoryDC memory(dc);
        {
            CSelectObject use(memory, piece);
            DrawBitmapPart(picture, memory, 0, 0, &source);
        }
        // Without a picture there is no piece to show.
        m_background.Attach(picture.IsNull() ? nullptr : piece.Detach());
    }
    m_thumb.DeleteObject();
    LoadPictureFile(m_thumb, (folder + "thumb-p.bmp").c_str(), 0);
    Invalidate(true);
    return HasSkin();
}

// The background piece with the thumb on it, composed off screen.
void CSkinSlider::PaintThumb(HDC target) const
{
    const RECT client = GetClientRect();
    CMemoryDC memory(target);
    CBitmap canvas;
    if (!canvas.CreateCompatibleBitmap(target, client.right, client.bottom))
        return;
    CSelectObject use(memory, canvas);
    DrawBitmapInRect(m_background, memory, client);
    DrawBitmapInRect(m_thumb, memory, GetThumbPictureRect());
    ::BitBlt(target, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
}

void CSkinSlider::RepaintWhenThumbMoved()
{
    // The track bar repaints only its own thumb rectangle, at the old and at
    // the new place, so the 3 pixels the picture reaches beyond it would keep
    // a stale piece of pill. When the thumb has moved since it was drawn last,
    // have the whole control painted once more; that paint finds the thumb
    // where it was drawn and asks for nothing (asking at every paint would
    // repaint for ever).
    const RECT picture = GetThumbPictureRect();
    if (::EqualRect(&picture, &m_drawnThumb))
        return;
    m_drawnThumb = picture;
    Invalidate(false);
}

bool CSkinSlider::OnCustomDraw(NMCUSTOMDRAW& draw, LRESULT& result)
{
    if (!HasSkin())
        return false;  // the track bar draws itself
    result = CDRF_SKIPDEFAULT;
    if (draw.dwDrawStage == CDDS_PREPAINT) {
        result = CDRF_NOTIFYITEMDRAW;
    } else if (draw.dwDrawStage == CDDS_ITEMPREPAINT) {
        // Nothing of the standard look: the channel item lays the background
        // piece, the thumb item the piece with the thumb on it.
        // An empty picture is simply not drawn; without a background piece
        // the thumb goes straight onto what is there.
        if (draw.dwItemSpec == TBCD_CHANNEL)
            DrawBitmapInRect(m_background, draw.hdc, GetClientRect());
        else if (draw.dwItemSpec == TBCD_THUMB && !m_background.IsNull())
            PaintThumb(draw.hdc);
        else if (draw.dwItemSpec == TBCD_THUMB)
            DrawBitmapInRect(m_thumb, draw.hdc, GetThumbPictureRect());
        if (draw.dwItemSpec == TBCD_THUMB)
            RepaintWhenThumbMoved();
    }
    return true;
}

// A press beside the thumb: the common control would step a page towards
// the cursor, and the engine's next position report would put the thumb
// back. The thumb goes to the point pressed instead, the parent hears of it
// as of a drag, and the press then lands on the thumb, so that the track
// bar's own drag follows the mouse and its release reports the position
// (SB_THUMBPOSITION) as after any drag.
LRESULT CSkinSlider::OnLButtonDown(WPARAM wParam, LPARAM lParam)
{
    const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT thumb = GetThumbRect();
    if (!IsWindowEnabled() || ::PtInRect(&thumb, at) || (GetStyle() & TBS_VERT))
        return Default();
    const RECT channel = GetChannelRect();
    const int position = SliderPositionAt(at.x, channel.left, channel.right, thumb.right - thumb.left, GetRangeMin(),
                                          GetRangeMax());
    SetPos(position, true);
    if (HWND parent = ::GetParent(m_hWnd))
        ::SendMessageA(parent, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, position & 0xFFFF),
                       reinterpret_cast<LPARAM>(m_hWnd));
    thumb = GetThumbRect();
    const LPARAM onThumb = MAKELPARAM((thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
    return DefWindowProc(WM_LBUTTONDOWN, wParam, onThumb);
}
