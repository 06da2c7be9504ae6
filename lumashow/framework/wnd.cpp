#include "framework/wnd.h"

#include "framework/subclass_wnd.h"
#include "framework/win_app.h"

#include <commctrl.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

const char* const kFrameworkWindowClass = "ClipdeckFrameworkWnd";

namespace {

// The object bound to each window, for the whole process. Every message of a
// bound window looks its object up; a window property would do, but under
// Wine each property read is a round trip to the window server, several per
// message. Entries are made by Bind and taken out by EndBinding, which every
// binding passes through (at WM_NCDESTROY at the latest).
// Keyed by the handle's low 32 bits: only those are significant, and a
// handle that came through a 32-bit value may differ above them.
std::mutex g_boundLock;
std::unordered_map<uint32_t, CWnd*> g_bound;  // guarded by g_boundLock

uint32_t BoundKey(HWND hwnd)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd));
}
// Property under which a window keeps the procedure that the framework
// procedure forwards to, while the framework procedure is in the window's
// chain of procedures. It outlives a binding that ends while a procedure
// the framework does not know sits in front of ours.
const char* const kPreviousProperty = "ClipdeckFrameworkPrevious";

WNDPROC KeptPrevious(HWND hwnd)
{
    return reinterpret_cast<WNDPROC>(::GetPropA(hwnd, kPreviousProperty));
}

WNDPROC CurrentProcedure(HWND hwnd)
{
    return reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
}

// Wrappers of windows that no object is bound to (CWnd::FromHandleAny), per
// thread; a wrapper goes when its window has gone and the thread is idle.
thread_local std::unordered_map<HWND, std::unique_ptr<CWnd>> t_wrappers;

thread_local MSG t_currentMessage{};

bool RegisterFrameworkClass(WNDPROC procedure)
{
    static const bool registered = [procedure] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = procedure;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = kFrameworkWindowClass;
        return ::RegisterClassExA(&wc) != 0;
    }();
    return registered;
}

// The control a parent's notification is about, or null.
HWND ReflectionSource(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<HWND>(lParam);
    case WM_NOTIFY:
        return lParam ? reinterpret_cast<const NMHDR*>(lParam)->hwndFrom : nullptr;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        return (wParam != 0 && item && item->CtlType != ODT_MENU) ? item->hwndItem : nullptr;
    }
    default:
        return nullptr;
    }
}

}  // namespace

MSG& CurrentMessage()
{
    return t_currentMessage;
}

