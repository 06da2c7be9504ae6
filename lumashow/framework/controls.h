// Thin wrappers over the standard and common controls. Each is a CWnd, so it
// can be bound to a dialog control (CDialog::BindControl or SubclassDlgItem)
// and derived from with its own dispatch table, or only wrap a handle
// (Attach). The operations are the controls' own messages, named.
//
//   CListCtrl list;  list.SubclassDlgItem(IDC_LIST, dialog);
//   list.InsertColumn(0, "File name", LVCFMT_LEFT, 200);
//   int row = list.InsertItem(list.GetItemCount(), path);
//   list.SetItemText(row, 1, "1:05");
//   for (int i = list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list.GetNextItem(i, LVNI_SELECTED)) ...
//
//   CToolTipCtrl tips;  tips.Create(button);  tips.AddTool(button, "Play", client, 1);
//   // in the button's PreTranslateMessage: tips.RelayEvent(msg);
#pragma once

#include "framework/wnd.h"

#include <commctrl.h>

#include <string>
#include <vector>

class CButton : public CWnd {
public:
    UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
    void SetState(bool highlight) { SendMessage(BM_SETSTATE, highlight); }
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
    UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
    void SetButtonStyle(UINT style, bool redraw = true) { SendMessage(BM_SETSTYLE, style, redraw); }
    HICON SetIcon(HICON icon)
    {
        return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)));
    }
    HBITMAP SetBitmap(HBITMAP bitmap)
    {
        return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    }
};

class CStatic : public CWnd {
public:
    HICON SetIcon(HICON icon)
    {
        return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon)));
    }
    HBITMAP SetBitmap(HBITMAP bitmap)
    {
        return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    }
};

class CHeaderCtrl : public CWnd {
public:
    int GetItemCount() const { return static_cast<int>(SendMessage(HDM_GETITEMCOUNT)); }
    bool GetItem(int index, HDITEMA* item) const
    {
        return SendMessage(HDM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)) != 0;
    }
    bool SetItem(int index, const HDITEMA& item)
    {
        return SendMessage(HDM_SETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) != 0;
    }
    // The item's text (up to 259 characters), or "" when it has none.
    std::string GetItemText(int index) const;
    bool GetItemRect(int index, RECT* rect) const
    {
        return SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)) != 0;
    }
    // Item index at `info->pt` (client coordinates), -1 when none; `info->flags` tells where.
    int HitTest(HDHITTESTINFO* info) const
    {
        return static_cast<int>(SendMessage(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    int OrderToIndex(int order) const
    {
        return static_cast<int>(SendMessage(HDM_ORDERTOINDEX, static_cast<WPARAM>(order)));
    }
    HIMAGELIST GetImageList() const { return reinterpret_cast<HIMAGELIST>(SendMessage(HDM_GETIMAGELIST)); }
};

class CListCtrl : public CWnd {
public:
    // Columns
    int InsertColumn(int column, const LVCOLUMNA& description)
    {
        return static_cast<int>(
            SendMessage(LVM_INSERTCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&description)));
    }
    int InsertColumn(int column, const std::string& heading, int format = LVCFMT_LEFT, int width = -1);
    bool GetColumn(int column, LVCOLUMNA* description) const
    {
        return SendMessage(LVM_GETCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(description)) != 0;
    }
    int GetColumnWidth(int column) const
    {
        return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column)));
    }
    bool SetColumnWidth(int column, int width)
    {
        return SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(width, 0)) != 0;
    }
    int GetColumnCount() const;
    // Column indexes in display order.
    std::vector<int> GetColumnOrder() const;

    // Items
    int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
    int InsertItem(int item, const std::string& text);
    bool SetItemText(int item, int subItem, const std::string& text);
    // Any length: the buffer grows until the text fits.
    std::string GetItemText(int item, int subItem) const;
    bool GetItem(LVITEMA* item) const { return SendMessage(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(item)) != 0; }
    bool SetItem(const LVITEMA& item) { return SendMessage(LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item)) != 0; }
    bool DeleteItem(int item) { return SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(item)) != 0; }
    bool DeleteAllItems() { return SendMessage(LVM_DELETEALLITEMS) != 0; }

    // Selection and state
    UINT GetItemState(int item, UINT mask) const
    {
        return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(item), mask));
    }
    bool SetItemState(int item, UINT state, UINT mask);
    UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
    // Next item after `start` (-1: from the first) with `flags` (LVNI_SELECTED, ...); -1 when none.
    int GetNextItem(int start, UINT flags) const
    {
        return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(start), MAKELPARAM(flags, 0)));
    }
    std::vector<int> GetSelectedItems() const;

    // Geometry and look
    // `area`: LVIR_BOUNDS, LVIR_ICON, LVIR_LABEL or LVIR_SELECTBOUNDS.
    bool GetItemRect(int item, RECT* rect, int area) const;
    bool GetSubItemRect(int item, int subItem, int area, RECT* rect) const;
    int HitTest(LVHITTESTINFO* info) const
    {
        return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
    }
    HWND GetHeaderCtrl() const { return reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER)); }
    COLORREF GetBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETBKCOLOR)); }
    bool SetBkColor(COLORREF colour) { return SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(colour)) != 0; }
    bool SetTextBkColor(COLORREF colour)
    {
        return SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(colour)) != 0;
    }
    bool SetTextColor(COLORREF colour) { return SendMessage(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(colour)) != 0; }
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
    DWORD SetExtendedStyle(DWORD style)
    {
        return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
    }
    bool RedrawItems(int first, int last)
    {
        return SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(first), last) != 0;
    }
    bool EnsureVisible(int item, bool partialOk)
    {
        return SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), partialOk) != 0;
    }
};

