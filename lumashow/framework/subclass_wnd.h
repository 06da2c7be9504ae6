// CSubclassWnd: a hook that sees a window's messages before the window's own
// handling does, without the window's class knowing about it.
//
//   class CFrameSkin : public CSubclassWnd {
//   protected:
//       LRESULT OnHookedMessage(UINT message, WPARAM wParam, LPARAM lParam) override
//       {
//           if (message == WM_NCPAINT) { PaintFrame(); return 0; }
//           return PassOn();                  // everything else: the next hook, then the window
//       }
//   };
//   m_frameSkin.AttachTo(m_hWnd);            // or AttachTo(&someCWnd)
//   ...
//   m_frameSkin.Detach();                    // or let the window's WM_NCDESTROY do it
//
// Chain. Every hooked window has one chain: the hook attached last is its
// head and sees a message first; PassOn() (or the base OnHookedMessage) hands
// the message to the hook attached before it, and the first hook hands it to
// the window procedure that was in place before any hook came. The window's
// procedure is the shared chain procedure exactly while a hook is attached.
// The framework's own binding (CWnd::SubclassWindow, CDialog) cooperates
// with the chain in any order: a CWnd bound to a hooked window is put behind
// the hooks, and a CWnd that unbinds while hooks sit in front of it takes
// itself out of the chain, so neither ever loses the other's procedure.
//
// Detaching. Detach() (or AttachTo(null)) unlinks the hook wherever it sits in
// the chain; the last one out gives the window its own procedure back. A hook
// may detach itself inside OnHookedMessage and still PassOn() the message it
// is handling. At WM_NCDESTROY every hook of the window is detached, and then
// the window's own procedure gets WM_NCDESTROY (hooks do not see it). An
// attached hook must outlive its attachment: the destructor detaches.
//
// Current message. The chain procedure saves the thread's current-message
// record (CurrentMessage(), wnd.h), sets it to each message and restores it
// afterwards, so PassOn() inside a nested message passes its own message.
//
// Hooked windows live on the user-interface thread; the chain is not locked.
#pragma once

#include "framework/wnd.h"

class CSubclassWnd {
public:
    CSubclassWnd() = default;
    virtual ~CSubclassWnd();
    CSubclassWnd(const CSubclassWnd&) = delete;
    CSubclassWnd& operator=(const CSubclassWnd&) = delete;

    // Attaches to `window`'s handle, or detaches when `window` is null.
    virtual bool AttachTo(CWnd* window);
    // Attaches to `hwnd` (in front of the hooks already there), or detaches
    // when `hwnd` is null; returns true. An object attached elsewhere must be
    // detached first.
    virtual bool AttachTo(HWND hwnd);
    void Detach() { AttachTo(static_cast<HWND>(nullptr)); }
    virtual bool IsAttached() const { return m_hWnd != nullptr; }
    HWND GetHwnd() const { return m_hWnd; }

    // The hook that sees `hwnd`'s messages first, or null when it has none.
    static CSubclassWnd* FindHead(HWND hwnd);

    // Every message of the window but WM_NCDESTROY; the base passes it on.
    virtual LRESULT OnHookedMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The base OnHookedMessage for the message now being handled: the default
    // handling of a derived handler.
    virtual LRESULT PassOn();

protected:
    HWND m_hWnd = nullptr;            // attached window, null when detached
    WNDPROC m_pOldWndProc = nullptr;  // the window's procedure before its first hook; shared by its hooks
    CSubclassWnd* m_pNext = nullptr;  // the hook attached before this one, further down the chain

private:
    friend class CWnd;

    static LRESULT CALLBACK ChainProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Where the chain of `hwnd` ends (the previous procedure), or null when
    // the window has no chain; and the same, changed for every hook.
    static WNDPROC ChainEnd(HWND hwnd);
    static void SetChainEnd(HWND hwnd, WNDPROC procedure);
    void Unlink();

    // Where a message goes on after this hook detached in the middle of it.
    HWND m_passOnWnd = nullptr;
    WNDPROC m_passOnProc = nullptr;
};
