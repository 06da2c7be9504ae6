#include "engine/play_engine.h"

#include "engine/clock_tick.h"
#include "engine/trace_log.h"
#include "framework/worker_thread.h"

#include "framework/win_app.h"
#include "lang/language_table.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kTextCannotOpenFile = 1;  // DebugInfo01 "Can not open file %s!"
constexpr int kTextErrorCaption = 0;    // TitleInfo00 "Error"

// Waits for a thread to end while answering messages sent to this thread's
// windows: the supervisor sends to the main window's seek bar, which this
// (UI) thread owns.
void WaitPumpingSentMessages(HANDLE thread)
{
    if (!thread)
        return;
    for (;;) {
        const DWORD woke = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE);
        if (woke != WAIT_OBJECT_0 + 1)
            return;
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

// The language table's text with its first "%s" replaced by value. The text
// comes from a language file, so it is never used as a printf format.
std::string Substitute(const std::string& text, const std::string& value)
{
    const size_t at = text.find("%s");
    if (at == std::string::npos)
        return text;
    return text.substr(0, at) + value + text.substr(at + 2);
}

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && _stricmp(a.c_str(), b.c_str()) == 0;
}

// Marks the calling thread as waiting inside Start, Shutdown or the
// destructor for the scope's life; an earlier mark comes back afterwards.
class CWaitingScope {
public:
    explicit CWaitingScope(std::atomic<DWORD>& waiting)
        : m_waiting(waiting), m_previous(waiting.exchange(GetCurrentThreadId()))
    {
    }
    ~CWaitingScope() { m_waiting = m_previous; }
    CWaitingScope(const CWaitingScope&) = delete;
    CWaitingScope& operator=(const CWaitingScope&) = delete;

private:
    std::atomic<DWORD>& m_waiting;
    DWORD m_previous;
};

// What OpenFile reports to OpenNext.
constexpr int kOpenFailed = 0;   // the supervisor ends
constexpr int kOpened = 1;       // playing
constexpr int kOpenSkipped = 2;  // the entry cannot be played (or was cancelled): go on to the next one

}  // namespace

