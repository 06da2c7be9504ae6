// The decision half of the "adjust" resynchronisation: given how far the
// pictures in the video ring lead the sound in the audio ring (in seconds),
// decide whether the stream must drop its surplus and restart the sound.
// Portable; owned by a CMovieStream and used under its consumer and decode
// locks.
#pragma once

#include <cstdint>

class CResyncGate {
public:
    // lead: video seconds held - audio seconds held. nowMs: a millisecond tick
    // count (wraps at 2^32). pictureSeconds: how long one picture stays up
    // (1 / frames per second). During the first second of play the gate learns
    // the smallest lead the movie normally shows and lowers its threshold to
    // it. Returns true when the lead is outside [threshold - pictureSeconds, 1.0].
    //
    // The picture ring loses a whole picture the moment the clock reaches it
    // while the sound drains byte by byte, so in steady play the lead swings
    // through one picture's time: [1 - 1/F, 1). At 25 pictures a second that
    // is 40 ms and never matters; at 1 or 2 a second it reaches below any
    // threshold, and acting there restarts the sound a second or two ahead
    // on every tick (the movie races).
    bool NeedsResync(float lead, uint32_t nowMs, float pictureSeconds);

    bool IsCalibrating() const { return m_calibrating; }
    float GetThreshold() const { return m_threshold; }
    float GetMinimumLead() const { return m_minimumLead; }

private:
    bool m_calibrating = true;
    float m_minimumLead = 100.0f;
    uint32_t m_calibrationStartMs = 0;  // 0 = not started yet
    float m_threshold = 0.5f;
};
