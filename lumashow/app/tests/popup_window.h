// The one window of the small measuring programs (blank_window.exe,
// tone_window.exe): borderless, topmost, at a place given on the command
// line, with a class of its own.
#pragma once

#include <windows.h>

#include <cstdlib>

// The first `count` arguments after the program's name as numbers; false
// when there are fewer.
inline bool ArgumentNumbers(int* values, int count)
{
    if (__argc < count + 1)
        return false;
    for (int i = 0; i < count; ++i)
        values[i] = std::atoi(__argv[i + 1]);
    return true;
}

// place: x, y, width, height. Null when the class or the window could not be made.
inline HWND CreatePopupWindow(HINSTANCE instance, const char* className, WNDPROC procedure, HBRUSH background,
                              const int* place)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = className;
    if (!::RegisterClassA(&windowClass))
        return nullptr;
    return ::CreateWindowExA(WS_EX_TOPMOST, className, "", WS_POPUP | WS_VISIBLE, place[0], place[1], place[2],
                             place[3], nullptr, nullptr, instance, nullptr);
}

// Until WM_QUIT.
inline void RunMessageLoop()
{
    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}
