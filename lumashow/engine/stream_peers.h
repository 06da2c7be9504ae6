// What a CMovieStream and the presentation clock need from the objects that
// consume a movie: the sound player (CDirectSoundPlayer) and the video window
// (CVideoWnd) implement these. Portable.
#pragma once

// The sound player's operations used by seeks, fast forward and Resync.
// Called from the UI thread, the supervisor thread, or the sound player's
// own notification thread (Resync); callers hold the engine's stream lock.
class IStreamSoundControl {
public:
    // Stops the buffer, sets its position and the played-bytes clock to 0.
    virtual bool StopAndRewind() = 0;
    // Starts afresh at second: played bytes = second x bytes per second,
    // refills the whole buffer from the stream and plays. Returns the stream's
    // running flag from the pull.
    virtual int Restart(int second) = 0;
    // Silences (on) or restores the stored volume (off).
    virtual void SetMute(bool on) = 0;

protected:
    ~IStreamSoundControl() = default;
};

// The video window as the presentation clock sees it. Called on the sound
// player's notification thread.
class IFrameTarget {
public:
    // Catches the shown picture up with (second, frame); takes the stream lock
    // itself (see CatchUpVideo in movie_stream.h).
    virtual void ShowFrame(int second, int frame) = 0;
    // The "adjust" setting: run Resync after every clock tick.
    virtual bool IsAdjustOn() const = 0;

protected:
    ~IFrameTarget() = default;
};
