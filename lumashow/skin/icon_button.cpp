/*
 * Takes over a button control and paints it itself with an icon, a caption and a face that changes
 * under the mouse. PreSubclassWindow records what kind of button it was and makes it owner-drawn;
 * from then on the message handlers change the hover, check and default flags and invalidate, and
 * DrawItem builds the picture from those flags. A transparent button paints over a cached copy of
 * its parent's pixels, which lasts until DropBackground discards it. Icons, cursor and tooltip are
 * optional, and the drawing and message code tests for each before using it.
 */
#include "skin/icon_button.h"

#include "framework/win_app.h"
#include "skin/button_tooltip.h"

#include <commctrl.h>

namespace {

HINSTANCE ResourceInstance()
{
    // Falls back to the executable's own module when no application object exists or it has no
    // instance yet.
    CWinApp* app = CWinApp::Current();
    return (app && app->m_hInstance) ? app->m_hInstance : ::GetModuleHandleA(nullptr);
}

RECT Deflated(RECT rect, int by)
{
    ::InflateRect(&rect, -by, -by);
    return rect;
}

}  // namespace

CIconButton::CIconButton()
{
    m_colours[kFaceHover] = m_colours[kFaceRest] = m_colours[kFaceFocus] = ::GetSysColor(COLOR_BTNFACE);
    m_colours[kTextHover] = m_colours[kTextRest] = m_colours[kTextFocus] = ::GetSysColor(COLOR_BTNTEXT);
}

CIconButton::~CIconButton()
{
    ReleaseIcon(m_mainIcon);
    ReleaseIcon(m_restIcon);
    if (m_cursor)
        ::DestroyCursor(m_cursor);
}

const DispatchTable* CIconButton::GetDispatchTable() const
{
    // Built once and shared by all buttons of this class. The base call has to stay qualified,
    // since a plain GetDispatchTable() would call this method again.
    static const DispatchTable table{CButton::GetDispatchTable(),
                                     {
                                         dispatch::Message<&CIconButton::OnSetCursor>(WM_SETCURSOR),
                                         dispatch::Message<&CIconButton::OnKillFocus>(WM_KILLFOCUS),
                                         dispatch::Mouse<&CIconButton::OnMouseMove>(WM_MOUSEMOVE),
                                         dispatch::Message<&CIconButton::OnSysColorChange>(WM_SYSCOLORCHANGE),
                                         dispatch::ReflectedCommand<&CIconButton::OnClicked>(BN_CLICKED),
                                         dispatch::Message<&CIconButton::OnActivate>(WM_ACTIVATE),
                                         dispatch::Message<&CIconButton::OnEnable>(WM_ENABLE),
                                         dispatch::Message<&CIconButton::OnCancelMode>(WM_CANCELMODE),
                                         dispatch::Message<&CIconButton::OnGetDlgCode>(WM_GETDLGCODE),
                                         dispatch::ReflectedMessage<&CIconButton::OnCtlColor>(kAnyCtlColor),
                                         dispatch::Message<&CIconButton::OnSetStyle>(BM_SETSTYLE),
                                         dispatch::Message<&CIconButton::OnMouseLeave>(WM_MOUSELEAVE),
                                         dispatch::Message<&CIconButton::OnSetCheck>(BM_SETCHECK),
                                         dispatch::Message<&CIconButton::OnGetCheck>(BM_GETCHECK),
                                         dispatch::ReflectedDrawItem<&CIconButton::DrawItem>(),
                                     }};
    return &table;
}

// ---------------------------------------------------------------------------
// Attaching and operations

void CIconButton::PreSubclassWindow()
{
    // The type has to be read before ModifyStyle, because BS_OWNERDRAW occupies the same bits.
    // Afterwards only m_isCheckBox and m_isDefault still tell what the button was.
    UINT type = GetButtonStyle() & BS_TYPEMASK;
    m_isCheckBox = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX;
    if (type == BS_DEFPUSHBUTTON) {
        m_isDefault = true;
        type = BS_PUSHBUTTON;
    }
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW, SWP_FRAMECHANGED);
}

