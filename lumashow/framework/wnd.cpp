#include "framework/wnd.h"

#include "framework/win_app.h"

#include <commctrl.h>
#include <vector>

const char* const kFrameworkWindowClass = "ClipdeckFrameworkWnd";

namespace {

// Property under which a bound window keeps its object.
const char* const kObjectProperty = "ClipdeckFrameworkObject";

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
    return hwnd ? static_cast<CWnd*>(::GetPropA(hwnd, kObjectProperty)) : nullptr;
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

void CWnd::DragAcceptFiles(bool accept)
{
    ModifyStyleEx(accept ? 0 : WS_EX_ACCEPTFILES, accept ? WS_EX_ACCEPTFILES : 0);
}

void CWnd::Bind(HWND hwnd, WNDPROC previous)
{
    m_hWnd = hwnd;
    m_previousProc = previous;
    m_bound = true;
    ::SetPropA(hwnd, kObjectProperty, this);
}

void CWnd::EndBinding()
{
    if (m_hWnd)
        ::RemovePropA(m_hWnd, kObjectProperty);
    m_bound = false;
    m_previousProc = nullptr;
}

bool CWnd::SubclassWindow(HWND hwnd)
{
    if (!hwnd || m_bound || FromHandle(hwnd))
        return false;
    m_hWnd = hwnd;
    PreSubclassWindow();
    const auto previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::WindowProcedure)));
    if (!previous) {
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
    if (!m_bound)
        return nullptr;
    // Only put the old procedure back when nobody hooked in after us.
    if (m_previousProc &&
        reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC)) == &CWnd::WindowProcedure)
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previousProc));
    EndBinding();
    HWND hwnd = m_hWnd;
    m_hWnd = nullptr;
    return hwnd;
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
        wnd->UnsubclassWindow();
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
