#include "engine/presentation_clock.h"

void CPresentationClock::Reset()
{
    m_jumpCounter = 0;
    m_lastK = 0;
    m_lastReported = -1;
}

ClockReading CPresentationClock::Evaluate(uint32_t playedBytes, uint32_t bytesPerSecond, uint32_t framesPerSecond,
                                          int32_t speedIndex, int32_t direction)
{
    ClockReading reading;
    if (bytesPerSecond == 0 || framesPerSecond == 0)
        return reading;
    const uint32_t second = playedBytes / bytesPerSecond;
    const uint64_t remainder = playedBytes % bytesPerSecond;
    uint32_t position = second;
    uint32_t frame;
    if (direction == 0) {
        frame = static_cast<uint32_t>((framesPerSecond * remainder) / bytesPerSecond);
    } else {
        if (speedIndex < 0)
            speedIndex = 0;
        if (speedIndex > 3)
            speedIndex = 3;
        const uint64_t multiplier = 1u << speedIndex;  // 1, 2, 4, 8
        const uint32_t scaled = static_cast<uint32_t>((multiplier * remainder * framesPerSecond) / bytesPerSecond);
        // k counts the whole seconds of movie the scaled remainder has passed
        // within this second of sound. Each rise of k is one second that fast
        // forward adds on top of the sound's own; its fall back at the start
        // of the next second of sound is not, as the sound's second already
        // counts it (counting it too would run 2X at 3X, 4X at 5X, 8X at 9X).
        // With at least 40 ticks a second and at most 8X, k rises by one at a
        // time.
        const uint32_t k = scaled / framesPerSecond;
        if (k != m_lastK) {
            if (k > m_lastK)
                m_jumpCounter += 1;
            m_lastK = k;
        }
        position = second + m_jumpCounter;
        frame = scaled % framesPerSecond;
    }
    reading.valid = true;
    reading.second = static_cast<int32_t>(position);
    reading.frame = static_cast<int32_t>(frame);
    reading.postProgress = (position % 2) == 0 && position != m_lastReported;
    if (reading.postProgress)
        m_lastReported = position;
    return reading;
}
