// CWnd: a C++ object bound to a window handle.
//
// Binding. A bound window's procedure is the framework's one window
// procedure, which finds the object and calls its virtual WindowProc:
//   - SubclassWindow(hwnd) / SubclassDlgItem(id, parent) take over an existing
//     window (a dialog control from a template); PreSubclassWindow() runs first
//     and may change styles.
//   - CreateEx(...) creates a window; with a null class name it is of the
//     framework's own class and sees every message from WM_NCCREATE on;
//     a window of another class is subclassed once it exists (after WM_CREATE).
//   - Attach(hwnd) only wraps the handle (no messages), for control wrappers
//     used as plain handle holders.
// The binding ends by itself at WM_NCDESTROY (PostNcDestroy() runs last).
// Window-procedure hooks (CSubclassWnd, subclass_wnd.h) may be attached before
// or after the binding and may outlive it: a binding joins a hooked window
// behind its hooks, and one that ends while any hook sits in front of it
// keeps the window's previous procedure reachable.
//
// Objects. FromHandle(hwnd) gives the bound object or null; FromHandleAny
// also wraps a window that nothing bound (a plain child, a window of another
// module) in a CWnd of its own, owned by the framework and kept while the
// window exists; do not delete it or bind it.
//
// Messages. WindowProc -> OnWndMsg, which
//   1. offers notifications about a child control (WM_COMMAND, WM_NOTIFY,
//      WM_DRAWITEM, WM_CTLCOLOR*, WM_HSCROLL/WM_VSCROLL) to the control's own
//      object first (OnChildNotify, its Reflected* dispatch entries); when that
//      consumes it the parent's own entries are skipped;
//   2. runs the class's dispatch entries (see dispatch.h);
//   3. otherwise falls to DefWindowProc, the window's previous procedure.
// Reflection happens in the parent's procedure, so the parent must be bound
// too (every CDialog is). One object per window.
// Inside a handler, Default() runs default processing of the message being
// handled. Override DefWindowProc to change a control's default processing.
//
// Current message. Each thread has one record of the message being handled
// (CurrentMessage(): window, message, wParam, lParam, time, cursor point).
// The message loop fills all seven fields from the queued message; the window
// procedure saves the record, sets the first four for each message it
// handles and restores the record afterwards. Other window-procedure hooks
// do the same so that Default() inside nested messages stays correct.
//
// Pre-translation. PumpMessage() offers each queued message to
// PreTranslateMessage of the target window and its parents up to the
// top-level window before translating and dispatching it.
//
//   class CSeekBar : public CSliderCtrl {
//   protected:
//       const DispatchTable* GetDispatchTable() const override;   // see dispatch.h
//       void PreSubclassWindow() override { ModifyStyle(0, TBS_NOTICKS); }
//   private:
//       bool OnCustomDraw(NMHDR* header, LRESULT* result);         // reflected NM_CUSTOMDRAW
//   };
//   m_seekBar.SubclassDlgItem(1049, dialogHwnd);   // or CDialog::BindControl(1049, m_seekBar)
#pragma once

#include "framework/dispatch.h"

#include <string>

// The message being handled on this thread.
MSG& CurrentMessage();

// Saves the whole current-message record, sets its first four fields to one
// message and restores the saved record when it goes out of scope. Window
// procedure hooks put one around each message they handle:
//   LRESULT CALLBACK Hook(HWND h, UINT m, WPARAM w, LPARAM l)
//   { CCurrentMessageScope scope(h, m, w, l); ... }
class CCurrentMessageScope {
public:
    CCurrentMessageScope(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    ~CCurrentMessageScope();
    CCurrentMessageScope(const CCurrentMessageScope&) = delete;
    CCurrentMessageScope& operator=(const CCurrentMessageScope&) = delete;

private:
    MSG m_saved;
};

// Fetches one message, walks PreTranslateMessage and dispatches it. Returns
// false when the message was WM_QUIT (its exit code in *quitCode).
bool PumpMessage(int* quitCode = nullptr);

// Offers `msg` to PreTranslateMessage of its window and that window's parents
// up to and including the top-level window; true when one consumed it.
bool WalkPreTranslateTree(MSG* msg);

class CWnd : public CCmdTarget {
public:
    HWND m_hWnd = nullptr;

