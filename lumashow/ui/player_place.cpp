// Where the player and its boxes appear. The main window opens where it was
// closed (its top-left corner kept in "playsetup.ini", section "setup", keys
// "windowleft" and "windowtop"), put back on the screen when that place has
// gone, and centred the first time. Boxes the player owns (message boxes, the
// property box, the add dialog) open over it, not at the screen's centre
// where the platform puts them.
#include "ui/player_dlg.h"

#include "engine/play_settings.h"
#include "framework/handles.h"

#include <cstdlib>
#include <cstring>

namespace {

const char kSection[] = "setup";
const char kLeftKey[] = "windowleft";
const char kTopKey[] = "windowtop";

struct HookTraits {
    static HHOOK Empty() { return nullptr; }
    static bool IsValid(HHOOK hook) { return hook != nullptr; }
    static void Release(HHOOK hook) { ::UnhookWindowsHookEx(hook); }
};

// The box hook of the UI thread: the player whose boxes it places, and the
// last box placed (a box is placed once, when it is first activated).
HWND g_boxOwner = nullptr;
HWND g_lastPlacedBox = nullptr;
CHandleOwner<HHOOK, HookTraits> g_boxHook;

bool ReadKeptInt(const std::string& path, const char* key, int* value)
{
    char text[32] = {};
    ::GetPrivateProfileStringA(kSection, key, "", text, sizeof text, path.c_str());
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (text[0] == '\0' || *end != '\0' || number < -100000 || number > 100000)
        return false;
    *value = static_cast<int>(number);
    return true;
}

ScreenArea WorkAreaNear(const POINT& point)
{
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (::GetMonitorInfoA(::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &monitor))
        return ScreenArea{monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right, monitor.rcWork.bottom};
    return ScreenArea{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

// Centres a new box over the player, kept whole on the player's work area.
LRESULT CALLBACK PlaceBoxes(int code, WPARAM wParam, LPARAM lParam)
{
    const HWND box = reinterpret_cast<HWND>(wParam);
    if (code == HCBT_ACTIVATE && box != g_lastPlacedBox && box != g_boxOwner && g_boxOwner &&
        ::GetWindow(box, GW_OWNER) == g_boxOwner && ::IsWindowVisible(g_boxOwner)) {
        char className[16] = {};
        ::GetClassNameA(box, className, sizeof className);
        if (std::strcmp(className, "#32770") == 0) {
            g_lastPlacedBox = box;
            RECT owner, own;
            ::GetWindowRect(g_boxOwner, &owner);
            ::GetWindowRect(box, &own);
            const int width = own.right - own.left, height = own.bottom - own.top;
            const POINT centre = {(owner.left + owner.right) / 2, (owner.top + owner.bottom) / 2};
            const ScreenArea place = PlaceMainWindow(true, centre.x - width / 2, centre.y - height / 2, width, height,
                                                     WorkAreaNear(centre));
            ::SetWindowPos(box, nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    return ::CallNextHookEx(g_boxHook.Get(), code, wParam, lParam);
}

}  // namespace

void CPlayerDlg::RestorePlacement()
{
    const std::string path = CPlaySettings::SettingsPath(m_programFolder);
    int left = 0, top = 0;
    const bool kept = ReadKeptInt(path, kLeftKey, &left) && ReadKeptInt(path, kTopKey, &top);
    const RECT window = GetWindowRect();
    const int width = window.right - window.left, height = window.bottom - window.top;
    const POINT nearPoint = kept ? POINT{left + width / 2, top + height / 2} : POINT{0, 0};
    const ScreenArea place = PlaceMainWindow(kept, left, top, width, height, WorkAreaNear(nearPoint));
    SetWindowPos(nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    g_boxOwner = m_hWnd;
    g_lastPlacedBox = nullptr;
    g_boxHook.Attach(::SetWindowsHookExA(WH_CBT, PlaceBoxes, nullptr, ::GetCurrentThreadId()));
}

void CPlayerDlg::SavePlacement()
{
    g_boxHook.Reset();
    g_boxOwner = nullptr;
    // The place before full screen or minimizing, not the one they made.
    m_video.LeaveFullScreen();
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    RECT window = GetWindowRect();
    if (IsIconic() && ::GetWindowPlacement(m_hWnd, &placement))
        window = placement.rcNormalPosition;
    const std::string path = CPlaySettings::SettingsPath(m_programFolder);
    ::WritePrivateProfileStringA(kSection, kLeftKey, std::to_string(window.left).c_str(), path.c_str());
    ::WritePrivateProfileStringA(kSection, kTopKey, std::to_string(window.top).c_str(), path.c_str());
}
