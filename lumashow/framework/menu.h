// CMenu: a menu handle, owned (loaded or created here: destroyed with the
// object) or borrowed (a submenu, which its parent menu owns).
//
//   CMenu menu;
//   if (menu.LoadMenu(162)) {
//       CMenu popup = menu.GetSubMenu(0);            // borrowed
//       popup.SetItemText(32784, "Delete");          // by command id
//       POINT at; GetCursorPos(&at);
//       popup.TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, owner);  // WM_COMMAND goes to owner
//   }                                                // destroyed here
#pragma once

#include <windows.h>

#include <string>

class CMenu {
public:
    CMenu() = default;
    ~CMenu() { DestroyMenu(); }
    CMenu(CMenu&& other) noexcept : m_hMenu(other.m_hMenu), m_owned(other.m_owned) { other.m_hMenu = nullptr; }
    CMenu& operator=(CMenu&& other) noexcept;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // A borrowed view of a menu someone else owns.
    static CMenu FromHandle(HMENU menu);

    // Queries
    HMENU GetSafeHmenu() const { return m_hMenu; }
    operator HMENU() const { return m_hMenu; }
    int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
    UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
    // Borrowed submenu at `position`; empty when there is none.
    CMenu GetSubMenu(int position) const;
    // `byPosition` false: `item` is a command id.
    std::string GetItemText(UINT item, bool byPosition = false) const;
    // MF_CHECKED etc., or (UINT)-1 when the item does not exist.
    UINT GetMenuState(UINT item, bool byPosition = false) const
    {
        return ::GetMenuState(m_hMenu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    }

    // Operations
    bool LoadMenu(UINT resourceId, HINSTANCE instance = nullptr);
    bool CreatePopupMenu();
    void DestroyMenu();
    bool AppendMenu(UINT flags, UINT_PTR idOrSubmenu = 0, const char* text = nullptr)
    {
        return ::AppendMenuA(m_hMenu, flags, idOrSubmenu, text) != FALSE;
    }
    // Replaces an item's text, keeping its id, submenu and state.
    bool SetItemText(UINT item, const std::string& text, bool byPosition = false);
    // Returns the previous check state (MF_CHECKED or MF_UNCHECKED), or -1.
    DWORD CheckItem(UINT item, bool checked, bool byPosition = false)
    {
        return ::CheckMenuItem(m_hMenu, item,
                               (byPosition ? MF_BYPOSITION : MF_BYCOMMAND) | (checked ? MF_CHECKED : MF_UNCHECKED));
    }
    bool EnableItem(UINT item, bool enabled, bool byPosition = false)
    {
        return ::EnableMenuItem(m_hMenu, item,
                                (byPosition ? MF_BYPOSITION : MF_BYCOMMAND) | (enabled ? MF_ENABLED : MF_GRAYED)) != -1;
    }
    // Shows the popup at screen point (x, y); the chosen command is sent to
    // `owner` as WM_COMMAND (or returned with TPM_RETURNCMD).
    BOOL TrackPopupMenu(UINT flags, int x, int y, HWND owner) const;

private:
    HMENU m_hMenu = nullptr;
    bool m_owned = false;
};