    CWnd() = default;
    // Destroys a window this object created; gives back one it subclassed.
    ~CWnd() override;

    // Queries
    // The object bound to `hwnd` (subclassed or created), or null.
    static CWnd* FromHandle(HWND hwnd);
    // The bound object, or else a framework-owned wrapper of `hwnd` (valid
    // while the window exists); null for no window.
    static CWnd* FromHandleAny(HWND hwnd);
    // Frees the wrappers of windows that are gone; the message loop calls it
    // whenever the queue is empty and there are wrappers (HasWrappers, this
    // thread's).
    static void DeleteStaleWrappers();
    static bool HasWrappers();
    operator HWND() const { return m_hWnd; }
    bool IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }
    HWND GetParent() const { return ::GetParent(m_hWnd); }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrA(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrA(m_hWnd, GWL_EXSTYLE)); }
    std::string GetWindowText() const;
    RECT GetClientRect() const;
    RECT GetWindowRect() const;
    // Window rectangle in the parent's client coordinates.
    RECT GetRectInParent() const;
    bool IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd) != FALSE; }
    bool IsWindowVisible() const { return ::IsWindowVisible(m_hWnd) != FALSE; }
    HFONT GetFont() const { return reinterpret_cast<HFONT>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0)); }
    HMENU GetSystemMenu(bool revert = false) const { return ::GetSystemMenu(m_hWnd, revert); }
    bool IsIconic() const { return ::IsIconic(m_hWnd) != FALSE; }
    bool IsZoomed() const { return ::IsZoomed(m_hWnd) != FALSE; }
    // The top-level window this window sits in (itself when it is top-level).
    HWND GetTopLevelParent() const { return m_hWnd ? ::GetAncestor(m_hWnd, GA_ROOT) : nullptr; }
    // The window's big (ICON_BIG) or small (ICON_SMALL) icon, null when none was set.
    HICON GetIcon(bool big) const
    {
        return reinterpret_cast<HICON>(SendMessage(WM_GETICON, big ? ICON_BIG : ICON_SMALL));
    }
    // The control after (or before) `control` in the dialog's tab order.
    HWND GetNextDlgTabItem(HWND control, bool previous = false) const
    {
        return ::GetNextDlgTabItem(m_hWnd, control, previous);
    }

    // Binding
    bool SubclassWindow(HWND hwnd);
    bool SubclassDlgItem(int id, HWND parent);
    // Gives the window back its previous procedure; returns the handle.
    HWND UnsubclassWindow();
    void Attach(HWND hwnd) { m_hWnd = hwnd; }
    HWND Detach();
    // Creates a window; className null = the framework's window class.
    bool CreateEx(DWORD exStyle, const char* className, const char* title, DWORD style, const RECT& rect, HWND parent,
                  UINT_PTR idOrMenu = 0);
    bool DestroyWindow();

    // Operations
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessageA(m_hWnd, message, wParam, lParam);
    }
    bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::PostMessageA(m_hWnd, message, wParam, lParam) != FALSE;
    }
    void SetWindowText(const std::string& text) { ::SetWindowTextA(m_hWnd, text.c_str()); }
    bool EnableWindow(bool enable = true) { return ::EnableWindow(m_hWnd, enable) != FALSE; }
    bool ShowWindow(int showCommand) { return ::ShowWindow(m_hWnd, showCommand) != FALSE; }
    bool MoveWindow(int x, int y, int width, int height, bool repaint = true)
    {
        return ::MoveWindow(m_hWnd, x, y, width, height, repaint) != FALSE;
    }
    bool SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags)
    {
        return ::SetWindowPos(m_hWnd, insertAfter, x, y, width, height, flags) != FALSE;
    }
    // Changes style bits; SWP_FRAMECHANGED etc. are applied when `swpFlags` is non-zero.
    bool ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
    bool ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0);
    void Invalidate(bool erase = true) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void InvalidateRect(const RECT* rect, bool erase = true) { ::InvalidateRect(m_hWnd, rect, erase); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    bool RedrawWindow(const RECT* rect = nullptr, HRGN region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE)
    {
        return ::RedrawWindow(m_hWnd, rect, region, flags) != FALSE;
    }
    void ScreenToClient(POINT* point) const { ::ScreenToClient(m_hWnd, point); }
    void ScreenToClient(RECT* rect) const;
    void ClientToScreen(POINT* point) const { ::ClientToScreen(m_hWnd, point); }
    void ClientToScreen(RECT* rect) const;
    HWND SetFocus() { return ::SetFocus(m_hWnd); }
    void SetFont(HFONT font, bool redraw = true) { SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw); }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs) { return ::SetTimer(m_hWnd, id, elapseMs, nullptr); }
    bool KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id) != FALSE; }
    int MessageBox(const std::string& text, const std::string& caption, UINT type = MB_OK)
    {
        return ::MessageBoxA(m_hWnd, text.c_str(), caption.c_str(), type);
    }
    void DragAcceptFiles(bool accept = true);
    // Returns the previous icon of that size.
    HICON SetIcon(HICON icon, bool big)
    {
        return reinterpret_cast<HICON>(
            SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
    }
    // Gives the window the outline `region` (window coordinates); the system
    // owns a region it accepted, so pass CRgn::Detach() or a handle you no
    // longer delete. Null gives back the plain rectangle.
    bool SetWindowRgn(HRGN region, bool redraw = true) { return ::SetWindowRgn(m_hWnd, region, redraw) != 0; }
    // Centres the window over `over` (null: the owner or parent when it is
    // visible, else the screen), kept inside the work area of that monitor.
    void CenterWindow(HWND over = nullptr);
    // Asks for one WM_MOUSELEAVE (or WM_NCMOUSELEAVE with `nonClient`) when
    // the mouse leaves the window; posted at once when it is already outside.
    bool TrackMouseLeave(bool nonClient = false);
    bool CancelMouseLeave(bool nonClient = false);

    // Message handling
    // Entry point of every message of a bound window.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Reflection and dispatch tables; true when handled (result in *result).
    virtual bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A notification the parent received about this control; true when this
    // control consumed it so the parent does not handle it.
    virtual bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Default processing: the window's previous procedure.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Default processing of the message now being handled (CurrentMessage()).
    LRESULT Default();
    // A queued message before translation; true consumes it.
    virtual BOOL PreTranslateMessage(MSG* msg);

protected:
    // Runs before a window is subclassed (the handle is already set).
    virtual void PreSubclassWindow() {}
    // Runs after the window is gone and the binding has ended.
    virtual void PostNcDestroy() {}
    // WM_COMMAND that no entry of this window handled; true when it was routed elsewhere.
    virtual bool RouteCommand(UINT id, UINT code);

    static LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Puts WindowProcedure into `hwnd`'s procedures (in front, or behind its
    // hooks) unless it is there already; *previous is where it forwards to
    // (null: DefWindowProc).
    static bool InstallProcedure(HWND hwnd, WNDPROC* previous);
    // Binds this object to `hwnd` whose procedure chain holds WindowProcedure;
    // `previous` is the procedure to fall back to.
    void Bind(HWND hwnd, WNDPROC previous);

private:
    // Takes WindowProcedure out of `hwnd`'s procedures where that is safe.
    static void RemoveProcedure(HWND hwnd, bool destroying);
    HWND EndBinding(bool destroying);

    WNDPROC m_previousProc = nullptr;  // the procedure we replaced, or null for DefWindowProc
    bool m_bound = false;              // our procedure serves this window
    bool m_created = false;            // CreateEx made the window: destroy it with the object
};

// Framework window class name used by CreateEx with a null class.
extern const char* const kFrameworkWindowClass;
