#include "framework/subclass_wnd.h"

#include <unordered_map>

namespace {

// One window's chain: the hook that sees messages first and the procedure
// the last hook hands them to. An entry without a head is a chain procedure
// that could not leave the window because another procedure was put in
// front of it later; it forwards to `previous` until the window is gone.
struct ChainEntry {
    CSubclassWnd* head;
    WNDPROC previous;
};

using HookMap = std::unordered_map<HWND, ChainEntry>;

// Created on first use and kept to the end of the process, so that hooks
// detached during static destruction still find it. UI thread only.
HookMap& Chains()
{
    static HookMap* chains = new HookMap;
    return *chains;
}

WNDPROC CurrentProcedure(HWND hwnd)
{
    return reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
}

}  // namespace

CSubclassWnd::~CSubclassWnd()
{
    if (m_hWnd)
        Detach();
}

bool CSubclassWnd::AttachTo(CWnd* window)
{
    return AttachTo(window ? window->m_hWnd : static_cast<HWND>(nullptr));
}

bool CSubclassWnd::AttachTo(HWND hwnd)
{
    if (m_hWnd) {
        // Linking in twice would loop the chain, and leaving another window's
        // chain would strand it: always leave first.
        Unlink();
        m_passOnWnd = m_hWnd;
        m_passOnProc = m_pOldWndProc;
        m_pOldWndProc = nullptr;
        m_hWnd = nullptr;
    }
    if (!hwnd)
        return true;
    HookMap& chains = Chains();
    auto found = chains.find(hwnd);
    if (found != chains.end()) {
        m_pNext = found->second.head;
        m_pOldWndProc = found->second.previous;
        found->second.head = this;
    } else {
        const auto previous = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CSubclassWnd::ChainProcedure)));
        if (!previous)
            return false;  // not a window of this process
        chains[hwnd] = ChainEntry{this, previous};
        m_pNext = nullptr;
        m_pOldWndProc = previous;
    }
    m_hWnd = hwnd;
    m_passOnWnd = nullptr;
    m_passOnProc = nullptr;
    return true;
}

void CSubclassWnd::Unlink()
{
    HookMap& chains = Chains();
    auto found = chains.find(m_hWnd);
    if (found == chains.end())
        return;
    ChainEntry& entry = found->second;
    if (entry.head != this) {
        for (CSubclassWnd* hook = entry.head; hook; hook = hook->m_pNext) {
            if (hook->m_pNext == this) {
                hook->m_pNext = m_pNext;
                break;
            }
        }
        return;
    }
    entry.head = m_pNext;
    if (entry.head)
        return;
    // The last hook: the window gets its own procedure back, unless someone
    // put a procedure in front of ours meanwhile; restoring would cut that
    // one off, so ours stays as a pass-through.
    if (CurrentProcedure(m_hWnd) == &CSubclassWnd::ChainProcedure) {
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(entry.previous));
        chains.erase(found);
    }
}

CSubclassWnd* CSubclassWnd::FindHead(HWND hwnd)
{
    const HookMap& chains = Chains();
    const auto found = chains.find(hwnd);
    return found == chains.end() ? nullptr : found->second.head;
}

WNDPROC CSubclassWnd::ChainEnd(HWND hwnd)
{
    const HookMap& chains = Chains();
    const auto found = chains.find(hwnd);
    return found == chains.end() ? nullptr : found->second.previous;
}

void CSubclassWnd::SetChainEnd(HWND hwnd, WNDPROC procedure)
{
    HookMap& chains = Chains();
    const auto found = chains.find(hwnd);
    if (found == chains.end())
        return;
    found->second.previous = procedure;
    for (CSubclassWnd* hook = found->second.head; hook; hook = hook->m_pNext)
        hook->m_pOldWndProc = procedure;
}

LRESULT CSubclassWnd::OnHookedMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pNext)
        return m_pNext->OnHookedMessage(message, wParam, lParam);
    // Detached while handling this message: go on where the hook led before.
    HWND hwnd = m_hWnd ? m_hWnd : m_passOnWnd;
    WNDPROC procedure = m_hWnd ? m_pOldWndProc : m_passOnProc;
    if (!hwnd || !procedure)
        return 0;
    return ::CallWindowProcA(procedure, hwnd, message, wParam, lParam);
}

LRESULT CSubclassWnd::PassOn()
{
    const MSG& current = CurrentMessage();
    return CSubclassWnd::OnHookedMessage(current.message, current.wParam, current.lParam);
}

LRESULT CALLBACK CSubclassWnd::ChainProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CCurrentMessageScope scope(hwnd, message, wParam, lParam);
    HookMap& chains = Chains();
    const auto found = chains.find(hwnd);
    if (found == chains.end())
        return ::DefWindowProcA(hwnd, message, wParam, lParam);
    const WNDPROC previous = found->second.previous;
    if (message == WM_NCDESTROY) {
        // Every hook leaves (the last one puts the window's procedure back),
        // then the window's own procedure sees its last message.
        while (CSubclassWnd* head = FindHead(hwnd)) {
            head->Detach();
            if (FindHead(hwnd) == head)  // an override that did not leave
                head->CSubclassWnd::AttachTo(static_cast<HWND>(nullptr));
        }
        chains.erase(hwnd);
        return ::CallWindowProcA(previous, hwnd, message, wParam, lParam);
    }
    if (CSubclassWnd* head = found->second.head)
        return head->OnHookedMessage(message, wParam, lParam);
    return ::CallWindowProcA(previous, hwnd, message, wParam, lParam);
}
