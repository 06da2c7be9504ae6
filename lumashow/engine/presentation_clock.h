// The presentation clock: turns the number of sound bytes handed to the sound
// card into the second and picture to show. Portable arithmetic; the sound
// player's notification thread evaluates it after every refill and owns the
// object (one per sound player).
#pragma once

#include <cstdint>

struct ClockReading {
    bool valid = false;         // false when the formats give no rate to divide by
    int32_t second = 0;         // position in whole seconds of movie
    int32_t frame = 0;          // picture index within that second
    bool postProgress = false;  // an even position reached: report it to the main window
};

class CPresentationClock {
public:
    // Fresh start, stop and rewind of the sound player clear the fast-forward
    // state and the last position reported.
    void Reset();

    // playedBytes: start second x bytes per second + every byte refilled since
    // the last fresh start (unsigned 32-bit, as the sound player counts it).
    // speedIndex 0..3 = 1X, 2X, 4X, 8X (clamped); direction 0 = normal play,
    // 1 = fast forward.
    ClockReading Evaluate(uint32_t playedBytes, uint32_t bytesPerSecond, uint32_t framesPerSecond, int32_t speedIndex,
                          int32_t direction);

    uint32_t GetJumpCounter() const { return m_jumpCounter; }
    uint32_t GetLastK() const { return m_lastK; }

private:
    // Notification thread only.
    uint32_t m_jumpCounter = 0;  // whole seconds skipped by fast forward so far
    uint32_t m_lastK = 0;        // last whole-second step of the scaled remainder
    // An even position is reported once, on the first tick that reaches it:
    // the forty ticks a second of that second would post the same position
    // twenty times a second to a window that can only show it once.
    int64_t m_lastReported = -1;
};
