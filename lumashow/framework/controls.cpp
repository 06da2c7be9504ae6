/*
 * Implements the control operations that need more than a one-line message: filling the Win32
 * records, choosing buffers and unpacking results. Each call sends its message and waits for the
 * answer, so records and text buffers can live on the stack. The state stays in the controls
 * themselves; nothing is cached here.
 */
#include "framework/controls.h"

std::string CHeaderCtrl::GetItemText(int index) const
{
    char text[260] = {};
    HDITEMA item{};
    item.mask = HDI_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    // The zeroed buffer gives an empty string when the item has no text.
    return GetItem(index, &item) ? std::string(text) : std::string();
}

int CListCtrl::InsertColumn(int column, const std::string& heading, int format, int width)
{
    LVCOLUMNA description{};
    description.mask = LVCF_TEXT | LVCF_FMT | LVCF_SUBITEM;
    description.fmt = format;
    // The record wants a writable pointer, but inserting a column just reads the text, so casting
    // away const is sound.
    description.pszText = const_cast<char*>(heading.c_str());
    description.iSubItem = column;
    // A negative width leaves the field out of the mask, and the control picks its own default.
    if (width >= 0) {
        description.mask |= LVCF_WIDTH;
        description.cx = width;
    }
    return InsertColumn(column, description);
}

int CListCtrl::GetColumnCount() const
{
    HWND header = GetHeaderCtrl();
    return header ? static_cast<int>(::SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

std::vector<int> CListCtrl::GetColumnOrder() const
{
    std::vector<int> order(static_cast<size_t>(GetColumnCount()));
    // The message needs the exact column count. If it fails, the columns count as unmoved: three
    // columns give 0, 1, 2.
    if (!order.empty() && !SendMessage(LVM_GETCOLUMNORDERARRAY, order.size(), reinterpret_cast<LPARAM>(order.data()))) {
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
    }
    return order;
}

int CListCtrl::InsertItem(int item, const std::string& text)
{
    LVITEMA row{};
    row.mask = LVIF_TEXT;
    row.iItem = item;
    row.pszText = const_cast<char*>(text.c_str());
    return static_cast<int>(SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&row)));
}

bool CListCtrl::SetItemText(int item, int subItem, const std::string& text)
{
    LVITEMA row{};
    row.iSubItem = subItem;
    row.pszText = const_cast<char*>(text.c_str());
    return SendMessage(LVM_SETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&row)) != 0;
}

std::string CListCtrl::GetItemText(int item, int subItem) const
{
    // LVM_GETITEMTEXT reports the length copied, so a text that fills the
    // buffer may be cut: grow until there is room to spare.
    std::vector<char> buffer(256);
    for (;;) {
        LVITEMA row{};
        row.iSubItem = subItem;
        row.pszText = buffer.data();
        row.cchTextMax = static_cast<int>(buffer.size());
        const auto length = static_cast<size_t>(
            SendMessage(LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&row)));
        // With 256 bytes, a length of 254 is accepted, while 255 may be a cut text and doubles the
        // buffer. Growth stops at 1 MiB, where a longer text comes back cut.
        if (length + 1 < buffer.size() || buffer.size() >= (1u << 20))
            return std::string(buffer.data(), length < buffer.size() ? length : buffer.size() - 1);
        buffer.resize(buffer.size() * 2);
    }
}

// Only the state bits named in mask change; an item of -1 applies the change to every item.
bool CListCtrl::SetItemState(int item, UINT state, UINT mask)
{
    LVITEMA row{};
    row.state = state;
    row.stateMask = mask;
    return SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&row)) != 0;
}

std::vector<int> CListCtrl::GetSelectedItems() const
{
    std::vector<int> items;
    // The search begins after the given item, so -1 includes item 0 and the indexes come out
    // ascending.
    for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED))
        items.push_back(i);
    return items;
}

bool CListCtrl::GetItemRect(int item, RECT* rect, int area) const
{
    // The message reads the wanted area from rect->left before overwriting the record, so rect
    // must be valid and its old contents are lost.
    rect->left = area;
    return SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(rect)) != 0;
}

bool CListCtrl::GetSubItemRect(int item, int subItem, int area, RECT* rect) const
{
    // Here the request takes two fields: top carries the subitem index and left the area.
    rect->top = subItem;
    rect->left = area;
    return SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(rect)) != 0;
}

RECT CSliderCtrl::GetThumbRect() const
{
    RECT rect{};
    SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&rect));
    return rect;
}

RECT CSliderCtrl::GetChannelRect() const
{
    RECT rect{};
    SendMessage(TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&rect));
    return rect;
}

// Returns false when the window cannot be created. The tip is raised without moving, resizing or
// activating it, so the owner keeps the focus.
bool CToolTipCtrl::Create(HWND owner, DWORD style)
{
    // Created here, so the window is destroyed with the object.
    if (!CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | style, RECT{0, 0, 0, 0}, owner))
        return false;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return true;
}

TOOLINFOA CToolTipCtrl::MakeToolInfo(HWND tool, UINT_PTR id)
{
    TOOLINFOA info{};
    // The size of the version 5 record: comctl32 without a version 6
    // manifest refuses the larger record of newer headers.
    info.cbSize = TTTOOLINFOA_V2_SIZE;
    // Window and id together identify a tool, so later updates and queries must pass the same pair
    // as AddTool.
    info.hwnd = tool;
    info.uId = id;
    return info;
}

bool CToolTipCtrl::AddTool(HWND tool, const std::string& text, const RECT& rect, UINT_PTR id)
{
    TOOLINFOA info = MakeToolInfo(tool, id);
    // Without TTF_IDISHWND the id is a plain number and rect bounds the tool, so one window can
    // hold several tools.
    info.uFlags = 0;  // mouse messages come through RelayEvent
    info.rect = rect;
    info.lpszText = const_cast<char*>(text.c_str());
    return SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)) != 0;
}

void CToolTipCtrl::UpdateTipText(const std::string& text, HWND tool, UINT_PTR id)
{
    TOOLINFOA info = MakeToolInfo(tool, id);
    info.lpszText = const_cast<char*>(text.c_str());
    SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&info));
}

std::string CToolTipCtrl::GetToolText(HWND tool, UINT_PTR id) const
{
    // Zeroed so that a tool that is not found yields an empty string.
    char text[80] = {};
    TOOLINFOA info = MakeToolInfo(tool, id);
    info.lpszText = text;
    SendMessage(TTM_GETTEXTA, sizeof(text), reinterpret_cast<LPARAM>(&info));
    return text;
}
