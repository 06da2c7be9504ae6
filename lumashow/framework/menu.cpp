/*
 * Pairs a menu handle with a flag saying whether this object must destroy it. LoadMenu and
 * CreatePopupMenu drop the current menu before trying for a new one, so failure leaves the object
 * empty. FromHandle and GetSubMenu return borrowed views, usable only while the owning menu
 * exists.
 */
#include "framework/menu.h"

#include "framework/win_app.h"

#include <vector>

CMenu& CMenu::operator=(CMenu&& other) noexcept
{
    if (this != &other) {
        DestroyMenu();
        m_hMenu = other.m_hMenu;
        m_owned = other.m_owned;
        // Clearing the handle is enough: DestroyMenu ignores the ownership flag when the handle is
        // null.
        other.m_hMenu = nullptr;
    }
    return *this;
}

CMenu CMenu::FromHandle(HMENU menu)
{
    CMenu view;
    view.m_hMenu = menu;
    // If this were true, the view's destructor would destroy a menu that belongs to someone else.
    view.m_owned = false;
    return view;
}

CMenu CMenu::GetSubMenu(int position) const
{
    return FromHandle(m_hMenu ? ::GetSubMenu(m_hMenu, position) : nullptr);
}

std::string CMenu::GetItemText(UINT item, bool byPosition) const
{
    const UINT flags = byPosition ? MF_BYPOSITION : MF_BYCOMMAND;
    // With no buffer the call returns the length without the terminator, hence the extra char
    // below.
    const int length = ::GetMenuStringA(m_hMenu, item, nullptr, 0, flags);
    if (length <= 0)
        return std::string();
    std::vector<char> text(static_cast<size_t>(length) + 1);
    const int copied = ::GetMenuStringA(m_hMenu, item, text.data(), length + 1, flags);
    return std::string(text.data(), copied > 0 ? static_cast<size_t>(copied) : 0);
}

bool CMenu::LoadMenu(UINT resourceId, HINSTANCE instance)
{
    DestroyMenu();
    if (!instance) {
        CWinApp* app = CWinApp::Current();
        instance = (app && app->m_hInstance) ? app->m_hInstance : ::GetModuleHandleA(nullptr);
    }
    m_hMenu = ::LoadMenuA(instance, MAKEINTRESOURCEA(resourceId));
    m_owned = m_hMenu != nullptr;
    return m_owned;
}

bool CMenu::CreatePopupMenu()
{
    DestroyMenu();
    m_hMenu = ::CreatePopupMenu();
    m_owned = m_hMenu != nullptr;
    return m_owned;
}

void CMenu::DestroyMenu()
{
    if (m_hMenu && m_owned)
        ::DestroyMenu(m_hMenu);
    m_hMenu = nullptr;
    m_owned = false;
}

bool CMenu::SetItemText(UINT item, const std::string& text, bool byPosition)
{
    MENUITEMINFOA info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    // The cast is only for the structure's type; setting an item reads the text.
    info.dwTypeData = const_cast<char*>(text.c_str());
    return ::SetMenuItemInfoA(m_hMenu, item, byPosition, &info) != FALSE;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, HWND owner) const
{
    // BOOL is kept because with TPM_RETURNCMD the value is the chosen command id, 0 for none.
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner, nullptr);
}
