/*
 * Composes the button off screen from bitmaps that SetImages prepares in advance. SetImages loads
 * the files, copies them into m_images and sets m_imagesReady; until then DrawImage does nothing
 * and DrawItem paints just the face colour and the caption. The control must be attached before
 * SetImages, which uses its device context and resizes it. The tooltip is made on demand, by
 * SetTooltipText or by a mouse message passing through PreTranslateMessage, whichever comes first.
 */
#include "skin/image_button.h"

#include "skin/button_tooltip.h"

namespace {

// A copy of `source` in a new bitmap compatible with `reference`.
HBITMAP CopyBitmap(HBITMAP source, HDC reference)
{
    BITMAP info{};
    if (!source || !::GetObjectA(source, sizeof(info), &info))
        return nullptr;
    CBitmap copy;
    if (!copy.CreateCompatibleBitmap(reference, info.bmWidth, info.bmHeight))
        return nullptr;
    CMemoryDC memory(reference);
    // Drawing into the memory DC writes to `copy` only while it is selected there. Detach then
    // hands the bitmap to the caller, who must own it.
    CSelectObject use(memory, copy);
    DrawBitmapPart(source, memory, 0, 0);
    return copy.Detach();
}

}  // namespace

CImageButton::CImageButton()
{
    // SimSun ("宋体") by its Unicode name, so the face is found whatever the
    // system's code page: 12 pixels, normal weight, proof quality, variable
    // pitch in the roman family.
    LOGFONTW description{};
    // A positive height measures the whole character cell, internal leading included; -12 would
    // ask for larger glyphs.
    description.lfHeight = 12;
    description.lfWeight = FW_NORMAL;
    description.lfCharSet = DEFAULT_CHARSET;
    description.lfQuality = PROOF_QUALITY;
    description.lfPitchAndFamily = VARIABLE_PITCH | FF_ROMAN;
    lstrcpyW(description.lfFaceName, L"\u5B8B\u4F53");
    m_font.Attach(::CreateFontIndirectW(&description));
}

CImageButton::~CImageButton() = default;

const DispatchTable* CImageButton::GetDispatchTable() const
{
    static const DispatchTable table{CButton::GetDispatchTable(),
                                     {
                                         dispatch::Message<&CImageButton::OnEraseBkgnd>(WM_ERASEBKGND),
                                         dispatch::ReflectedDrawItem<&CImageButton::DrawItem>(),
                                     }};
    return &table;
}

void CImageButton::PreSubclassWindow()
{
    // The type bits hold one value, not flags, so the old type is cleared before BS_OWNERDRAW goes
    // in. Without that style no draw requests would arrive.
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
    Invalidate();
}

bool CImageButton::SetImages(const char* normal, const char* pressed, const char* disabled, const char* background)
{
    CBitmap pictures[4];  // normal, background, pressed, disabled: the order they load in
    const char* paths[4] = {normal, background, pressed, disabled};
    for (int i = 0; i < 4; ++i) {
        // A null or empty path fails here too, so all four are required. Nothing in the button has
        // changed yet.
        if (!LoadPictureFile(pictures[i], paths[i], 0))
            return false;  // the pictures loaded so far go with `pictures`
    }
    CClientDC dc(m_hWnd);
    // Slots follow the Image enum, not the load order: pressed comes from pictures[2], and focused
    // is a second copy of the normal picture.
    const HBITMAP made[kImageCount] = {CopyBitmap(pictures[0], dc), CopyBitmap(pictures[2], dc), CopyBitmap(pictures[0], dc),
                                       CopyBitmap(pictures[3], dc)};
    for (int i = 0; i < kImageCount; ++i)
        m_images[i].Attach(made[i]);
    const SIZE size = m_images[kNormal].GetSize();
    SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_imagesReady = true;
    Invalidate();
    return true;
}

void CImageButton::EnsureTooltip()
{
    // Repeated calls are harmless: an existing tooltip is kept, and without a button window there
    // is nothing to attach one to.
    if (m_tooltip.m_hWnd || !m_hWnd)
        return;
    if (!m_tooltip.Create(m_hWnd))
        return;
    m_tooltip.Activate(true);
    m_tooltip.SetDelayTime(kTooltipDelayMs);
}

void CImageButton::SetTooltipText(const char* text, bool activate)
{
    if (text == nullptr)
        return;
    EnsureTooltip();
    SetButtonTooltipText(m_tooltip, *this, text, activate);
}

BOOL CImageButton::PreTranslateMessage(MSG* msg)
{
    // A tooltip only acts on mouse messages: it is made when the mouse first
    // comes, not by the button's first paint.
    if (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST) {
        EnsureTooltip();
        if (m_tooltip.m_hWnd)
            m_tooltip.RelayEvent(msg);
    }
    return CButton::PreTranslateMessage(msg);
}

void CImageButton::DrawImage(HDC target, Image image, int width, int height) const
{
    if (m_imagesReady)
        DrawTransparent(target, 0, 0, width, height, m_images[image], 0, 0, kTransparentColour);
}

void CImageButton::DrawItem(DRAWITEMSTRUCT& item)
{
    const RECT client = GetClientRect();
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    CDC target(item.hDC);
    CMemoryDC memory(target);
    CBitmap canvas;
    if (!canvas.CreateCompatibleBitmap(target, width, height))
        return;
    CSelectObject useCanvas(memory, canvas);
    CSelectObject useFont(memory, m_font);

    memory.FillSolidRect(client, ::GetSysColor(COLOR_BTNFACE));
    RECT textRect = client;
    // Focus is tested before the disabled state, and the pressed look appears only with focus.
    if (item.itemState & ODS_FOCUS) {
        DrawImage(memory, kFocused, width, height);
        if (item.itemState & ODS_SELECTED) {
            // Drawn over the focused picture, which shows through the magenta pixels. Moving both
            // edges shifts the centred caption: a 60-pixel rectangle becomes 5 to 65, its centre
            // going from 30 to 35.
            DrawImage(memory, kPressed, width, height);
            ::OffsetRect(&textRect, 5, 0);
        }
    } else {
        DrawImage(memory, (item.itemState & ODS_DISABLED) ? kDisabled : kNormal, width, height);
    }

    const std::string text = GetWindowText();
    if (!text.empty()) {
        memory.SetBkMode(TRANSPARENT);
        memory.SetTextColor((item.itemState & ODS_DISABLED) ? ::GetSysColor(COLOR_GRAYTEXT) : RGB(0, 0, 0));
        memory.DrawText(text, &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // The finished picture reaches the screen in one copy, so the intermediate layers never
    // flicker.
    target.BitBlt(0, 0, width, height, memory, 0, 0, SRCCOPY);
}
