// Bounded polling for the stream tests: true once condition holds, false
// when timeoutMs passes first.
#pragma once

#include <windows.h>

#include <functional>

// What "at once" means to a test: a call that should return within a
// fraction of a second (a request, a stop, a close during a long skip) must
// come back within this. Ten times the goal and more, so that a busy machine
// does not fail it, while a call that waits for the work it should cut short
// (tens of seconds in these tests) still does. The goals themselves are
// measured by scripts/bench-player.
constexpr DWORD kAtOnceMs = 2000;

inline bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(2);
    }
    return true;
}