CCurrentMessageScope::CCurrentMessageScope(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    : m_saved(t_currentMessage)
{
    t_currentMessage.hwnd = hwnd;
    t_currentMessage.message = message;
    t_currentMessage.wParam = wParam;
    t_currentMessage.lParam = lParam;
}

CCurrentMessageScope::~CCurrentMessageScope()
{
    t_currentMessage = m_saved;
}

bool WalkPreTranslateTree(MSG* msg)
{
    for (HWND hwnd = msg->hwnd; hwnd;) {
        if (CWnd* wnd = CWnd::FromHandle(hwnd)) {
            if (wnd->PreTranslateMessage(msg))
                return true;
        }
        if (!(::GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD))
            break;  // top-level reached: owners of popups are not walked
        hwnd = ::GetParent(hwnd);
    }
    return false;
}

bool PumpMessage(int* quitCode)
{
    MSG msg;
    // Idle (nothing is in the middle of a message): the moment to drop
    // wrappers of gone windows. The look at the queue is itself a server
    // call, so it is made only while there are wrappers to drop.
    if (CWnd::HasWrappers() && !::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE))
        CWnd::DeleteStaleWrappers();
    const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
        if (quitCode)
            *quitCode = got == 0 ? static_cast<int>(msg.wParam) : -1;
        return false;
    }
    t_currentMessage = msg;
    if (!WalkPreTranslateTree(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return true;
}

CWnd::~CWnd()
{
    if (m_hWnd && m_created && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);  // WM_NCDESTROY ends the binding
    else if (m_bound)
        UnsubclassWindow();
}

CWnd* CWnd::FromHandle(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    std::lock_guard<std::mutex> guard(g_boundLock);
    const auto found = g_bound.find(BoundKey(hwnd));
    return found == g_bound.end() ? nullptr : found->second;
}

bool CWnd::HasWrappers()
{
    return !t_wrappers.empty();
}

CWnd* CWnd::FromHandleAny(HWND hwnd)
{
    if (!hwnd || !::IsWindow(hwnd))
        return nullptr;
    if (CWnd* bound = FromHandle(hwnd))
        return bound;
    std::unique_ptr<CWnd>& wrapper = t_wrappers[hwnd];
    if (!wrapper)
        wrapper = std::make_unique<CWnd>();
    wrapper->m_hWnd = hwnd;
    return wrapper.get();
}

void CWnd::DeleteStaleWrappers()
{
    for (auto it = t_wrappers.begin(); it != t_wrappers.end();) {
        if (::IsWindow(it->first))
            ++it;
        else
            it = t_wrappers.erase(it);
    }
}

std::string CWnd::GetWindowText() const
{
    const int length = ::GetWindowTextLengthA(m_hWnd);
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    const int copied = ::GetWindowTextA(m_hWnd, &text[0], static_cast<int>(text.size()));
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

RECT CWnd::GetClientRect() const
{
    RECT rect{};
    ::GetClientRect(m_hWnd, &rect);
    return rect;
}

RECT CWnd::GetWindowRect() const
{
    RECT rect{};
    ::GetWindowRect(m_hWnd, &rect);
    return rect;
}

RECT CWnd::GetRectInParent() const
{
    RECT rect = GetWindowRect();
    if (HWND parent = ::GetParent(m_hWnd))
        ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void CWnd::ScreenToClient(RECT* rect) const
{
    ::MapWindowPoints(HWND_DESKTOP, m_hWnd, reinterpret_cast<POINT*>(rect), 2);
}

void CWnd::ClientToScreen(RECT* rect) const
{
    ::MapWindowPoints(m_hWnd, HWND_DESKTOP, reinterpret_cast<POINT*>(rect), 2);
}

bool CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags)
{
    const DWORD style = GetStyle();
    const DWORD changed = (style & ~remove) | add;
    if (changed == style)
        return false;
    ::SetWindowLongPtrA(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(changed));
    if (swpFlags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
    return true;
}

bool CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags)
{
    const DWORD style = GetExStyle();
    const DWORD changed = (style & ~remove) | add;
    if (changed == style)
        return false;
    ::SetWindowLongPtrA(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(changed));
    if (swpFlags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
    return true;
}

void CWnd::CenterWindow(HWND over)
{
    if (!over) {
        over = (GetStyle() & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
        if (over && (!::IsWindowVisible(over) || ::IsIconic(over)))
            over = nullptr;
    }
    const RECT window = GetWindowRect();
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoA(::MonitorFromWindow(over ? over : m_hWnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT area = monitor.rcWork;
    RECT target = area;
    if (over)
        ::GetWindowRect(over, &target);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    int x = (target.left + target.right - width) / 2;
    int y = (target.top + target.bottom - height) / 2;
    // Keep it on the monitor; the top-left corner wins when it does not fit.
    if (x + width > area.right)
        x = area.right - width;
    if (y + height > area.bottom)
        y = area.bottom - height;
    if (x < area.left)
        x = area.left;
    if (y < area.top)
        y = area.top;
    if (GetStyle() & WS_CHILD) {
        POINT origin{x, y};
        ::ScreenToClient(::GetParent(m_hWnd), &origin);
        x = origin.x;
        y = origin.y;
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CWnd::TrackMouseLeave(bool nonClient)
{
    TRACKMOUSEEVENT track{sizeof(track), static_cast<DWORD>(TME_LEAVE | (nonClient ? TME_NONCLIENT : 0)), m_hWnd,
                          HOVER_DEFAULT};
    return ::TrackMouseEvent(&track) != FALSE;
}

bool CWnd::CancelMouseLeave(bool nonClient)
{
    TRACKMOUSEEVENT track{sizeof(track), static_cast<DWORD>(TME_CANCEL | TME_LEAVE | (nonClient ? TME_NONCLIENT : 0)),
                          m_hWnd, HOVER_DEFAULT};
    return ::TrackMouseEvent(&track) != FALSE;
}

void CWnd::DragAcceptFiles(bool accept)
{
    ModifyStyleEx(accept ? 0 : WS_EX_ACCEPTFILES, accept ? WS_EX_ACCEPTFILES : 0);
}

void CWnd::Bind(HWND hwnd, WNDPROC previous)
{
    m_hWnd = hwnd;
    m_previousProc = previous;
    m_bound = true;
    std::lock_guard<std::mutex> guard(g_boundLock);
    g_bound[BoundKey(hwnd)] = this;
}

bool CWnd::InstallProcedure(HWND hwnd, WNDPROC* previous)
{
    // Our procedure already serves the window: kept from an earlier binding
    // behind another procedure, or it is the framework class's own.
    if (WNDPROC kept = KeptPrevious(hwnd)) {
        *previous = kept;
        return true;
    }
    const WNDPROC chainEnd = CSubclassWnd::ChainEnd(hwnd);
    if (CurrentProcedure(hwnd) == &CWnd::WindowProcedure || chainEnd == &CWnd::WindowProcedure) {
        *previous = nullptr;
        return true;
    }
    if (chainEnd) {
        // Hooks are attached: join their chain at its end, so they still see
        // every message first.
        CSubclassWnd::SetChainEnd(hwnd, &CWnd::WindowProcedure);
        *previous = chainEnd;
    } else {
        *previous = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::WindowProcedure)));
        if (!*previous)
            return false;
    }
    ::SetPropA(hwnd, kPreviousProperty, reinterpret_cast<HANDLE>(*previous));
    return true;
}

void CWnd::RemoveProcedure(HWND hwnd, bool destroying)
{
    const WNDPROC kept = KeptPrevious(hwnd);
    if (!kept)
        return;  // the window's class procedure is ours: nothing to give back
    if (CurrentProcedure(hwnd) == &CWnd::WindowProcedure) {
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(kept));
    } else if (CSubclassWnd::ChainEnd(hwnd) == &CWnd::WindowProcedure) {
        CSubclassWnd::SetChainEnd(hwnd, kept);  // hooks in front: step out of their chain
    } else if (!destroying) {
        // A procedure we do not know sits in front of ours and leads to it.
        // Ours stays in place and forwards to the kept procedure.
        return;
    }
    ::RemovePropA(hwnd, kPreviousProperty);
}

HWND CWnd::EndBinding(bool destroying)
{
    HWND hwnd = m_hWnd;
    RemoveProcedure(hwnd, destroying);
    {
        std::lock_guard<std::mutex> guard(g_boundLock);
        const auto found = g_bound.find(BoundKey(hwnd));
        if (found != g_bound.end() && found->second == this)
            g_bound.erase(found);
    }
    m_bound = false;
    m_previousProc = nullptr;
    m_hWnd = nullptr;
    return hwnd;
}

bool CWnd::SubclassWindow(HWND hwnd)
{
    if (!hwnd || m_bound || FromHandle(hwnd))
        return false;
    m_hWnd = hwnd;
    PreSubclassWindow();
    WNDPROC previous = nullptr;
    if (!InstallProcedure(hwnd, &previous)) {
        m_hWnd = nullptr;
        return false;
    }
    Bind(hwnd, previous);
    return true;
}

bool CWnd::SubclassDlgItem(int id, HWND parent)
{
    return SubclassWindow(::GetDlgItem(parent, id));
}

HWND CWnd::UnsubclassWindow()
{
    return m_bound ? EndBinding(false) : nullptr;
}

HWND CWnd::Detach()
{
    if (m_bound)
        return UnsubclassWindow();
    HWND hwnd = m_hWnd;
    m_hWnd = nullptr;
    return hwnd;
}

bool CWnd::CreateEx(DWORD exStyle, const char* className, const char* title, DWORD style, const RECT& rect, HWND parent,
                    UINT_PTR idOrMenu)
{
    if (m_hWnd)
        return false;
    const bool ownClass = className == nullptr;
    if (ownClass && !RegisterFrameworkClass(&CWnd::WindowProcedure))
        return false;
    // Our class binds the object at WM_NCCREATE from the creation parameter.
    HWND hwnd =
        ::CreateWindowExA(exStyle, ownClass ? kFrameworkWindowClass : className, title ? title : "", style, rect.left,
                          rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                          reinterpret_cast<HMENU>(idOrMenu), ::GetModuleHandleA(nullptr), ownClass ? this : nullptr);
    if (!hwnd)
        return false;
    if (!ownClass && !SubclassWindow(hwnd)) {
        ::DestroyWindow(hwnd);
        return false;
    }
    m_created = true;
    return true;
}

bool CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return false;
    if (!::IsWindow(m_hWnd)) {
        m_hWnd = nullptr;
        return false;
    }
    return ::DestroyWindow(m_hWnd) != FALSE;
}

LRESULT CALLBACK CWnd::WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = FromHandle(hwnd);
    if (!wnd) {
        if (WNDPROC kept = KeptPrevious(hwnd)) {
            // Our binding ended while another procedure sat in front of ours.
            if (message == WM_NCDESTROY)
                ::RemovePropA(hwnd, kPreviousProperty);
            return ::CallWindowProcA(kept, hwnd, message, wParam, lParam);
        }
        // A window of the framework class made by CreateEx: bind it at
        // WM_NCCREATE (only WM_GETMINMAXINFO comes earlier).
        if (message != WM_NCCREATE || !lParam)
            return ::DefWindowProcA(hwnd, message, wParam, lParam);
        wnd = static_cast<CWnd*>(reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams);
        if (!wnd)
            return ::DefWindowProcA(hwnd, message, wParam, lParam);
        wnd->Bind(hwnd, nullptr);  // the class procedure is ours; default is DefWindowProc
    }
    CCurrentMessageScope scope(hwnd, message, wParam, lParam);
    const LRESULT result = wnd->WindowProc(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // Children got their WM_NCDESTROY already; end our binding last.
        CWinApp* app = CWinApp::Current();
        const bool mainWindow = app && app->m_pMainWnd == wnd && app->IsRunningMessageLoop();
        if (wnd->m_bound && wnd->m_hWnd == hwnd)
            wnd->EndBinding(true);
        wnd->m_created = false;
        wnd->PostNcDestroy();
        if (mainWindow)
            ::PostQuitMessage(0);
    }
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (OnWndMsg(message, wParam, lParam, &result))
        return result;
    return DefWindowProc(message, wParam, lParam);
}

bool CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (HWND control = ReflectionSource(message, wParam, lParam)) {
        CWnd* child = FromHandle(control);
        if (child && child != this && child->OnChildNotify(message, wParam, lParam, result))
            return true;
    }
    DispatchCall call{message, wParam, lParam, 0};
    if (message == WM_COMMAND) {
        const UINT id = LOWORD(wParam);
        const UINT code = HIWORD(wParam);
        if (OnCmdMsg(id, code) || RouteCommand(id, code)) {
            *result = 0;
            return true;
        }
    } else if (message == WM_NOTIFY && lParam) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (Dispatch(DispatchKind::Notify, header->code, static_cast<UINT>(header->idFrom), call)) {
            *result = call.result;
            return true;
        }
    }
    if (Dispatch(DispatchKind::Message, message, 0, call)) {
        *result = call.result;
        return true;
    }
    return false;
}

bool CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    DispatchCall call{message, wParam, lParam, 0};
    bool consumed = false;
    if (message == WM_COMMAND)
        consumed = Dispatch(DispatchKind::ReflectedCommand, HIWORD(wParam), 0, call);
    else if (message == WM_NOTIFY)
        consumed = Dispatch(DispatchKind::ReflectedNotify, reinterpret_cast<const NMHDR*>(lParam)->code, 0, call);
    else
        consumed = Dispatch(DispatchKind::ReflectedMessage, message, 0, call);
    if (consumed)
        *result = call.result;
    return consumed;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_previousProc)
        return ::CallWindowProcA(m_previousProc, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    const MSG& current = t_currentMessage;
    return DefWindowProc(current.message, current.wParam, current.lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

bool CWnd::RouteCommand(UINT, UINT)
{
    return false;
}