CPlayEngine::CPlayEngine()
{
    m_endedEvent.Attach(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ResetState(true);
}

CPlayEngine::~CPlayEngine()
{
    CWaitingScope waiting(m_waitingThread);
    Shutdown();
    if (m_supervisor.Handle()) {
        m_supervisor.PostQuit();
        WaitPumpingSentMessages(m_supervisor.Handle());
        m_supervisor.Join();
    }
    m_soundPlayer.Stop();
    CloseStream();
}

void CPlayEngine::ResetState(bool rewind)
{
    {
        std::lock_guard<std::mutex> guard(m_currentFileLock);
        m_currentFile.clear();
    }
    m_paused = false;
    m_supervisorRunning = false;
    m_closing = false;
    m_mainWindow = nullptr;
    m_videoWindow = nullptr;
    m_resumeSecond = 0;
    if (rewind) {
        std::lock_guard<CRecursiveLock> guard(m_queueLock);
        m_queueIndex = 0;
    }
}

int CPlayEngine::Start(HWND mainWindow, CVideoWnd* videoWindow, bool rewindQueue)
{
    // Re-entered from a message answered while this thread waits for the
    // supervisor: replacing the supervisor that wait is for would deadlock.
    if (m_waitingThread.load() == GetCurrentThreadId())
        return 0;
    CWaitingScope waiting(m_waitingThread);
    // A supervisor that ended by itself is joined here.
    if (m_supervisor.Handle()) {
        WaitPumpingSentMessages(m_supervisor.Handle());
        m_supervisor.Join();
    }
    ResetState(rewindQueue);
    m_mainWindow = mainWindow;
    m_videoWindow = videoWindow;
    ResetEvent(m_endedEvent);
    // Set before the thread exists so that a Shutdown right after Start
    // still stops it.
    m_supervisorRunning = true;
    if (!m_supervisor.Create([this] { return SupervisorThread(); }, THREAD_PRIORITY_BELOW_NORMAL, 20000))
        m_supervisorRunning = false;
    else
        m_supervisor.SetPriority(THREAD_PRIORITY_ABOVE_NORMAL);
    return 1;
}

void CPlayEngine::AddFile(const std::string& path)
{
    std::lock_guard<CRecursiveLock> guard(m_queueLock);
    m_queue.push_back(path);
}

void CPlayEngine::ClearQueue()
{
    std::lock_guard<CRecursiveLock> guard(m_queueLock);
    m_queue.clear();
}

void CPlayEngine::RemoveFiles(const std::vector<std::string>& paths)
{
    std::lock_guard<CRecursiveLock> guard(m_queueLock);
    std::vector<size_t> found;
    for (const std::string& path : paths) {
        for (size_t i = 0; i < m_queue.size(); ++i) {
            if (SameIgnoringCase(m_queue[i], path)) {
                found.push_back(i);
                break;
            }
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        m_queue.erase(m_queue.begin() + static_cast<std::ptrdiff_t>(*it));
        if (static_cast<int>(*it) < m_queueIndex)
            m_queueIndex = std::max(m_queueIndex - 1, 0);
    }
}

bool CPlayEngine::PlayFile(const std::string& path)
{
    {
        std::lock_guard<CRecursiveLock> guard(m_queueLock);
        if (path.empty() || m_queue.empty()) {
            Post(WM_PLAYER_STATE, 1, 0);
            return false;
        }
        auto found = std::find_if(m_queue.begin(), m_queue.end(),
                                  [&](const std::string& entry) { return SameIgnoringCase(entry, path); });
        if (found == m_queue.end()) {
            Post(WM_PLAYER_STATE, 1, 0);
            return true;
        }
        m_queueIndex = static_cast<int>(found - m_queue.begin());
    }
    StopCurrent();
    return true;
}

bool CPlayEngine::Next()
{
    bool queued;
    {
        std::lock_guard<CRecursiveLock> guard(m_queueLock);
        queued = !m_queue.empty();
        if (queued && m_queueIndex >= static_cast<int>(m_queue.size()))
            m_queueIndex = 0;
    }
    if (!queued) {
        StopAll();
        Post(WM_PLAYER_STATE, 1, 0);
        return false;
    }
    StopCurrent();
    return true;
}

bool CPlayEngine::Previous()
{
    bool queued;
    {
        std::lock_guard<CRecursiveLock> guard(m_queueLock);
        queued = !m_queue.empty();
        if (queued) {
            m_queueIndex -= 2;
            if (m_queueIndex < 0)
                m_queueIndex = static_cast<int>(m_queue.size()) - 1;
        }
    }
    if (!queued) {
        StopAll();
        Post(WM_PLAYER_STATE, 1, 0);
        return false;
    }
    StopCurrent();
    return true;
}

int CPlayEngine::PresentedSecond() const
{
    const int target = m_seekTarget.load();
    return target >= 0 ? target : m_soundPlayer.GetClockSecond();
}

bool CPlayEngine::Seek(int targetSecond)
{
    {
        std::lock_guard<CStreamLock> guard(m_streamLock);
        if (!m_stream)
            return false;
    }
    // Measured from what the user hears and sees: the decode position runs
    // several seconds ahead of it.
    const int presented = PresentedSecond();
    if (std::abs(presented - targetSecond) <= kSeekDeadZone)
        return false;
    if (targetSecond < presented) {
        // Backward: the supervisor reopens the same file at the target.
        Post(WM_PLAYER_STATE, 0, 0);
        {
            std::lock_guard<CRecursiveLock> guard(m_queueLock);
            m_queueIndex = std::max(m_queueIndex - 1, 0);
        }
        m_resumeSecond = targetSecond;
        m_seekTarget = targetSecond;
        StopCurrent();
        return true;
    }
    // Forward: the decode thread carries it out and tells the supervisor.
    // Handing it over never waits for a skip in progress.
    Post(WM_PLAYER_STATE, 0, 0);
    m_paused = false;
    m_soundPlayer.StopAndRewind();
    {
        std::lock_guard<CRecursiveLock> threadGuard(m_threadLock);
        if (m_supervisor.Handle()) {
            std::lock_guard<CStreamLock> streamGuard(m_streamLock);
            if (m_stream)
                m_stream->RequestSeek(targetSecond, m_supervisor.Id());
        }
    }
    m_resumeSecond = targetSecond;
    m_seekTarget = targetSecond;
    SetOverlay(SeekingText(targetSecond));
    return true;
}

void CPlayEngine::TogglePause()
{
    const bool wasPaused = m_paused.exchange(!m_paused.load());
    int second = 0, frame = 0;
    if (!wasPaused) {
        m_soundPlayer.Pause();
        if (m_videoWindow)
            m_videoWindow->TakeStepped(second, frame);  // steps count from this pause on
        return;
    }
    if (m_videoWindow && m_videoWindow->TakeStepped(second, frame))
        m_soundPlayer.ResumeAt(second, frame);
    else
        m_soundPlayer.Resume();
}

bool CPlayEngine::StepPicture(int direction)
{
    if (!m_paused.load() || !m_videoWindow || m_seekTarget.load() >= 0)
        return false;
    std::lock_guard<CStreamLock> guard(m_streamLock);
    if (!m_stream || m_stream->GetSpeedIndex() != kSpeed1X || m_stream->GetDirection() != 0)
        return false;
    return direction > 0 ? m_videoWindow->StepForward() : m_videoWindow->StepBack();
}

void CPlayEngine::SetForwardSpeed(int index)
{
    if (m_seekSlider)
        ::EnableWindow(m_seekSlider, index == kSpeed1X);
    std::lock_guard<CStreamLock> guard(m_streamLock);
    if (!m_stream)
        return;
    const int current = m_stream->GetSpeedIndex();
    if (index >= kSpeed2X && index <= kSpeed8X && current != kSpeed1X) {
        // Already fast forwarding: the same speed changes nothing; another
        // one first returns to normal play at the decode position (sound back
        // on), then fast forwards again from there, muted.
        if (current == index)
            return;
        m_stream->SetSpeed(kSpeed1X, m_soundPlayer, 1);
    }
    m_stream->SetSpeed(index, m_soundPlayer, 1);
}

void CPlayEngine::ShowProperties()
{
    {
        std::lock_guard<CStreamLock> guard(m_streamLock);
        if (!m_stream)
            return;
    }
    if (m_propertyDialog)
        m_propertyDialog(*this);
}

std::string CPlayEngine::GetCurrentFile() const
{
    std::lock_guard<std::mutex> guard(m_currentFileLock);
    return m_currentFile;
}

int CPlayEngine::GetQueueIndex() const
{
    std::lock_guard<CRecursiveLock> guard(m_queueLock);
    return m_queueIndex;
}

std::vector<std::string> CPlayEngine::GetQueue() const
{
    std::lock_guard<CRecursiveLock> guard(m_queueLock);
    return m_queue;
}

void CPlayEngine::StopCurrent()
{
    m_cancelOpen = true;  // a stream being built for the supervisor stops skipping
    m_paused = false;
    m_soundPlayer.Stop();
    if (m_videoWindow)
        m_videoWindow->FreePicture();
    std::lock_guard<CStreamLock> guard(m_streamLock);
    if (m_stream)
        m_stream->Close();  // the object stays until the next open
}

bool CPlayEngine::Shutdown()
{
    if (m_closing.exchange(true))
        return false;
    CWaitingScope waiting(m_waitingThread);
    m_cancelOpen = true;
    ClearQueue();
    {
        std::lock_guard<CRecursiveLock> guard(m_threadLock);
        if (m_supervisorRunning && m_supervisor.Handle() && m_supervisor.Id() != GetCurrentThreadId()) {
            m_supervisor.PostQuit();
            WaitPumpingSentMessages(m_supervisor.Handle());
            m_supervisor.Join();
        }
        // A supervisor ending by itself (this is its own exit) is joined by
        // the next Start or the destructor.
    }
    m_supervisorRunning = false;
    CloseStream();
    Post(WM_PLAYER_STOPPED, 0, 0);
    return true;
}

void CPlayEngine::StopAll()
{
    // How long a stop keeps its caller (the benchmark's Stop latency), and
    // the target of a seek still in progress then (-1: none).
    trace::Span span("stop", 0, m_seekTarget.load());
    Shutdown();
    StopCurrent();
}

unsigned CPlayEngine::SupervisorThread()
{
    trace::NameThread("supervisor");
    NameCurrentThread(L"supervisor");
    m_supervisorRunning = true;
    int result = OpenNext();
    while (result) {
        HANDLE ended = m_endedEvent;
        const DWORD woke = MsgWaitForMultipleObjectsEx(1, &ended, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        bool quit = false;
        if (woke == WAIT_OBJECT_0) {
            ResetEvent(ended);
            // The clock reports even seconds only: the end of the movie is
            // reported here, so that the seek bar's thumb reaches it.
            if (m_videoWindow)
                Post(WM_PLAYER_PROGRESS, static_cast<WPARAM>(m_movieSeconds), 0);
            quit = WaitForQuit(kPauseBetweenMoviesMs);
        } else {
            MSG msg;
            while (!quit && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT)
                    quit = true;
                else if (msg.message == WM_STREAM_SEEK_DONE)
                    OnSeekDone();
            }
        }
        if (quit || woke == WAIT_FAILED)
            break;
        // Only the end of the movie (the notification thread's ended event)
        // opens the next entry. Any other message this thread gets (a seek
        // report, what an error box's modal loop left behind) must not cut
        // the movie playing short.
        if (woke == WAIT_OBJECT_0)
            result = OpenNext();
    }
    m_supervisorRunning = false;
    StopAll();
    Post(WM_PLAYER_STATE, 1, 0);
    return 0;
}

bool CPlayEngine::WaitForQuit(DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE))
            return true;
        const DWORD passed = GetTickCount() - start;
        if (passed >= timeoutMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - passed, QS_POSTMESSAGE);
    }
}

