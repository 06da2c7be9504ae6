// blank_window.exe X Y WIDTH HEIGHT RED GREEN BLUE [HOLD_MS]
// The smallest windowed program of ours: one borderless window of one flat
// colour at the given place, closed by itself a moment (or HOLD_MS) after its
// first paint. The benchmark also keeps one off screen for its whole run, so
// that the Wine desktop every program starts in stays up between launches.
// The time from its start to its colour on the screen is what Wine needs to
// start any program of ours and show a window, measured the same way as the
// player's start.
#include "popup_window.h"

#include <cstdlib>

namespace {

constexpr UINT_PTR kCloseTimer = 1;
UINT g_closeAfterMs = 1500;

LRESULT CALLBACK BlankProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        ::BeginPaint(hwnd, &paint);
        ::EndPaint(hwnd, &paint);
        ::SetTimer(hwnd, kCloseTimer, g_closeAfterMs, nullptr);
        return 0;
    }
    case WM_TIMER:
        ::DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    int values[7];
    if (!ArgumentNumbers(values, 7))
        return 2;
    if (__argc > 8)
        g_closeAfterMs = static_cast<UINT>(std::strtoul(__argv[8], nullptr, 10));
    HBRUSH background = ::CreateSolidBrush(RGB(values[4], values[5], values[6]));
    if (!CreatePopupWindow(instance, "ClipdeckBlank", BlankProc, background, values))
        return 4;
    RunMessageLoop();
    ::DeleteObject(background);
    return 0;
}
