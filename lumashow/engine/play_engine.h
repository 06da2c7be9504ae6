// CPlayEngine: the player's controller. Keeps the play queue, runs one
// supervisor thread per Start that opens the queue's entries one after
// another, owns the current CMovieStream and the CDirectSoundPlayer, hands
// both to the video window, carries out seeks, pause, previous/next and fast
// forward, and reports to the main window by posted messages:
//   WM_PLAYER_STOPPED  (0, 0)  playback has stopped (end of Shutdown)
//   WM_PLAYER_PROGRESS (s, 0)  position s in seconds, even seconds only
//   WM_PLAYER_STATE    (0, 0)  busy: opening a file or a seek has started
//   WM_PLAYER_STATE    (1, 1)  a file has started playing (GetCurrentFile)
//   WM_PLAYER_STATE    (1, 0)  idle again
//   WM_PLAYER_SKIPPED  (0, 0)  entries with nothing to play were passed over
//                              (TakeSkippedFiles names them)
// It also drives the main window's seek bar directly (enable, range,
// TBM_SETPOS).
//
// Threads: every public operation comes from the UI thread; the supervisor
// thread runs OpenNext, OpenFile, BeginPlayback, OnSeekDone and its own exit.
// Locks: m_threadLock (starting and stopping the supervisor, handing it
// seeks) before m_streamLock (the current stream; lent to the sound player
// and the video window, which take it too). m_queueLock stands alone and
// guards the queue and its index; the supervisor copies the entry it opens
// under it.
#pragma once

#include "engine/movie_stream.h"
#include "engine/sound_player.h"
#include "engine/stream_lock_scope.h"
#include "engine/video_wnd.h"
#include "framework/handles.h"
#include "framework/recursive_lock.h"
#include "framework/worker_thread.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

constexpr UINT WM_PLAYER_STOPPED = WM_USER + 1;
constexpr UINT WM_PLAYER_STATE = WM_USER + 3;
constexpr UINT WM_PLAYER_SKIPPED = WM_USER + 9;

class CPlayEngine {
public:
    enum ForwardSpeed { kSpeed1X = 0, kSpeed2X = 1, kSpeed4X = 2, kSpeed8X = 3 };
    static constexpr int kSeekDeadZone = 4;  // seconds around the second the user hears and sees
    static constexpr DWORD kPauseBetweenMoviesMs = 1000;

    // The movie property dialog, shown modally; set by the main window. It
    // reads the current stream through WithStream whenever it needs it (the
    // stream may be replaced or gone while the dialog is open).
    using PropertyDialog = std::function<void(CPlayEngine&)>;

    CPlayEngine();
    ~CPlayEngine();
    CPlayEngine(const CPlayEngine&) = delete;
    CPlayEngine& operator=(const CPlayEngine&) = delete;

    // Only in the stopped state. 1; 0 (nothing done) when called while this
    // thread waits inside Start, Shutdown or the destructor, that is from a
    // message handled during that wait.
    int Start(HWND mainWindow, CVideoWnd* videoWindow, bool rewindQueue);
    void AddFile(const std::string& path);
    void ClearQueue();
    void RemoveFiles(const std::vector<std::string>& paths);
    bool PlayFile(const std::string& path);
    bool Next();
    bool Previous();
    // targetSecond within kSeekDeadZone of the second the user hears and
    // sees (or of the target of a seek still in progress) does nothing;
    // before it the file is reopened at the target, after it the decode
    // thread skips there.
    bool Seek(int targetSecond);
    // Resumes from the picture shown: after steps the sound follows it.
    void TogglePause();
    // While paused in normal play: one picture on (+1) or back (-1), within
    // what is decoded; the sound stays paused. False when nothing changed.
    bool StepPicture(int direction);
    void SetForwardSpeed(int index);
    void ShowProperties();
    std::string GetCurrentFile() const;
    // The entries passed over since the last call because they hold nothing
    // to play (a header and no chunks, or only junk), in queue order.
    std::vector<std::string> TakeSkippedFiles();
    void StopCurrent();
    bool Shutdown();
    void StopAll();

    void SetSeekSlider(HWND slider) { m_seekSlider = slider; }
    void SetPropertyDialog(PropertyDialog dialog) { m_propertyDialog = std::move(dialog); }

    // Queries (main window and tests).
    bool IsPaused() const { return m_paused.load(); }
    // The second the user hears and sees, or the target of a seek still in
    // progress: what Seek measures from.
    int GetPresentedSecond() const { return PresentedSecond(); }
    bool IsSupervisorRunning() const { return m_supervisorRunning.load(); }
    int GetQueueIndex() const;
    std::vector<std::string> GetQueue() const;
    // Runs f with the current stream (or null) under the stream lock.
    template <class F>
    auto WithStream(F f)
    {
        std::lock_guard<CStreamLock> guard(m_streamLock);
        return f(m_stream);
    }
    CDirectSoundPlayer& GetSoundPlayer() { return m_soundPlayer; }

private:
    void ResetState(bool rewind);
    unsigned SupervisorThread();
    int OpenNext();
    int OpenFile(const std::string& path);
    int BeginPlayback(const std::string& path);
    void OnSeekDone();
    void CloseStream();
    int PresentedSecond() const;
    void ShowError(int debugText, const std::string& path) const;
    bool WaitForQuit(DWORD timeoutMs);  // supervisor: the pause between movies, cut short by WM_QUIT
    void Post(UINT message, WPARAM wParam, LPARAM lParam) const;
    void SetOverlay(const std::string& text);
    static std::string SeekingText(int second);

    mutable std::mutex m_currentFileLock;
    std::string m_currentFile;
    std::vector<std::string> m_skippedFiles;  // guarded by m_currentFileLock
    CHandle m_endedEvent;  // for the engine's life: the notification thread may set it during a Shutdown
    CWorkerThread m_supervisor;
    std::atomic<bool> m_supervisorRunning{false};
    std::atomic<bool> m_closing{false};
    CStreamLock m_streamLock;
    CRecursiveLock m_threadLock;
    mutable CRecursiveLock m_queueLock;
    HWND m_mainWindow = nullptr;
    std::vector<std::string> m_queue;  // guarded by m_queueLock
    int m_queueIndex = 0;              // guarded by m_queueLock
    CVideoWnd* m_videoWindow = nullptr;
    CDirectSoundPlayer m_soundPlayer;
    CMovieStream* m_stream = nullptr;  // owned; guarded by m_streamLock
    int m_movieSeconds = 0;            // length of the movie opened last; supervisor thread only
    std::atomic<bool> m_paused{false};
    std::atomic<int> m_resumeSecond{0};
    HWND m_seekSlider = nullptr;
    PropertyDialog m_propertyDialog;

    // Set by StopCurrent and Shutdown, cleared when the supervisor begins to
    // open a file: cuts the skip and priming of a stream being built short.
    std::atomic<bool> m_cancelOpen{false};
    std::atomic<int> m_seekTarget{-1};  // a seek in progress, -1 when none
    // The thread inside Start, Shutdown or the destructor (0 when none):
    // those wait for the supervisor while answering sent messages, and a
    // Start from such a message is refused.
    std::atomic<DWORD> m_waitingThread{0};
};
