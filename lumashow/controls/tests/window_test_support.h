// What the window tests share: OLE for the test program, waiting on a
// condition while messages flow, real mouse input, and the pixels a window
// shows.
#pragma once

#include "pump.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

// Waiting while messages flow. Plain dispatch: the list's keys reach it as
// they are, with no dialog navigation in between.
using test_support::PumpFor;
using test_support::PumpUntil;

// Runs the messages that are waiting now (and the paints they cause).
void PumpPending();

// Mouse input as the system receives it from the device.
void MouseMoveTo(POINT screen);
void MouseButton(DWORD downOrUpFlag);  // MOUSEEVENTF_LEFTDOWN, ...
void MouseClickAt(POINT screen, DWORD downFlag, DWORD upFlag, int clicks = 1);

// The client area of a window as it is shown, one 0x00BBGGRR value per pixel.
class CWindowPixels {
public:
    explicit CWindowPixels(HWND hwnd);
    // What `paint` draws into a blank off-screen picture of the given size.
    static CWindowPixels Drawn(int width, int height, const std::function<void(HDC)>& paint);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    COLORREF At(int x, int y) const;
    // How many pixels of `rect` (clipped to the picture) have `colour`.
    int Count(const RECT& rect, COLORREF colour) const;
    // How many pixels of `rect` differ from `colour`.
    int CountOther(const RECT& rect, COLORREF colour) const;
    // Rightmost column in `rect` with a pixel other than `colour`, or -1.
    int RightmostOther(const RECT& rect, COLORREF colour) const;
    // Writes the picture as a 32-bit BMP file (to look at a failure).
    bool Save(const char* path) const;

private:
    CWindowPixels() = default;
    // Copies into m_pixels what `source` shows at (0, 0) .. (m_width, m_height).
    void CopyFrom(HDC source);

    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint32_t> m_pixels;  // top row first, 0x00RRGGBB
};