class CSliderCtrl : public CWnd {
public:
    // Each end goes in a message of its own: TBM_SETRANGE packs both into
    // 16 bits, too few for a movie of more than 32767 s.
    void SetRange(int minimum, int maximum, bool redraw = false)
    {
        SetRangeMin(minimum, false);
        SetRangeMax(maximum, redraw);
    }
    void SetRangeMin(int minimum, bool redraw = false) { SendMessage(TBM_SETRANGEMIN, redraw, minimum); }
    void SetRangeMax(int maximum, bool redraw = false) { SendMessage(TBM_SETRANGEMAX, redraw, maximum); }
    int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
    int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
    int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
    void SetPos(int position, bool redraw = true) { SendMessage(TBM_SETPOS, redraw, position); }
    RECT GetThumbRect() const;
    RECT GetChannelRect() const;
};

class CToolTipCtrl : public CWnd {
public:
    // Creates the tooltip window owned by `owner`'s top-level window; it is
    // destroyed with the object.
    bool Create(HWND owner, DWORD style = TTS_ALWAYSTIP);
    // Adds tool `id` of window `tool` covering `rect` (client coordinates of `tool`).
    bool AddTool(HWND tool, const std::string& text, const RECT& rect, UINT_PTR id);
    void UpdateTipText(const std::string& text, HWND tool, UINT_PTR id);
    int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
    // The tool's text (up to 79 characters, the classic tooltip text limit).
    std::string GetToolText(HWND tool, UINT_PTR id) const;
    void Activate(bool active) { SendMessage(TTM_ACTIVATE, active); }
    // `which`: TTDT_AUTOMATIC, TTDT_INITIAL, TTDT_AUTOPOP or TTDT_RESHOW.
    void SetDelayTime(UINT delayMs, DWORD which = TTDT_AUTOMATIC)
    {
        SendMessage(TTM_SETDELAYTIME, which, MAKELPARAM(delayMs, 0));
    }
    int SetMaxTipWidth(int width) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, width)); }
    // Hands a mouse message to the tooltip so it can show and hide its tips.
    void RelayEvent(MSG* msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }

private:
    static TOOLINFOA MakeToolInfo(HWND tool, UINT_PTR id);
};
