// What the skinned-frame tests need around a real window: their own Wine
// virtual desktop (so that Wine draws every frame itself, as Windows does,
// instead of leaving frames to an X window manager), real mouse input sent
// from a second thread while the window's thread pumps (moving, sizing and
// menus run modal loops), bounded waits on conditions, and screenshots read
// back pixel by pixel.
#pragma once

#include "pump.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Runs the whole test program again in a process of its own on a Wine virtual
// desktop of 1024 x 768 and returns its exit code, or -1 when we already run
// there (the caller then runs the tests). Under Windows the relaunch is
// harmless: the settings it writes are Wine's.
int RelaunchOnOwnDesktop();

// Waiting while messages flow (plain dispatch).
using test_support::PumpUntil;
using test_support::PumpUntilQuiet;

// Real mouse input (SendInput), usable from any thread. Screen pixels.
void MouseMoveTo(int x, int y);
void MouseDown(bool right = false);
void MouseUp(bool right = false);
// Presses and releases a key.
void KeyPress(WORD virtualKey);
// A short pause between steps of an input script (input thread only).
void InputPause(int ms = 40);
// Waits (input thread) until the given thread's GUI state has one of the
// GUI_* flags (GUI_INMOVESIZE, GUI_POPUPMENUMODE, ...); false on timeout.
bool WaitForGuiState(DWORD threadId, DWORD flags, int timeoutMs = 3000);

// Runs script on a thread of its own while this thread pumps messages, then
// pumps until the queue is quiet. False when the script did not end within
// timeoutMs.
bool RunInputScript(const std::function<void()>& script, int timeoutMs = 10000);

// A copy of a screen rectangle (cut to the screen); pixels are read in
// screen coordinates.
class CScreenShot {
public:
    explicit CScreenShot(const RECT& area);
    ~CScreenShot();
    CScreenShot(const CScreenShot&) = delete;
    CScreenShot& operator=(const CScreenShot&) = delete;

    // 0x00BBGGRR; CLR_INVALID outside the area.
    COLORREF Pixel(int screenX, int screenY) const;
    // Writes a 24-bit BMP when the environment variable CLIPDECK_FRAME_SHOTS
    // names a folder (for looking at the frame by eye); name without ".bmp".
    void SaveForViewing(const std::string& name) const;

private:
    RECT m_area;
    int m_width;
    int m_height;
    std::vector<DWORD> m_pixels;  // top-down 0x00RRGGBB
};

// The screen rectangle of a window.
RECT WindowRect(HWND hwnd);