int CPlayEngine::OpenNext()
{
    if (!m_videoWindow)
        return 0;
    if (!m_endedEvent)
        return 0;
    ResetEvent(m_endedEvent);
    // Entries that cannot be played are passed over, each at most once per
    // call, so a queue of nothing but such entries ends. The bound is read
    // afresh each turn: files handed over while an error box was up count.
    // Those with nothing to play are told in one notice for the call, posted
    // when it ends (a box per file would stop the supervisor each time).
    struct CSkippedReport {
        CPlayEngine& engine;
        ~CSkippedReport()
        {
            bool any;
            {
                std::lock_guard<std::mutex> guard(engine.m_currentFileLock);
                any = !engine.m_skippedFiles.empty();
            }
            if (any)
                engine.Post(WM_PLAYER_SKIPPED, 0, 0);
        }
    } report{*this};
    for (int passedOver = 0; !m_closing.load(); ++passedOver) {
        std::string path;
        {
            // The UI thread changes the queue concurrently: the entry is
            // copied and the index moved on under the queue lock.
            std::lock_guard<CRecursiveLock> guard(m_queueLock);
            const int count = static_cast<int>(m_queue.size());
            if (count == 0 || passedOver >= count)
                return 0;
            if (m_queueIndex < 0 || m_queueIndex >= count) {
                if (!m_videoWindow->IsRepeatOn())
                    return 0;
                m_queueIndex = 0;
            }
            path = m_queue[static_cast<size_t>(m_queueIndex)];
            m_queueIndex += 1;
        }
        const int result = OpenFile(path);
        if (result != kOpenSkipped)
            return result;
    }
    return 0;
}

