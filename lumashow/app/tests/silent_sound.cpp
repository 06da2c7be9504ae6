// silent_sound.exe SECONDS [RATE CHANNELS NOTIFICATIONS PRIMARY [LOG]]
// The smallest sound program of ours: plays silence through DirectSound for
// SECONDS the way the player plays a movie's sound (a one-second looping
// buffer of 16-bit sound, by default 22050 Hz mono with 25 position
// notifications, the played part refilled at each). The processor time it
// takes is what Wine's own sound path costs any program, which the player's
// figure is set against. The optional arguments change the buffer's rate,
// channels and notifications per second, and PRIMARY 1 sets the primary
// buffer to 44100 Hz stereo first, as the player does: the benchmark runs
// the variants to show what each costs under Wine. LOG names a file that
// gets every refill in the player's trace format ("<us> notify notify
// <play cursor> <bytes refilled> <bytes refilled>" after a "# clock" line
// tying the stamps to wall time), written at the end: the benchmark sets
// its gaps beside the player's, this loop doing no work of its own.
#include "sound_loop.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int64_t Microseconds(std::chrono::nanoseconds since)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(since).count();
}

struct Refill {
    int64_t at;
    DWORD cursor, bytes;
};

void WriteLog(const char* path, const std::vector<Refill>& refills)
{
    FILE* file = std::fopen(path, "w");
    if (!file)
        return;
    std::fprintf(file, "# clock %lld %lld\n",
                 static_cast<long long>(Microseconds(std::chrono::steady_clock::now().time_since_epoch())),
                 static_cast<long long>(Microseconds(std::chrono::system_clock::now().time_since_epoch())));
    for (const Refill& refill : refills)
        std::fprintf(file, "%lld notify notify %lu %lu %lu\n", static_cast<long long>(refill.at),
                     static_cast<unsigned long>(refill.cursor), static_cast<unsigned long>(refill.bytes),
                     static_cast<unsigned long>(refill.bytes));
    std::fclose(file);
}

}  // namespace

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
    const char* logPath = argc > 6 ? argv[6] : nullptr;
    std::vector<Refill> refills;
    if (logPath)
        refills.reserve(static_cast<size_t>(seconds) * static_cast<size_t>(notifications) * 2 + 16);
    DWORD filled = 0;
    const DWORD end = GetTickCount() + seconds * 1000;
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        DWORD played = filled;
        if (loop.WaitCursor(1000, &played) && played != filled && loop.Fill(filled, played, silence)) {
            if (logPath && refills.size() < refills.capacity()) {
                const DWORD bytes = played > filled ? played - filled : loop.BufferBytes() - filled + played;
                refills.push_back({Microseconds(std::chrono::steady_clock::now().time_since_epoch()), played, bytes});
            }
            filled = played;
        }
    }
    if (logPath)
        WriteLog(logPath, refills);
    return 0;
}
