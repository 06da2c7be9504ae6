// The desktop the way a user meets it, for window tests under Wine: real
// mouse and key input through xdotool on the X display the program runs on
// (Wine runs the Linux program for us and waits for it), and screenshots of
// that display.
//
// Every wait is bounded and waits on a condition while the thread's messages
// are pumped (with PreTranslateMessage, as the framework's loops do), so
// tooltips, hover tracking and painting all run as in the program.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace desktop {

// A piece of the screen, pixels as 0x00BBGGRR.
struct Shot {
    RECT area{};  // screen coordinates
    std::vector<COLORREF> pixels;

    bool Empty() const { return pixels.empty(); }
    int Width() const { return area.right - area.left; }
    int Height() const { return area.bottom - area.top; }
    // Pixel at screen point (x, y); CLR_INVALID outside the shot.
    COLORREF At(int x, int y) const;
    // Pixel at (x, y) relative to the shot's top-left corner.
    COLORREF Local(int x, int y) const { return At(area.left + x, area.top + y); }
    // How many pixels of `rect` (screen coordinates) satisfy `test`.
    int Count(const RECT& rect, const std::function<bool(COLORREF)>& test) const;
};

// Runs a Linux program (absolute path, words separated by single blanks, no
// quoting) and waits for it; true when it ended with status 0.
bool RunUnix(const std::string& commandLine);

// Real input.
bool MoveMouse(POINT screen);
bool Click(POINT screen, int count = 1);
bool ButtonDown(POINT screen);
bool ButtonUp();
// An X key name ("Right", "End", "Return", "Tab", "space").
bool Key(const std::string& keys);

// A screenshot of `screenRect`; empty when the capture failed.
Shot Capture(const RECT& screenRect);
// Captures (pumping messages in between) until `ready` accepts the shot or
// timeoutMs passes; returns the last shot.
Shot CaptureWhen(const RECT& screenRect, const std::function<bool(const Shot&)>& ready, DWORD timeoutMs = 3000);

// Pumps the thread's messages until `done` holds or timeoutMs passes; the
// result of `done` at the end. Each message goes through the framework's
// pre-translation first, as in the player, so dialog keys work.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 3000);
// Pumps for a fixed short time (for "nothing more happens" checks).
void PumpFor(DWORD ms);

// Screen rectangle of a window's client area.
RECT ClientOnScreen(HWND hwnd);
POINT CentreOf(const RECT& rect);

// Colour helpers for pixel checks.
bool Near(COLORREF a, COLORREF b, int tolerance = 0);

}  // namespace desktop
