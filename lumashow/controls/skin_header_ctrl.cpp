/*
 * Paints a list's column header from a stretched picture and tracks the mouse over it. The font
 * and colours are fixed in the constructor; after that each WM_PAINT goes from OnPaint through
 * PaintItems, DrawItemFace and DrawItemContents, normally into a memory bitmap that is copied to
 * the window in one step. The mouse handlers only update the pressed flag and the hover item, then
 * pass the message on with Default, so the platform header keeps its own behaviour. PaintItems
 * reads the pressed flag together with the cursor position at that moment to choose the item drawn
 * as pressed.
 */
#include "controls/skin_header_ctrl.h"

#include <cstring>

namespace {

int CALLBACK NoteFamilyFound(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM found)
{
    if (lstrcmpiA(font->lfFaceName, "Tahoma") == 0)
        *reinterpret_cast<bool*>(found) = true;
    // A nonzero return continues the enumeration. The flag is only ever set to true, so fonts
    // reported later cannot undo a match.
    return 1;
}

bool TahomaInstalled(HDC dc)
{
    LOGFONTA wanted{};
    // DEFAULT_CHARSET together with a face name lists that face in every character set, so the
    // answer does not depend on the system's script.
    wanted.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(wanted.lfFaceName, "Tahoma", LF_FACESIZE);
    bool found = false;
    ::EnumFontFamiliesExA(dc, &wanted, NoteFamilyFound, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

LOGFONTA HeaderFontDescription()
{
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof(metrics);
    if (!::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        // Systems before Vista know the record without its last field.
        metrics.cbSize = offsetof(NONCLIENTMETRICSA, iPaddedBorderWidth);
        ::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
    }
    // A null window gives the DC of the whole screen, which serves both the character set query
    // and the font search.
    CClientDC screen(nullptr);
    return HeaderFontFrom(metrics.lfMenuFont, static_cast<BYTE>(::GetTextCharset(screen)), TahomaInstalled(screen));
}

}  // namespace

LOGFONTA HeaderFontFrom(const LOGFONTA& menu, BYTE screenCharset, bool tahomaInstalled)
{
    // Fields not copied stay zero: the font has no underline or strikeout, and GDI picks the
    // character width to suit the height.
    LOGFONTA font{};
    font.lfHeight = menu.lfHeight;
    font.lfWeight = menu.lfWeight;
    font.lfItalic = menu.lfItalic;
    font.lfCharSet = screenCharset;
    // The menu's own face is the starting value and is replaced only for the three character sets
    // tested next. A SHIFTJIS_CHARSET menu font, for example, keeps its face.
    lstrcpynA(font.lfFaceName, menu.lfFaceName, LF_FACESIZE);
    if (menu.lfCharSet == ANSI_CHARSET || menu.lfCharSet == DEFAULT_CHARSET || menu.lfCharSet == SYMBOL_CHARSET)
        lstrcpynA(font.lfFaceName, tahomaInstalled ? "Tahoma" : "MS Sans Serif", LF_FACESIZE);
    return font;
}

UINT ColumnTextAlignment(int format)
{
    // The mask drops other flags before the comparison: HDF_STRING | HDF_CENTER is reduced to
    // HDF_CENTER and gives DT_CENTER. Whatever is neither right nor centred is drawn to the left.
    switch (format & HDF_JUSTIFYMASK) {
    case HDF_RIGHT:
        return DT_RIGHT;
    case HDF_CENTER:
        return DT_CENTER;
    default:
        return DT_LEFT;
    }
}

CSkinHeaderCtrl::CSkinHeaderCtrl()
    : m_faceColour(::GetSysColor(COLOR_BTNFACE)), m_shadowColour(::GetSysColor(COLOR_BTNSHADOW)),
      m_highlightColour(::GetSysColor(COLOR_BTNHIGHLIGHT)), m_textColour(::GetSysColor(COLOR_BTNTEXT))
{
    // Made once, like the colours; a menu font changed later does not reach an existing header.
    m_font.CreateFontIndirect(HeaderFontDescription());
}

const DispatchTable* CSkinHeaderCtrl::GetDispatchTable() const
{
    static const DispatchTable table{CHeaderCtrl::GetDispatchTable(),
                                     {
                                         dispatch::Message<&CSkinHeaderCtrl::OnPaint>(WM_PAINT),
                                         dispatch::Message<&CSkinHeaderCtrl::OnEraseBackground>(WM_ERASEBKGND),
                                         dispatch::Mouse<&CSkinHeaderCtrl::OnLeftButtonDown>(WM_LBUTTONDOWN),
                                         dispatch::Mouse<&CSkinHeaderCtrl::OnLeftButtonUp>(WM_LBUTTONUP),
                                         dispatch::Mouse<&CSkinHeaderCtrl::OnMouseMove>(WM_MOUSEMOVE),
                                         dispatch::Message<&CSkinHeaderCtrl::OnMouseLeave>(WM_MOUSELEAVE),
                                         dispatch::Message<&CSkinHeaderCtrl::OnCancelMode>(WM_CANCELMODE),
                                     }};
    return &table;
}

// ---- painting

LRESULT CSkinHeaderCtrl::OnPaint(WPARAM, LPARAM)
{
    // Needed on every path, even when the drawing goes to memory first: it begins and ends the
    // paint cycle, without which Windows would keep sending WM_PAINT.
    CPaintDC paint(m_hWnd);
    const RECT client = GetClientRect();
    const int width = client.right - client.left, height = client.bottom - client.top;

    CMemoryDC memory(paint);
    CBitmap canvas;
    // Without a memory DC or bitmap the items are drawn straight to the window, which may flicker
    // but still shows the header.
    if (!memory.GetSafeHdc() || !canvas.CreateCompatibleBitmap(paint, width, height)) {
        PaintItems(paint, client);
        return 0;
    }
    {
        // The inner block ends the selection before the canvas is destroyed, because GDI does not
        // delete a bitmap that is still selected into a DC.
        CSelectObject useCanvas(memory, canvas);
        PaintItems(memory, client);
        // The whole header is drawn in memory, but only the part that needs repainting is copied.
        const RECT box = paint.GetClipBox();
        paint.BitBlt(box.left, box.top, box.right - box.left, box.bottom - box.top, memory, box.left, box.top, SRCCOPY);
    }
    return 0;
}

void CSkinHeaderCtrl::PaintItems(const CDC& dc, const RECT& client)
{
    dc.FillSolidRect(client, m_faceColour);
    CSelectObject useFont(dc, m_font);
    dc.SetTextColor(m_textColour);
    dc.SetBkMode(TRANSPARENT);

    CBitmap picture;
    picture.LoadBitmap(kHeaderPictureId);
    // The pressed look follows the cursor: if the mouse is off the items when the header is
    // repainted, none is drawn pressed, though the button is still down.
    const int underCursor = m_pressed ? ItemUnderCursor() : -1;
    const int count = GetItemCount();
    int right = client.left;
    for (int item = 0; item < count; ++item) {
        RECT rect{};
        if (!GetItemRect(item, &rect))
            continue;
        // Items come in index order, which differs from screen order once columns are dragged.
        // With item 0 at 60 to 260 and item 1 at 0 to 60, the end of the items is 260, not the
        // last item's 60.
        if (rect.right > right)
            right = rect.right;
        // Saved anew for each item: clip regions only ever shrink by intersection, so without
        // restoring, the next item would be clipped to this one as well.
        CSaveDC keepClip(dc);
        dc.IntersectClipRect(rect);
        DrawItemFace(dc, picture, rect, item, item == underCursor);
    }
    // The rest of the bar, up to one pixel beyond the client area so that its
    // right frame line is not seen.
    const RECT rest{right, client.top, client.right + 1, client.bottom};
    // Columns that reach beyond the client area leave no rest to fill.
    if (rest.left < rest.right)
        DrawItemFace(dc, picture, rest, -1, false);
}

void CSkinHeaderCtrl::DrawItemFace(const CDC& dc, const CBitmap& picture, RECT rect, int item, bool pressed)
{
    // A pressed item gets a flat shadow frame, and its picture and contents move one pixel right
    // and down. The clip set by PaintItems cuts off what then sticks out of the item.
    if (pressed) {
        CBrush shadow;
        shadow.CreateSolidBrush(m_shadowColour);
        dc.FrameRect(rect, shadow);
        ::OffsetRect(&rect, 1, 1);
    } else {
        dc.Draw3dRect(rect, m_highlightColour, m_shadowColour);
    }

    // Stretched over all but the last column, which stays as the separator.
    const SIZE size = picture.GetSize();
    // Without the picture its size is zero, and the frame on the face colour is all that shows
    // behind the text.
    if (size.cx > 0 && size.cy > 0) {
        CMemoryDC source(dc);
        CSelectObject usePicture(source, picture);
        ::SetStretchBltMode(dc, COLORONCOLOR);
        // For an item from 0 to 200 the picture fills columns 0 to 198, and column 199 keeps the
        // frame's right line.
        dc.StretchBlt(rect.left, rect.top, rect.right - rect.left - 1, rect.bottom - rect.top, source, 0, 0, size.cx,
                      size.cy, SRCCOPY);
    }
    if (item >= 0)
        DrawItemContents(dc, rect, item);
}

void CSkinHeaderCtrl::DrawItemContents(const CDC& dc, RECT rect, int item)
{
    // Headings are cut to this buffer. It starts zeroed so that the test of text[0] below also
    // holds for an item without text.
    char text[260] = {};
    HDITEMA info{};
    info.mask = HDI_FORMAT | HDI_TEXT | HDI_IMAGE | HDI_BITMAP;
    info.pszText = text;
    info.cchTextMax = sizeof(text);
    if (!GetItem(item, &info))
        return;

    const int height = rect.bottom - rect.top;
    HIMAGELIST images = GetImageList();
    if ((info.fmt & HDF_IMAGE) && images && info.iImage >= 0) {
        int imageWidth = 0, imageHeight = 0;
        ::ImageList_GetIconSize(images, &imageWidth, &imageHeight);
        ::ImageList_Draw(images, info.iImage, dc, rect.left + 1, rect.top + (height - imageHeight) / 2,
                         ILD_TRANSPARENT);
        // The text moves right by the image's width. A 16-pixel image in an item starting at 0
        // covers 1 to 16, and the text starts at 21.
        rect.left += imageWidth;
    }
    // Tested separately from the image, so an item may have both; the bitmap then follows the
    // image.
    if ((info.fmt & HDF_BITMAP) && info.hbm) {
        BITMAP bitmap{};
        if (::GetObjectA(info.hbm, sizeof(bitmap), &bitmap)) {
            CMemoryDC source(dc);
            CSelectObject useBitmap(source, info.hbm);
            dc.BitBlt(rect.left + 1, rect.top + (height - bitmap.bmHeight) / 2, bitmap.bmWidth, bitmap.bmHeight, source,
                      0, 0, SRCCOPY);
            rect.left += bitmap.bmWidth;
        }
    }
    // Text is drawn even if the format lacks HDF_STRING, as long as the item returned some.
    if ((info.fmt & HDF_STRING) || text[0]) {
        RECT textRect{rect.left + 5, rect.top, rect.right - 5, rect.bottom};
        const COLORREF previous = dc.SetTextColor(RGB(255, 255, 255));
        dc.DrawText(text, &textRect,
                    DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | ColumnTextAlignment(info.fmt));
        // Gives the DC back the colour that PaintItems set.
        dc.SetTextColor(previous);
    }
}

int CSkinHeaderCtrl::ItemUnderCursor() const
{
    // A paint request carries no mouse position, so the cursor is asked for directly and converted
    // to client coordinates.
    HDHITTESTINFO hit{};
    ::GetCursorPos(&hit.pt);
    ScreenToClient(&hit.pt);
    const int item = HitTest(&hit);
    // The hit test also names an item on the dividers between columns. Only HHT_ONHEADER means its
    // face, so pressing a divider to size a column makes no item look pressed.
    return (hit.flags & HHT_ONHEADER) ? item : -1;
}

void CSkinHeaderCtrl::RepaintNow()
{
    // RDW_UPDATENOW paints before the call returns, so the state must be changed first.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// ---- message handlers

LRESULT CSkinHeaderCtrl::OnEraseBackground(WPARAM, LPARAM)
{
    return TRUE;  // WM_PAINT covers every pixel
}

void CSkinHeaderCtrl::OnLeftButtonDown(UINT, POINT)
{
    // Set before Default, so that a repaint during the platform's own handling already sees the
    // button as down.
    m_pressed = true;
    Default();
}

void CSkinHeaderCtrl::OnLeftButtonUp(UINT, POINT)
{
    m_pressed = false;
    Default();
}

void CSkinHeaderCtrl::OnMouseMove(UINT keys, POINT point)
{
    // While the left button is held, for instance when a column is being sized, the hover item
    // stays as it was.
    if (!(keys & MK_LBUTTON)) {
        HDHITTESTINFO hit{};
        hit.pt = point;
        const int item = HitTest(&hit);
        const int hover = (hit.flags & HHT_ONHEADER) ? item : -1;
        if (hover != -1 && !m_trackingLeave) {
            // Ask for WM_MOUSELEAVE so the hover item is dropped when the mouse goes.
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, m_hWnd, 0};
            // If the request fails the flag stays false, and the next move over an item asks
            // again.
            m_trackingLeave = ::TrackMouseEvent(&track) != FALSE;
        }
        // Repaints only when the item changes, not on every mouse move.
        if (hover != m_hoverItem) {
            m_hoverItem = hover;
            RepaintNow();
        }
    }
    Default();
}

LRESULT CSkinHeaderCtrl::OnMouseLeave(WPARAM, LPARAM)
{
    // Windows ends the tracking once it has sent this message, so the next move over an item must
    // request it again.
    m_trackingLeave = false;
    if (m_hoverItem != -1) {
        m_hoverItem = -1;
        RepaintNow();
    }
    return Default();
}

LRESULT CSkinHeaderCtrl::OnCancelMode(WPARAM, LPARAM)
{
    // The platform header abandons its own mouse operation first; the repaint below then shows the
    // state it leaves behind.
    const LRESULT result = Default();
    if (m_hoverItem != -1) {
        m_hoverItem = -1;
        RepaintNow();
    }
    return result;
}