int CPlayEngine::OpenFile(const std::string& path)
{
    m_cancelOpen = false;
    FILE* test = std::fopen(path.c_str(), "rb");
    if (!test) {
        // Told, then passed over: the rest of the queue still plays.
        ShowError(kTextCannotOpenFile, path);
        return kOpenSkipped;
    }
    std::fclose(test);

    Post(WM_PLAYER_STATE, 0, 0);
    m_soundPlayer.Stop();
    m_soundPlayer.PrepareDevice();  // meanwhile the stream is built
    m_videoWindow->FreePicture();
    CloseStream();

    m_paused = false;
    // Taken now: a seek during the build sets the next one.
    const int resume = m_resumeSecond.exchange(0);
    if (resume > 0)
        SetOverlay(SeekingText(resume));
    std::unique_ptr<CMovieStream> stream;
    {
        trace::Span building("stream.open", 0, resume);
        stream.reset(new CMovieStream(path, resume, ProgramFolder(), &m_cancelOpen));
    }
    SetOverlay("");

    // Not a movie the decoder library can play (a library that failed to
    // load has said so itself), or a sound rate too low to give the buffer a
    // single chunk (a damaged header: its clock would stay at 0:00 for ever).
    // The stream goes before the box, which waits for the user.
    const bool refused = !stream->CanDecode();
    const bool tell = refused ? stream->IsDecoderLoaded()
                              : CDirectSoundPlayer::ChunkBytesFor(stream->GetAudioFormat(),
                                                                  stream->GetFramesPerSecond()) == 0;
    if (refused || tell) {
        stream.reset();
        if (tell)
            ShowError(kTextCannotOpenFile, path);
        return kOpenSkipped;
    }
    // A header with no chunk behind it, or only junk: the decoder ended
    // before giving a single second (not a seek past the end, not a stop).
    const bool empty = resume == 0 && !m_cancelOpen.load() && stream->IsEndOfStream() &&
                       stream->GetVideoCount() == 0 && stream->GetAudioCount() == 0;
    if (empty) {
        stream.reset();
        std::lock_guard<std::mutex> guard(m_currentFileLock);
        m_skippedFiles.push_back(path);
        return kOpenSkipped;
    }
    int duration;
    {
        std::lock_guard<CStreamLock> guard(m_streamLock);
        // Stopped while it was being built (StopCurrent also closes the
        // published stream under this lock, so no stop falls in between).
        if (m_cancelOpen.load())
            return kOpenSkipped;
        m_stream = stream.release();
        duration = m_stream->GetDuration();
    }
    m_movieSeconds = duration;
    int reached = resume;  // the seek that asked for this open is done
    m_seekTarget.compare_exchange_strong(reached, -1);
    if (m_seekSlider) {
        ::EnableWindow(m_seekSlider, TRUE);
        ::SendMessageA(m_seekSlider, TBM_SETRANGEMIN, FALSE, 0);
        ::SendMessageA(m_seekSlider, TBM_SETRANGEMAX, FALSE, duration);
        ::SendMessageA(m_seekSlider, TBM_SETPOS, TRUE, resume);
    }
    return BeginPlayback(path);
}

