/*
 * Runs one clock tick in two locked steps with an unlocked middle. The stream's formats, speed and
 * direction are read under the lock, the message and the picture go out without it, and the lock
 * is taken again for Resync.
 */
#include "engine/clock_tick.h"

ClockReading RunPresentationTick(CPresentationClock& clock, uint32_t playedBytes, CStreamLock& streamLock,
                                 CMovieStream* const& stream, HWND mainWindow, IFrameTarget* video,
                                 IStreamSoundControl& sound)
{
    ClockReading reading;
    {
        std::lock_guard<CStreamLock> guard(streamLock);
        if (!stream)
            return reading;
        reading = clock.Evaluate(playedBytes, stream->GetAudioFormat().nAvgBytesPerSec,
                                 static_cast<uint32_t>(stream->GetFramesPerSecond()), stream->GetSpeedIndex(),
                                 stream->GetDirection());
    }
    if (!reading.valid)
        return reading;
    if (reading.postProgress && mainWindow)
        PostMessageA(mainWindow, WM_PLAYER_PROGRESS, static_cast<WPARAM>(reading.second), 0);
    if (video)
        video->ShowFrame(reading.second, reading.frame);

    // The stream reference may have changed while the lock was free, so it is tested again.
    std::lock_guard<CStreamLock> guard(streamLock);
    if (stream && video && video->IsAdjustOn())
        stream->Resync(sound);
    return reading;
}
