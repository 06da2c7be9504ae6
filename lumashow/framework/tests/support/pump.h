#pragma once

// Message pumping with a deadline for the Windows test programs: a test posts
// input or starts work, then runs its thread's messages until what a user
// would see has happened (a state, a message, a pixel), with a generous
// deadline so that it holds on a busy machine.

#include <windows.h>

#include <functional>

namespace test_support {

// How the pump hands on each message it takes from the queue.
enum class PumpDispatch {
    // TranslateMessage and DispatchMessage only: keys reach the focused
    // control as they are, with no dialog navigation in between.
    Plain,
    // The framework's own pump (PumpMessage, framework/wnd.h): the message is
    // set as CurrentMessage() and offered to the pre-translation walk first,
    // so dialog keys (Tab, Return, Escape) behave as in the running player.
    Framework,
};

// Runs this thread's messages until done() holds or timeoutMs passed;
// returns done()'s last value.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000,
               PumpDispatch dispatch = PumpDispatch::Plain);

// Runs this thread's messages for ms, whatever arrives.
void PumpFor(DWORD ms, PumpDispatch dispatch = PumpDispatch::Plain);

// Runs this thread's messages until none has arrived for quietMs, or limitMs
// passed.
void PumpUntilQuiet(DWORD quietMs = 100, DWORD limitMs = 2000,
                    PumpDispatch dispatch = PumpDispatch::Plain);

}  // namespace test_support
