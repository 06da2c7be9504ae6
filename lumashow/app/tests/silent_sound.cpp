// silent_sound.exe SECONDS [RATE CHANNELS NOTIFICATIONS PRIMARY]
// The smallest sound program of ours: plays silence through DirectSound for
// SECONDS the way the player plays a movie's sound (a one-second looping
// buffer of 16-bit sound, by default 22050 Hz mono with 25 position
// notifications, the played part refilled at each). The processor time it
// takes is what Wine's own sound path costs any program, which the player's
// figure is set against. The optional arguments change the buffer's rate,
// channels and notifications per second, and PRIMARY 1 sets the primary
// buffer to 44100 Hz stereo first, as the player does: the benchmark runs
// the variants to show what each costs under Wine.
#include "sound_loop.h"

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const DWORD seconds = argc > 1 ? static_cast<DWORD>(std::atoi(argv[1])) : 10;
    const DWORD rate = argc > 2 ? static_cast<DWORD>(std::atoi(argv[2])) : 22050;
    const WORD channels = static_cast<WORD>(argc > 3 ? std::atoi(argv[3]) : 1);
    const int notifications = argc > 4 ? std::atoi(argv[4]) : 25;
    const bool setPrimary = argc > 5 && std::atoi(argv[5]) != 0;
    if (rate < 1000 || channels < 1 || channels > 2 || notifications < 1 || notifications > 200)
        return 2;
    CSoundLoop loop;
    const auto silence = [](void* destination, DWORD bytes) { std::memset(destination, 0, bytes); };
    if (!loop.Open(rate, channels, notifications, setPrimary, nullptr, DSBCAPS_GLOBALFOCUS) ||
        !loop.Fill(0, 0, silence) || !loop.Play())
        return 1;
    DWORD filled = 0;
    const DWORD end = GetTickCount() + seconds * 1000;
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        DWORD played = filled;
        if (loop.WaitCursor(1000, &played) && played != filled && loop.Fill(filled, played, silence))
            filled = played;
    }
    return 0;
}
