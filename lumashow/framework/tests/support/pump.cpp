#include "pump.h"

#include "framework/wnd.h"

#include <algorithm>
#include <chrono>

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// Polls at this interval when no message wakes the wait: conditions read
// state that other threads set without posting.
constexpr DWORD kPollMs = 10;

// Runs the messages waiting now; returns whether there were any.
bool DispatchWaiting(PumpDispatch dispatch)
{
    bool any = false;
    MSG msg;
    if (dispatch == PumpDispatch::Framework) {
        // PumpMessage takes the message PeekMessage saw; a WM_QUIT it takes
        // ends nothing here (the test decides when to stop).
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            PumpMessage(nullptr);
            any = true;
        }
        return any;
    }
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
        any = true;
    }
    return any;
}

DWORD MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<DWORD>(left) : 0;
}

}  // namespace

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs, PumpDispatch dispatch)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        DispatchWaiting(dispatch);
        if (done())
            return true;
        const DWORD left = MsLeft(deadline);
        if (left == 0)
            return done();
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min(kPollMs, left), QS_ALLINPUT);
    }
}

void PumpFor(DWORD ms, PumpDispatch dispatch)
{
    PumpUntil([] { return false; }, ms, dispatch);
}

void PumpUntilQuiet(DWORD quietMs, DWORD limitMs, PumpDispatch dispatch)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    auto lastMessage = Clock::now();
    while (Clock::now() < deadline) {
        const bool any = DispatchWaiting(dispatch);
        const auto now = Clock::now();
        if (any)
            lastMessage = now;
        else if (now - lastMessage >= std::chrono::milliseconds(quietMs))
            return;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min(kPollMs, MsLeft(deadline)), QS_ALLINPUT);
    }
}

}  // namespace test_support
