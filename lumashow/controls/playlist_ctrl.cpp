/*
 * Inserts the playlist's columns, paints its rows and keeps the now-playing mark on the right
 * movie. The list sends its notifications to its parent, and the dispatch table gets them back
 * here as reflected messages. A draw request passes through OnDrawItem to DrawItem, which combines
 * the selection, the focus, the column order and two remembered values: the marked row and the
 * alignment of column 0. The header must be subclassed before columns are inserted, since only
 * then can the first column's alignment be put back into its header item.
 */
#include "controls/playlist_ctrl.h"

#include "controls/compact_text.h"
#include "controls/control_rules.h"
#include "framework/gdi.h"
#include "framework/ole.h"

#include <vector>

namespace {

// ---- row drawing helpers

std::size_t CodePageCharLength(std::string_view rest)
{
    // A lead byte that ends the text counts as one byte, so a step never goes past the end.
    // Elsewhere both bytes of a double-byte character stay together and a cut cannot split them.
    return rest.size() > 1 && ::IsDBCSLeadByte(static_cast<BYTE>(rest[0])) ? 2 : 1;
}

void DrawCellText(const CDC& dc, const std::string& text, RECT rect, UINT alignment)
{
    // Widths are measured in the DC as it stands, so the row's font must already be selected when
    // this runs.
    const std::string shown = CompactText(
        text, rect.right - rect.left, [&dc](std::string_view piece) { return dc.GetTextExtent(std::string(piece)).cx; },
        CodePageCharLength);
    // DT_NOPREFIX shows an ampersand in a file name as it is instead of underlining the next
    // letter.
    dc.DrawText(shown, &rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP | alignment);
}

}  // namespace

// ---- operations

void CPlaylistCtrl::SetNowPlaying(int row)
{
    // The old row must be invalidated while its number is still known. If the mark stays on the
    // same row, the second call below is enough.
    if (m_nowPlaying != row && m_nowPlaying != -1)
        InvalidateRow(m_nowPlaying);
    m_nowPlaying = row;
    if (row >= 0 && row < GetItemCount())
        InvalidateRow(row);
}

void CPlaylistCtrl::InvalidateRow(int row)
{
    // LVIR_BOUNDS covers the row across all its columns. For a row that does not exist the
    // rectangle request fails and nothing is invalidated.
    RECT rect{};
    if (GetItemRect(row, &rect, LVIR_BOUNDS))
        InvalidateRect(&rect, true);
}

int CPlaylistCtrl::InsertColumn(int position, const LVCOLUMNA& column)
{
    // The fmt field counts only when the mask names it; without LVCF_FMT the column is taken as
    // left-aligned.
    const int alignment = (column.mask & LVCF_FMT) ? (column.fmt & LVCFMT_JUSTIFYMASK) : LVCFMT_LEFT;
    // The base class inserts the column while the arguments are evaluated, so the header item
    // already exists when its alignment is corrected.
    return KeepFirstColumnAlignment(position, alignment, CListCtrl::InsertColumn(position, column));
}

int CPlaylistCtrl::InsertColumn(int position, const std::string& heading, int format, int width)
{
    return KeepFirstColumnAlignment(position, format & LVCFMT_JUSTIFYMASK,
                                    CListCtrl::InsertColumn(position, heading, format, width));
}

int CPlaylistCtrl::KeepFirstColumnAlignment(int position, int alignment, int index)
{
    // DrawItem reads this value for column 0, so it is kept even when the header item is not
    // touched below.
    if (position == 0)
        m_column0Format = alignment;
    const bool drawnByUs = (GetStyle() & LVS_OWNERDRAWFIXED) || (GetExtendedStyle() & LVS_EX_FULLROWSELECT);
    // A failed insertion gives -1 and so never reaches the header.
    if (index == 0 && drawnByUs && m_header.IsWindow()) {
        HDITEMA item{};
        item.mask = HDI_FORMAT;
        // The present format is read first so that only the alignment bits change and its other
        // flags survive.
        if (m_header.GetItem(0, &item)) {
            // LVCFMT_LEFT/RIGHT/CENTER have the values of HDF_LEFT/RIGHT/CENTER.
            item.fmt = (item.fmt & ~HDF_JUSTIFYMASK) | m_column0Format;
            m_header.SetItem(0, item);
        }
    }
    return index;
}

// ---- painting

