// A timing trace of the playback threads for finding what holds up the sound:
// named events with a microsecond time stamp and the thread's name, kept in
// memory and appended to the file that the environment variable
// CLIPDECK_TRACE names. Without that variable every call is one test of a
// flag. Portable.
//
// Line format: "<microseconds> <thread> <event> <a> <b> <c>"; a line
// "# clock <microseconds> <unix microseconds>" before every batch ties the
// stamps that follow it to wall time.
// Events of the sound path (durations in microseconds):
//   notify        a refill: play cursor, bytes refilled, bytes the audio ring
//                 gave (fewer: the rest was written as silence)
//   notify.took   a refill and its clock tick that took 20 ms or more
//   slock.wait, slock.hold   the engine's stream lock waited for (2 ms or
//                 more) or held (5 ms or more)
//   sound.play (second, resuming), sound.pause, sound.rewind, resync (lead
//                 in ms, decode position), video.paint (20 ms or more),
//                 fullscreen.enter, fullscreen.leave
//   stop          the engine's StopAll (duration, seek target in progress or -1)
//   stream.open   a movie opened and primed on the supervisor (duration,
//                 start second: above 0 for a reopen at a seek's target)
// Events of the start (no values): start.init, start.ole, start.texts,
//   start.association (the application's set-up), start.dialog, start.play,
//   start.skin, start.ready (the main window's), skin.frame, skin.layout,
//   skin.buttons, skin.slider, skin.fitted (within the skin's set-up),
//   start.stream, start.sound (the first movie's stream built, its sound
//   started); the first "show" and "painted" follow.
#pragma once

#include <chrono>
#include <cstdint>

namespace trace {

bool Enabled();
// Names the calling thread in later events ("ui", "notify", "decode", ...).
void NameThread(const char* name);
int64_t NowUs();
void Event(const char* what, int64_t a = 0, int64_t b = 0, int64_t c = 0);
// Writes what is kept to the file (also done every few thousand events and
// at exit).
void Flush();

// Records `what` with its duration in microseconds as a, when it ends, if
// it took at least minimumUs.
class Span {
public:
    explicit Span(const char* what, int64_t minimumUs = 0, int64_t b = 0, int64_t c = 0)
        : m_what(what), m_minimumUs(minimumUs), m_b(b), m_c(c), m_start(Enabled() ? NowUs() : -1)
    {
    }
    ~Span()
    {
        if (m_start < 0)
            return;
        const int64_t took = NowUs() - m_start;
        if (took >= m_minimumUs)
            Event(m_what, took, m_b, m_c);
    }
    void SetB(int64_t b) { m_b = b; }
    void SetC(int64_t c) { m_c = c; }
    Span(const Span&) = delete;
    Span& operator=(const Span&) = delete;

private:
    const char* m_what;
    int64_t m_minimumUs, m_b, m_c;
    int64_t m_start;
};

}  // namespace trace
