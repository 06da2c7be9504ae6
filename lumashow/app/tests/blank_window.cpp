// blank_window.exe X Y WIDTH HEIGHT RED GREEN BLUE [HOLD_MS]
// The smallest windowed program of ours: one borderless window of one flat
// colour at the given place, closed by itself a moment (or HOLD_MS) after its
// first paint. The benchmark also keeps one off screen for its whole run, so
// that the Wine desktop every program starts in stays up between launches.
// The time from its start to its colour on the screen is what Wine needs to
// start any program of ours and show a window, measured the same way as the
// player's start.
#include <windows.h>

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
    if (__argc < 8)
        return 2;
    int values[7];
    for (int i = 0; i < 7; ++i)
        values[i] = std::atoi(__argv[i + 1]);
    if (__argc > 8)
        g_closeAfterMs = static_cast<UINT>(std::strtoul(__argv[8], nullptr, 10));
    HBRUSH background = ::CreateSolidBrush(RGB(values[4], values[5], values[6]));
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = BlankProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = "ClipdeckBlank";
    if (!::RegisterClassA(&windowClass))
        return 3;
    HWND window = ::CreateWindowExA(WS_EX_TOPMOST, "ClipdeckBlank", "", WS_POPUP | WS_VISIBLE, values[0], values[1],
                                    values[2], values[3], nullptr, nullptr, instance, nullptr);
    if (!window)
        return 4;
    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    ::DeleteObject(background);
    return 0;
}