void CPlaylistCtrl::DrawItem(const DRAWITEMSTRUCT& item)
{
    const int row = static_cast<int>(item.itemID);
    const CDC dc(item.hDC);
    const UINT state = GetItemState(row, LVIS_SELECTED | LVIS_FOCUSED);
    const bool hasFocus = ::GetFocus() == m_hWnd;
    const bool selected = (state & LVIS_SELECTED) != 0;
    const bool selectedFocused = selected && hasFocus;
    // Without the focus, a selection is shown only if the list has LVS_SHOWSELALWAYS.
    const bool selectedUnfocused = selected && !hasFocus && (GetStyle() & LVS_SHOWSELALWAYS);
    const bool focusFrame = (state & LVIS_FOCUSED) && hasFocus;

    const bool showSelection = selectedFocused || selectedUnfocused;
    const COLORREF selectionColour = ::GetSysColor(selectedFocused ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
    const COLORREF background = GetBkColor();
    const COLORREF textColour = ::GetSysColor(selectedFocused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);

    // Declared before the font selection and therefore destroyed after it: the font is put back
    // first, then the saved DC state.
    CSaveDC keep(dc);
    CSelectObject useFont(dc, GetFont());
    dc.SetBkMode(TRANSPARENT);
    // On the focused selection's dark highlight the dark green would hardly
    // read: the now-playing row is then drawn in a light green.
    const COLORREF nowPlayingColour = selectedFocused ? kNowPlayingSelectedTextColour : kNowPlayingTextColour;
    dc.SetTextColor(row == m_nowPlaying ? nowPlayingColour : textColour);

    RECT label{};
    GetItemRect(row, &label, LVIR_LABEL);
    int left = item.rcItem.left;
    // Columns are walked in display order, because the user can drag them. With the order 1, 0,
    // widths of 60 and 200 for columns 1 and 0, and a row starting at 0, column 1 fills 0 to 60
    // and column 0 fills 60 to 260.
    for (int column : GetColumnOrder()) {
        const RECT cell{left, item.rcItem.top, left + GetColumnWidth(column), item.rcItem.bottom};
        left = cell.right;
        RECT textRect = cell;
        if (column == 0) {
            dc.FillSolidRect(cell, background);
            // In column 0 only the label is highlighted; what lies beside it keeps the list's
            // background.
            if (showSelection) {
                const RECT selection{label.left, cell.top, label.right, cell.bottom};
                dc.FillSolidRect(selection, selectionColour);
            }
            textRect.left = label.left + 2;
            textRect.right = label.right - 2;
        } else {
            dc.FillSolidRect(cell, showSelection ? selectionColour : background);
            textRect.left += 6;
            textRect.right -= 6;
        }
        // Column 0 uses the remembered alignment because the list itself reports its first column
        // as left-aligned. The other columns are asked, and one that cannot answer is drawn to the
        // left.
        const int format = column == 0 ? m_column0Format : [&] {
            LVCOLUMNA description{};
            description.mask = LVCF_FMT;
            return GetColumn(column, &description) ? description.fmt : LVCFMT_LEFT;
        }();
        DrawCellText(dc, GetItemText(row, column), textRect, ColumnTextAlignment(format));
    }
    // Drawn last, since the cell fills above would cover the frame.
    if (focusFrame)
        dc.DrawFocusRect(item.rcItem);
}

// ---- message handlers

const DispatchTable* CPlaylistCtrl::GetDispatchTable() const
{
    static const DispatchTable table{CListCtrl::GetDispatchTable(),
                                     {
                                         dispatch::Message<&CPlaylistCtrl::OnSysColorChange>(WM_SYSCOLORCHANGE),
                                         dispatch::ReflectedNotify<&CPlaylistCtrl::OnBeginDrag>(LVN_BEGINDRAG),
                                         dispatch::ReflectedNotify<&CPlaylistCtrl::OnItemInserted>(LVN_INSERTITEM),
                                         dispatch::ReflectedNotify<&CPlaylistCtrl::OnItemDeleted>(LVN_DELETEITEM),
                                         dispatch::ReflectedNotify<&CPlaylistCtrl::OnAllItemsDeleted>(LVN_DELETEALLITEMS),
                                         dispatch::ReflectedDrawItem<&CPlaylistCtrl::OnDrawItem>(),
                                     }};
    return &table;
}

void CPlaylistCtrl::PreSubclassWindow()
{
    // A list without a header gives null here, and m_header then stays unattached.
    if (HWND header = GetHeaderCtrl())
        m_header.SubclassWindow(header);
}

LRESULT CPlaylistCtrl::OnSysColorChange(WPARAM, LPARAM)
{
    // The list takes in the new colours first. The full repaint then makes DrawItem run again,
    // which reads the system colours afresh for each row.
    const LRESULT result = Default();
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return result;
}

bool CPlaylistCtrl::OnBeginDrag(NMLISTVIEW&, LRESULT& result)
{
    // A drag that carries nothing: the user sees the drag cursor, and wherever
    // the row is dropped nothing is transferred.
    COleDataSource nothing;
    // This call returns only when the drag has ended. Its outcome is not needed, as there was
    // nothing to move or copy.
    nothing.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
    result = 0;
    return true;
}

// The now-playing mark belongs to the movie, not to a row number: rows
// inserted or deleted above it move it with its row. The parent still hears
// of every change (false: not consumed), and LVN_DELETEALLITEMS still asks it
// whether to send LVN_DELETEITEM for each row.
bool CPlaylistCtrl::OnItemInserted(NMLISTVIEW& item, LRESULT&)
{
    m_nowPlaying = RowAfterInsert(m_nowPlaying, item.iItem);
    return false;
}

bool CPlaylistCtrl::OnItemDeleted(NMLISTVIEW& item, LRESULT&)
{
    m_nowPlaying = RowAfterDelete(m_nowPlaying, item.iItem);
    return false;
}

bool CPlaylistCtrl::OnAllItemsDeleted(NMLISTVIEW&, LRESULT&)
{
    // Cleared at once, before any notifications for single rows follow. The result is left alone,
    // so the answer remains the parent's.
    m_nowPlaying = -1;
    return false;
}

void CPlaylistCtrl::OnDrawItem(DRAWITEMSTRUCT& item)
{
    // DrawItem is virtual, so a derived list can change the drawing without touching the dispatch
    // table.
    DrawItem(item);
}