std::vector<std::string> CPlayEngine::TakeSkippedFiles()
{
    std::lock_guard<std::mutex> guard(m_currentFileLock);
    std::vector<std::string> skipped;
    skipped.swap(m_skippedFiles);
    return skipped;
}

void CPlayEngine::ShowError(int debugText, const std::string& path) const
{
    const CLanguageTable& texts = TheLanguageTable();
    MessageBoxA(m_mainWindow, Substitute(texts.DebugInfo[debugText], path).c_str(),
                texts.TitleInfo[kTextErrorCaption].c_str(), MB_OK | MB_ICONERROR);
}

int CPlayEngine::BeginPlayback(const std::string& path)
{
    CMovieStream* stream;
    {
        std::lock_guard<CStreamLock> guard(m_streamLock);
        stream = m_stream;
    }
    if (!stream || !m_videoWindow)
        return kOpenFailed;
    trace::Event("start.stream");
    m_videoWindow->Attach(stream, &m_streamLock);
    m_soundPlayer.Start(stream, m_endedEvent, m_mainWindow, true, &m_streamLock, m_videoWindow);
    {
        std::lock_guard<std::mutex> guard(m_currentFileLock);
        m_currentFile = path;
    }
    trace::Event("start.sound");
    Post(WM_PLAYER_STATE, 1, 1);
    return kOpened;
}

void CPlayEngine::OnSeekDone()
{
    m_seekTarget = -1;
    int base = 0;
    {
        std::lock_guard<CStreamLock> guard(m_streamLock);
        if (m_stream)
            base = m_stream->GetBaseSecond();
    }
    m_soundPlayer.Restart(base);
    if (m_seekSlider) {
        ::EnableWindow(m_seekSlider, TRUE);
        ::SendMessageA(m_seekSlider, TBM_SETPOS, TRUE, m_resumeSecond.load());
    }
    m_resumeSecond = 0;
    SetOverlay("");
    Post(WM_PLAYER_STATE, 1, 0);
}

void CPlayEngine::CloseStream()
{
    std::lock_guard<CStreamLock> guard(m_streamLock);
    m_soundPlayer.SetStream(nullptr);
    if (m_videoWindow)
        m_videoWindow->SetStream(nullptr);
    delete m_stream;  // its destructor closes it
    m_stream = nullptr;
}

void CPlayEngine::Post(UINT message, WPARAM wParam, LPARAM lParam) const
{
    if (m_mainWindow)
        ::PostMessageA(m_mainWindow, message, wParam, lParam);
}

void CPlayEngine::SetOverlay(const std::string& text)
{
    if (m_videoWindow)
        m_videoWindow->SetOverlayText(text);
}

std::string CPlayEngine::SeekingText(int second)
{
    char text[48];
    std::snprintf(text, sizeof text, "Seeking to %d:%02d", second / 60, second % 60);
    return text;
}