CIconButton::Icon CIconButton::LoadIconResource(UINT id)
{
    Icon icon;
    // Id 0 means no icon; DrawItem shows the main icon at rest when the rest icon is empty.
    if (id == 0)
        return icon;
    // Loaded without LR_SHARED, so the button owns the handle and ReleaseIcon has to destroy it.
    icon.handle = static_cast<HICON>(
        ::LoadImageA(ResourceInstance(), MAKEINTRESOURCEA(id), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    ICONINFO info{};
    if (icon.handle && ::GetIconInfo(icon.handle, &info)) {
        // An icon's hot spot is its centre.
        icon.width = static_cast<int>(info.xHotspot * 2);
        // A 32 by 32 icon reports the hot spot 16, 16 and so measures 32 by 32.
        icon.height = static_cast<int>(info.yHotspot * 2);
        // GetIconInfo creates both bitmaps for the caller, and they would leak on each load if
        // they were not deleted here.
        if (info.hbmMask)
            ::DeleteObject(info.hbmMask);
        if (info.hbmColor)
            ::DeleteObject(info.hbmColor);
    } else {
        ReleaseIcon(icon);
    }
    return icon;
}

void CIconButton::ReleaseIcon(Icon& icon)
{
    if (icon.handle)
        ::DestroyIcon(icon.handle);
    // The reset clears handle and size together, so a second release does nothing and drawing sees
    // no icon.
    icon = Icon{};
}

void CIconButton::SetIcon(UINT mainId, UINT restId)
{
    ReleaseIcon(m_mainIcon);
    ReleaseIcon(m_restIcon);
    m_mainIcon = LoadIconResource(mainId);
    m_restIcon = LoadIconResource(restId);
    Invalidate();
}

void CIconButton::EnsureTooltip()
{
    // Creation waits until the button has a window and is skipped once the tooltip exists, so
    // callers may call this as often as they like.
    if (m_tooltip.m_hWnd || !m_hWnd)
        return;
    if (!m_tooltip.Create(m_hWnd))
        return;
    // Starts switched off, so a button that was given no text shows no tip.
    m_tooltip.Activate(false);
    m_tooltip.SetMaxTipWidth(kMaxTipWidth);
}

void CIconButton::SetTooltipText(const char* text, bool activate)
{
    if (text == nullptr)
        return;
    // The tooltip must exist before the text is passed on. If the button has no window yet, the
    // text is dropped and not remembered, so call this after the button is created or attached.
    EnsureTooltip();
    SetButtonTooltipText(m_tooltip, *this, text, activate);
}

int CIconButton::SetAlign(int align, bool repaint)
{
    // An unknown value leaves the current alignment in place and repaints nothing.
    if (align != kIconLeft && align != kIconAbove && align != kIconRight)
        return kInvalidAlign;
    m_align = align;
    if (repaint)
        Invalidate();
    return kOk;
}

void CIconButton::SetDrawTransparent(bool transparent)
{
    m_transparent = transparent;
    // No Invalidate is needed when there is a parent: the redraw requested there includes child
    // windows, and so this button.
    DropBackground();
}

void CIconButton::SetCursorResource(UINT cursorId)
{
    if (m_cursor)
        ::DestroyCursor(m_cursor);
    // Id 0 clears the cursor, and OnSetCursor then goes back to default handling. The handle is
    // not shared, so it is destroyed on replacement and in the destructor.
    m_cursor = cursorId ? static_cast<HCURSOR>(::LoadImageA(ResourceInstance(), MAKEINTRESOURCEA(cursorId),
                                                            IMAGE_CURSOR, 0, 0, LR_DEFAULTCOLOR))
                        : nullptr;
}

BOOL CIconButton::PreTranslateMessage(MSG* msg)
{
    // Relaying comes before the base call, so the tooltip sees the message even if the base class
    // consumes it.
    EnsureTooltip();
    if (m_tooltip.m_hWnd)
        m_tooltip.RelayEvent(msg);
    return CButton::PreTranslateMessage(msg);
}

LRESULT CIconButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // An owner-drawn button reports a fast second press as a double click instead of a click.
    // Treated as a plain press, two quick clicks on a check box toggle it twice.
    if (message == WM_LBUTTONDBLCLK)
        message = WM_LBUTTONDOWN;
    return CButton::DefWindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Hover state

void CIconButton::CancelHover()
{
    // The test keeps repeated calls from repainting: several handlers may end the same hover, and
    // only the first one invalidates.
    if (m_flat && m_hovering) {
        m_hovering = false;
        Invalidate();
    }
}

void CIconButton::OnMouseMove(UINT keys, POINT)
{
    Default();
    POINT cursor{};
    ::GetCursorPos(&cursor);
    // A pressed button holds the mouse capture and gets moves from outside its area too, so the
    // window really under the cursor decides.
    const HWND under = ::WindowFromPoint(cursor);
    // A drag that began elsewhere does not light the button. Likewise, once the cursor has left
    // with the button held down, the hover does not return until the mouse button is released.
    if (!m_flat || ((keys & MK_LBUTTON) && !m_hovering))
        return;
    // Unless m_alwaysTrack is set, a button reacts only while its top-level window is the active
    // one.
    const bool tracking = m_alwaysTrack || ::GetActiveWindow() == ::GetAncestor(m_hWnd, GA_ROOT);
    if (under == m_hWnd && tracking) {
        // Leave tracking is requested on entry only, not on each move; the leave message then ends
        // the hover.
        if (!m_hovering) {
            m_hovering = true;
            Invalidate();
            TrackMouseLeave();
        }
    } else {
        CancelHover();
    }
}

LRESULT CIconButton::OnMouseLeave(WPARAM, LPARAM)
{
    CancelHover();
    return 0;
}

LRESULT CIconButton::OnKillFocus(WPARAM, LPARAM)
{
    const LRESULT result = Default();
    CancelHover();
    return result;
}

LRESULT CIconButton::OnActivate(WPARAM wParam, LPARAM)
{
    const LRESULT result = Default();
    // Only the low word holds the activation state; the high word tells whether the window is
    // minimized.
    if (LOWORD(wParam) == WA_INACTIVE)
        CancelHover();
    return result;
}

LRESULT CIconButton::OnCancelMode(WPARAM, LPARAM)
{
    // Recorded before default handling, while the focus is still where it was, and read by
    // OnEnable.
    m_focusedAtCancel = ::GetFocus() == m_hWnd;
    const LRESULT result = Default();
    CancelHover();
    return result;
}

LRESULT CIconButton::OnEnable(WPARAM wParam, LPARAM)
{
    const LRESULT result = Default();
    if (!wParam) {
        // A disabled button cannot keep the keyboard focus: hand it on to the
        // next tab stop. Disabling takes the focus away first (WM_CANCELMODE
        // saw whether the button had it), or leaves it on the button.
        if (m_focusedAtCancel || ::GetFocus() == m_hWnd) {
            const HWND parent = GetParent();
            // GetNextDlgTabItem can return this same button when there is no other tab stop; the
            // focus then goes to the parent.
            const HWND next = ::GetNextDlgTabItem(parent, m_hWnd, FALSE);
            ::SetFocus(next && next != m_hWnd ? next : parent);
        }
        CancelHover();
    }
    // Cleared on enabling too, so a recorded focus serves one WM_ENABLE at most.
    m_focusedAtCancel = false;
    return result;
}

// ---------------------------------------------------------------------------
// Other messages

LRESULT CIconButton::OnSetCursor(WPARAM, LPARAM)
{
    if (!m_cursor)
        return Default();
    ::SetCursor(m_cursor);
    // TRUE ends cursor handling; otherwise the window class's cursor could replace this one.
    return TRUE;
}

LRESULT CIconButton::OnSysColorChange(WPARAM, LPARAM)
{
    const LRESULT result = Default();
    // The cached copy still holds the parent's pixels in the old colours.
    DropBackground();
    return result;
}

bool CIconButton::OnClicked()
{
    SetFocus();
    if (m_isCheckBox) {
        // Windows does not toggle an owner-drawn button, so the state is kept here. An
        // indeterminate box becomes unchecked, and the change is made before the parent gets the
        // click.
        m_check = m_check == BST_UNCHECKED ? BST_CHECKED : BST_UNCHECKED;
        Invalidate();
    }
    return false;  // the parent receives the click as well
}

LRESULT CIconButton::OnGetDlgCode(WPARAM, LPARAM)
{
    // An owner-drawn button no longer carries its default state in its style, so it is added to
    // the answer for the dialog manager.
    return Default() | (m_isDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
}

// The hollow brush keeps the system from filling the button before DrawItem copies the finished
// picture over it. It is a stock object, so nobody has to free it.
bool CIconButton::OnCtlColor(WPARAM, LPARAM, LRESULT* result)
{
    *result = reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
    return true;
}

LRESULT CIconButton::OnSetStyle(WPARAM wParam, LPARAM lParam)
{
    // The dialog manager moves the default state between push buttons with
    // BM_SETSTYLE; keep the state and stay owner-drawn.
    const UINT type = static_cast<UINT>(wParam) & BS_TYPEMASK;
    if (type == BS_DEFPUSHBUTTON)
        m_isDefault = true;
    else if (type == BS_PUSHBUTTON)
        m_isDefault = false;
    // Goes straight to the base procedure because wParam has changed; passing on the original type
    // bits would end owner drawing.
    return CButton::DefWindowProc(BM_SETSTYLE, (wParam & ~static_cast<WPARAM>(BS_TYPEMASK)) | BS_OWNERDRAW, lParam);
}

LRESULT CIconButton::OnSetCheck(WPARAM wParam, LPARAM)
{
    if (!m_isCheckBox)
        return Default();
    // Values other than the three check states count as unchecked.
    m_check = (wParam == BST_CHECKED || wParam == BST_INDETERMINATE) ? static_cast<int>(wParam) : BST_UNCHECKED;
    Invalidate();
    return 0;
}

// ---------------------------------------------------------------------------
// Painting

void CIconButton::DropBackground()
{
    m_background.DeleteObject();
    // The copy is taken from the screen at the next paint: have the parent
    // paint its own background under the button first, so the copy shows
    // the parent and not the button's earlier face.
    const HWND parent = GetParent();
    if (m_hWnd && parent) {
        RECT under = GetRectInParent();
        ::RedrawWindow(parent, &under, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
}

void CIconButton::PaintBackground(HDC target, const RECT& rect)
{
    const RECT client = GetClientRect();
    // Captured once and reused for later paints, until DropBackground empties the bitmap.
    if (m_background.IsNull()) {
        // What the parent shows where the button is, taken from the screen.
        const HWND parent = GetParent();
        RECT inParent = GetRectInParent();
        CClientDC parentDc(parent);
        if (!m_background.CreateCompatibleBitmap(parentDc, client.right, client.bottom))
            return;
        // The enclosing block ends this selection before the next one below, because GDI allows a
        // bitmap in only one device context at a time.
        CMemoryDC memory(parentDc);
        CSelectObject use(memory, m_background);
        memory.BitBlt(0, 0, client.right, client.bottom, parentDc, inParent.left, inParent.top, SRCCOPY);
    }
    CMemoryDC memory(target);
    // Source and target use the same offset, so the copy stays aligned when rect has been shrunk
    // for the black frame.
    CSelectObject use(memory, m_background);
    ::BitBlt(target, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memory, rect.left,
             rect.top, SRCCOPY);
}

void CIconButton::DrawBorder(HDC target, const RECT& rect, bool pressed) const
{
    CDC dc(target);
    const COLORREF highlight = ::GetSysColor(COLOR_BTNHILIGHT);
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
    if (pressed) {
        // Shadow on the top-left and highlight on the bottom-right make a flat button look sunken;
        // a raised one gets a plain shadow frame instead.
        if (m_flat) {
            if (m_drawBorder)
                dc.Draw3dRect(rect, shadow, highlight);
        } else {
            CBrush brush;
            brush.CreateSolidBrush(shadow);
            dc.FrameRect(rect, brush);
        }
        return;
    }
    if (!m_flat) {
        // The classic raised edge: highlight outside and 3-D light inside on
        // the top-left, shadow inside and dark shadow outside on the bottom-right.
        dc.Draw3dRect(rect, highlight, ::GetSysColor(COLOR_3DDKSHADOW));
        dc.Draw3dRect(Deflated(rect, 1), ::GetSysColor(COLOR_3DLIGHT), shadow);
    } else if (m_hovering && m_drawBorder) {
        // A flat button has no edge at rest; it rises by one pixel line under the mouse.
        dc.Draw3dRect(rect, highlight, shadow);
    }
}

void CIconButton::PlaceIconAndCaption(const RECT& client, bool hasCaption, const Icon& icon, bool shifted,
                                      RECT* iconRect, RECT* captionArea) const
{
    *iconRect = client;
    *captionArea = client;
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const int centredX = client.left + (width - icon.width) / 2;
    const int centredY = client.top + (height - icon.height) / 2;
    // In a client area of 100 by 30 with a 16 by 16 icon and a caption, left alignment puts the
    // icon at 3, 7 and starts the caption at 22. Right alignment gives the caption 3 to 81 and
    // puts the icon at 81.
    switch (m_align) {
    case kIconLeft:
        iconRect->left = hasCaption ? client.left + 3 : centredX;
        iconRect->top = centredY;
        if (hasCaption)
            captionArea->left = iconRect->left + icon.width + 3;
        break;
    case kIconAbove:
        iconRect->left = centredX;
        iconRect->top = hasCaption ? client.top + 3 : centredY;
        if (hasCaption)
            captionArea->top = iconRect->top + icon.height;
        break;
    default:  // kIconRight
        if (hasCaption) {
            captionArea->left = client.left + 3;
            captionArea->right = client.right - icon.width - 3;
            iconRect->left = captionArea->right;
        } else {
            iconRect->left = centredX;
        }
        iconRect->top = centredY;
        break;
    }
    // Only the icon moves here; DrawCaption shifts the text itself under the same condition. The
    // right and bottom edges are set afterwards and so follow the shift.
    if (shifted)
        ::OffsetRect(iconRect, 1, 1);
    iconRect->right = iconRect->left + icon.width;
    iconRect->bottom = iconRect->top + icon.height;
}

void CIconButton::DrawCaption(HDC target, RECT area, bool pressed, bool disabled) const
{
    CDC dc(target);
    const std::string caption = GetWindowText();
    if (pressed && !m_isCheckBox)
        ::OffsetRect(&area, 1, 1);
    // Centre the word-wrapped block in the caption area.
    RECT block = area;
    // This call only measures. DT_VCENTER works for single lines alone, so the wrapped block is
    // centred by hand: a block of 50 by 26 in an area of 80 by 40 starts 15 right and 7 down.
    dc.DrawText(caption, &block, DT_WORDBREAK | DT_CENTER | DT_CALCRECT);
    const int blockWidth = block.right - block.left;
    const int blockHeight = block.bottom - block.top;
    block.left = area.left + ((area.right - area.left) - blockWidth) / 2;
    block.top = area.top + ((area.bottom - area.top) - blockHeight) / 2;
    block.right = block.left + blockWidth;
    block.bottom = block.top + blockHeight;
    if (disabled) {
        // The highlight copy, one pixel down and right, has to be drawn first; the shadow copy
        // over it gives the engraved look of disabled text.
        RECT raised = block;
        ::OffsetRect(&raised, 1, 1);
        dc.SetTextColor(::GetSysColor(COLOR_BTNHILIGHT));
        dc.DrawText(caption, &raised, DT_WORDBREAK | DT_CENTER);
        dc.SetTextColor(::GetSysColor(COLOR_BTNSHADOW));
    } else {
        dc.SetTextColor((m_hovering || pressed) ? m_colours[kTextHover] : m_colours[kTextRest]);
    }
    dc.DrawText(caption, &block, DT_WORDBREAK | DT_CENTER);
}

void CIconButton::DrawItem(DRAWITEMSTRUCT& item)
{
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    // A check box looks pressed while it is held down and for as long as it is checked or
    // indeterminate.
    const bool pressed = m_isCheckBox ? (selected || m_check != BST_UNCHECKED) : selected;
    const bool focused = (item.itemState & ODS_FOCUS) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;

    // Composed off screen and copied in one go, so hovering never flickers.
    const RECT client = GetClientRect();
    CDC target(item.hDC);
    CMemoryDC memory(target);
    CBitmap canvas;
    if (!canvas.CreateCompatibleBitmap(target, client.right, client.bottom))
        return;
    // Declared after the memory context and the canvas, so the old objects are selected back
    // before either of those is freed.
    CSelectObject useCanvas(memory, canvas);
    CSelectObject useFont(memory, GetFont());
    memory.SetBkMode(TRANSPARENT);

    RECT rect = client;
    // The frame takes the outermost pixel, and the face and border are drawn inside what remains.
    if (!m_flat && (focused || m_isDefault)) {
        memory.FrameRect(rect, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        rect = Deflated(rect, 1);
    }
    // When the face is a solid colour, hover and press win over focus.
    if (m_transparent)
        PaintBackground(memory, rect);
    else
        memory.FillSolidRect(rect, (m_hovering || pressed) ? m_colours[kFaceHover]
                                   : focused                ? m_colours[kFaceFocus]
                                                            : m_colours[kFaceRest]);
    DrawBorder(memory, rect, pressed);

    const std::string caption = GetWindowText();
    const Icon& icon = (!pressed && !m_hovering && m_restIcon.handle) ? m_restIcon : m_mainIcon;
    RECT iconRect{};
    RECT captionArea{};
    // Placed within client and not rect, so the icon and caption stay put when the black frame
    // comes and goes.
    PlaceIconAndCaption(client, !caption.empty(), icon, pressed && !m_isCheckBox, &iconRect, &captionArea);
    if (icon.handle && disabled)
        memory.DrawDisabledIcon(iconRect.left, iconRect.top, icon.handle, icon.width, icon.height);
    else if (icon.handle)
        memory.DrawIconEx(iconRect.left, iconRect.top, icon.handle, icon.width, icon.height);
    if (!caption.empty())
        DrawCaption(memory, captionArea, pressed, disabled);
    // An inset of 3 clears the black frame and the two lines of the raised edge.
    if (focused && (!m_flat || m_drawFlatFocus)) {
        memory.DrawFocusRect(Deflated(client, 3));
    }
    target.BitBlt(0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
}
