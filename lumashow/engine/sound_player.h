// CDirectSoundPlayer: plays the current movie's decoded sound through
// DirectSound and is the player's clock. One looping secondary buffer of one
// second, split into N = max(frames per second, 40) chunks with a position
// notification at the end of each; a notification thread refills what the
// play cursor has passed from the stream's audio ring, counts the bytes
// handed over and runs the presentation clock after every refill. Every
// DirectSound failure is written to "DirectSoundPlayer.txt" and makes the
// operation fail; nothing is shown to the user.
//
// Threads: Start, Stop, Pause, Resume and SetMute come from the UI or the
// supervisor thread; StopAndRewind and Restart also from the notification
// thread itself (Resync) and from the stream's fast-forward switch.
// Locks, outermost first: the engine's stream lock (taken around every use of
// the stream reference, and first by every operation that pulls sound),
// m_bufferLock (the DirectSound objects, fill cursor and clock counters).
// m_teardownLock serialises Stop; it is never held by the notification
// thread, so Stop can wait for that thread while holding it.
#pragma once

#include "engine/error_log.h"
#include "engine/picture_steps.h"
#include "engine/movie_stream.h"
#include "engine/presentation_clock.h"
#include "engine/stream_peers.h"
#include "engine/stream_lock_scope.h"
#include "framework/handles.h"
#include "framework/recursive_lock.h"
#include "framework/worker_thread.h"

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class CDirectSoundPlayer : public IStreamSoundControl {
public:
    static constexpr int kMinNotifications = 40;
    static constexpr LONG kSilentVolume = -10000;  // DSBVOLUME_MIN, hundredths of a dB

    CDirectSoundPlayer();  // log file "DirectSoundPlayer.txt"
    ~CDirectSoundPlayer();
    CDirectSoundPlayer(const CDirectSoundPlayer&) = delete;
    CDirectSoundPlayer& operator=(const CDirectSoundPlayer&) = delete;

    // Per movie: shows the first picture, builds the device and the buffer
    // for the stream's sound format, starts the notification thread and
    // plays from the stream's base second, sound on. endedEvent is set
    // whenever the notification thread ends. When DirectSound fails (logged)
    // the movie plays without sound, its clock driven by the system clock
    // through a silent buffer (IsSystemClock). False only without a stream or
    // when the thread cannot start.
    // Readies the platform's sound path (its libraries and the link to the
    // sound server) on a thread of its own while the caller goes on, so that
    // the device the next Start creates is there sooner. Start waits for it.
    void PrepareDevice();
    bool Start(CMovieStream* stream, HANDLE endedEvent, HWND mainWindow, bool globalFocus, CStreamLock* streamLock,
               IFrameTarget* video);
    // Ends the notification thread (which sets the ended event) and releases
    // the buffer and the device. Nothing unless running.
    void Stop();
    // Fresh start at startSecond, or a resume after Pause. Returns the
    // stream's running flag from the first pull (1 on a resume), 0 on failure.
    int PlayBuffer(int startSecond);
    int Restart(int second) override;
    void Pause();
    void Resume();
    // Resumes a paused movie at picture (second, frame) of it rather than
    // where the sound stopped: the pictures were stepped meanwhile. The
    // sound comes from what was handed to the buffer (kept for some seconds)
    // and the ring, skipping what lies before the picture; sound older than
    // what is kept plays as silence. Returns as PlayBuffer.
    int ResumeAt(int second, int frame);
    bool StopAndRewind() override;
    void SetMute(bool on) override;
    // The stored volume (attenuation in hundredths of a decibel, 0 = full):
    // applied at once unless muted, and by every later start, resume and
    // unmute. Kept across movies.
    void SetVolume(LONG volume);
    LONG GetVolume();
    // Refills the whole buffer from the stream when it was lost; true when
    // nothing was lost.
    bool RestoreBuffer();

    // The engine clears the reference (under the stream lock) before it
    // deletes a stream.
    void SetStream(CMovieStream* stream);

    // Queries (for the engine and tests).
    bool IsRunning() const { return m_running.load(); }
    bool IsPaused() const { return m_paused.load(); }
    bool IsMuted() const { return m_muted.load(); }
    bool IsSystemClock() const { return m_systemClock.load(); }
    // The second the clock named last (the start second right after a fresh
    // start): what the user hears and sees.
    int GetClockSecond() const { return m_clockSecond.load(); }
    // The volume the buffer plays at now (kSilentVolume when muted).
    LONG GetAppliedVolume();
    // Copies what the sound buffer holds now; false without a buffer.
    bool CopyBuffer(std::vector<uint8_t>& bytes);
    uint32_t GetPlayedBytes() const { return m_playedBytes.load(); }
    int GetNotificationCount() const { return m_notificationCount; }
    DWORD GetBufferBytes() const { return m_bufferBytes; }
    DWORD GetChunkBytes() const { return m_chunkBytes; }
    const CErrorLog& GetLog() const { return m_log; }

    // The refill region arithmetic of one notification: the bytes from the
    // fill cursor up to the play cursor, wrapping at the end of the buffer.
    static DWORD RefillBytes(DWORD fillCursor, DWORD playCursor, DWORD bufferBytes);
    // Notifications per second of buffer for a picture rate: at least
    // kMinNotifications, and at least one per picture.
    static int NotificationsFor(int framesPerSecond);
    // Bytes refilled per notification for a sound format and picture rate,
    // whole sample blocks. 0 when the sound rate is below the notification
    // rate (a header may claim 1 Hz): such a buffer has no room for a single
    // chunk and its clock could never move, so it cannot be played.
    static DWORD ChunkBytesFor(const WAVEFORMATEX& format, int framesPerSecond);

private:
    struct Pull {
        int32_t got = 0;
        int running = 0;
    };
    // Caller holds the stream lock (when there is one).
    Pull PullSound(void* destination, DWORD bytes);
    void FillSilence(void* destination, DWORD bytes) const;
    // Caller holds m_bufferLock: drops sound not yet handed to the buffer
    // (carried, then the ring's).
    void DropSound(uint32_t bytes);
    size_t HeardSoundBytes() const;
    bool FillWholeBuffer(const char* lockFailed, const char* unlockFailed, int* running);
    void RestoreLostBuffer();  // restore until no longer DSERR_BUFFERLOST
    void ReleaseObjects();
    bool CreateDirectSoundBuffer(bool globalFocus);  // caller holds m_bufferLock
    unsigned NotificationThread();
    int OnNotify();
    void ApplyVolume();

    CStreamLock* m_streamLock = nullptr;
    WAVEFORMATEX m_waveFormat = {};
    CMovieStream* m_stream = nullptr;  // guarded by *m_streamLock
    IFrameTarget* m_video = nullptr;
    HANDLE m_endedEvent = nullptr;
    std::mutex m_teardownLock;  // held through Start and Stop: they never meet half way
    HWND m_mainWindow = nullptr;
    int m_notificationCount = kMinNotifications;

    // The buffer lock. Taken before the stream's consumer lock when sound is
    // pulled, and after it when the stream mutes or restarts the sound: every
    // such path holds the engine's stream lock first (asserted), which keeps
    // the two orders from meeting.
    CRecursiveLock m_bufferLock;
    CComPtr<IDirectSound> m_pDirectSound;
    CComPtr<IDirectSoundBuffer> m_pDSBuffer;
    DWORD m_bufferBytes = 0;
    DWORD m_chunkBytes = 0;
    LONG m_volume = 0;  // hundredths of a decibel; guarded by m_bufferLock
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_muted{false};
    std::atomic<bool> m_systemClock{false};  // no sound device: a CSilentSoundBuffer plays
    std::atomic<int> m_clockSecond{0};

    CWorkerThread m_thread;
    CWorkerThread m_prepareThread;  // PrepareDevice; only Start, PrepareDevice and the destructor touch it
    CHandle m_notifyEvent;
    std::atomic<bool> m_running{false};
    DWORD m_fillCursor = 0;                  // guarded by m_bufferLock
    std::vector<uint8_t> m_carrySound;       // refilled before the ring's sound; guarded by m_bufferLock
    CSoundHistory m_heardSound;              // what was handed to the buffer; guarded by m_bufferLock
    std::atomic<uint32_t> m_playedBytes{0};  // written under m_bufferLock
    CPresentationClock m_clock;              // jump counter and last k; reset under m_bufferLock

    CErrorLog m_log;
};
