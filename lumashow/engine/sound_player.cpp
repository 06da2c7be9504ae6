/*
 * Plays a movie's sound through one looping DirectSound buffer and derives the picture clock from
 * the bytes the play cursor has passed. Start primes the whole buffer from the stream; after that
 * the notification thread refills the stretch just played and runs a presentation tick. What
 * enters the buffer is also recorded in m_heardSound, on the same byte scale as m_playedBytes, so
 * a paused movie can resume at an earlier picture with its own sound. Where both the stream lock
 * and m_bufferLock are needed, the stream lock comes first. Neither is held while the notification
 * thread is joined, because that thread takes both.
 */
#include "engine/sound_player.h"

#include "engine/clock_tick.h"
#include "engine/picture_steps.h"
#include "engine/sound_log_texts.h"
#include "engine/stream_lock_scope.h"

#include "engine/silent_sound_buffer.h"
#include "engine/trace_log.h"
#include "framework/worker_thread.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

namespace {
constexpr int64_t kTraceSlowUs = 20000;  // refills that took longer are traced
}  // namespace

CDirectSoundPlayer::CDirectSoundPlayer()
{
    m_log.SetFileName("DirectSoundPlayer.txt");
}

CDirectSoundPlayer::~CDirectSoundPlayer()
{
    // The prepare thread is joined here because Stop does not touch it, and Stop returns early
    // when no movie was started.
    m_prepareThread.Join();
    Stop();
    // A failed Start leaves its objects until the next Start or Stop; Stop
    // does nothing without a running thread, so release them here.
    std::lock_guard<CRecursiveLock> guard(m_bufferLock);
    ReleaseObjects();
}

// Equal cursors count as nothing to refill, not as a whole lap. Example with a buffer of 176320
// bytes: fill 171912 and play 2000 give 176320 - 171912 + 2000 = 6408 bytes, the tail of the
// buffer plus its first 2000. Fill 4408 and play 8816 give 4408.
DWORD CDirectSoundPlayer::RefillBytes(DWORD fillCursor, DWORD playCursor, DWORD bufferBytes)
{
    if (playCursor == fillCursor)
        return 0;
    if (playCursor < fillCursor)
        return bufferBytes - fillCursor + playCursor;
    return playCursor - fillCursor;
}

// 25 pictures a second give 40 notifications, 60 give 60. Zero or a negative rate also gives 40,
// so the result can be used as a divisor.
int CDirectSoundPlayer::NotificationsFor(int framesPerSecond)
{
    return std::max(framesPerSecond, static_cast<int>(kMinNotifications));
}

// Rounds down to whole sample blocks, so a refill never splits a sample between channels. Example:
// 44100 Hz with 4-byte blocks at 25 pictures a second is 176400 / 40 = 4410, cut to 4408. Forty
// such chunks make a buffer of 176320 bytes, slightly under a second.
DWORD CDirectSoundPlayer::ChunkBytesFor(const WAVEFORMATEX& format, int framesPerSecond)
{
    // A block size of 0 in the header would make the remainder below divide by zero.
    const DWORD blockAlign = std::max<DWORD>(format.nBlockAlign, 1);
    // One second of buffer; 64-bit so that no header's rate can wrap it.
    const uint64_t bytes =
        uint64_t{format.nSamplesPerSec} * blockAlign / static_cast<uint64_t>(NotificationsFor(framesPerSecond));
    const uint64_t whole = bytes - bytes % blockAlign;
    return static_cast<DWORD>(std::min<uint64_t>(whole, 0x7FFFFFFFu));
}

// Waits for a refill in progress, since OnNotify uses m_stream under the same lock. With a null
// stream the next OnNotify returns 0, which ends the notification thread.
void CDirectSoundPlayer::SetStream(CMovieStream* stream)
{
    CStreamLockScope streamGuard(m_streamLock);
    m_stream = stream;
}

// Caller holds m_bufferLock. The buffer goes before the device that created it. Calling this again
// with nothing left does no harm, which lets Start, Stop and the destructor all use it.
void CDirectSoundPlayer::ReleaseObjects()
{
    if (m_pDSBuffer)
        m_pDSBuffer->Stop();
    m_pDSBuffer.Reset();
    m_pDirectSound.Reset();
}

void CDirectSoundPlayer::PrepareDevice()
{
    // Start joins and this method recreates m_prepareThread, so both hold the teardown lock while
    // they touch it.
    std::lock_guard<std::mutex> teardown(m_teardownLock);
    if (m_prepareThread.Handle() && !m_prepareThread.Join(0))
        return;  // still at it
    // The lambda captures nothing: it works on a device of its own and never touches the player's
    // members, so it needs none of the player's locks.
    m_prepareThread.Create([] {
        // A device made and let go: what stays loaded and connected is what
        // the next device would otherwise wait for.
        IDirectSound* device = nullptr;
        if (SUCCEEDED(DirectSoundCreate(nullptr, &device, nullptr)) && device)
            device->Release();
        return 0u;
    });
}

bool CDirectSoundPlayer::Start(CMovieStream* stream, HANDLE endedEvent, HWND mainWindow, bool globalFocus,
                               CStreamLock* streamLock, IFrameTarget* video)
{
    // Held throughout, so that a Stop from another thread waits for this
    // start to finish and then undoes it, instead of meeting it half way.
    std::lock_guard<std::mutex> teardown(m_teardownLock);
    m_endedEvent = endedEvent;
    m_mainWindow = mainWindow;
    m_paused = false;
    m_muted = false;  // a new movie starts with its sound on

    // A notification thread of an earlier start ends first (it sets the
    // ended event, which the engine resets before it opens a file).
    if (m_thread.Handle()) {
        // Done before the stream lock is taken: the old thread may be waiting for that lock in
        // OnNotify, and joining it while holding the lock would never return.
        m_thread.PostQuit();
        m_thread.Join();
    }
    m_running = false;
    // Closed only after the join, as the thread waits on this handle.
    m_notifyEvent.Close();

    int startSecond = 0;
    {
        // Locks through the argument, not m_streamLock, because the member is replaced inside this
        // block.
        CStreamLockScope streamGuard(streamLock);
        std::lock_guard<CRecursiveLock> guard(m_bufferLock);
        m_fillCursor = 0;
        ReleaseObjects();
        m_systemClock = false;
        m_streamLock = streamLock;
        m_stream = stream;
        m_video = video;
        // Leaves m_running false with the old objects already released, so a later Stop has
        // nothing to do.
        if (!m_stream)
            return false;
        // The order matters: the buffer size is built from the notification count and the chunk
        // size, and the chunk size from the format. The buffer is therefore an exact multiple of
        // the chunk.
        m_notificationCount = NotificationsFor(m_stream->GetFramesPerSecond());
        startSecond = std::max(m_stream->GetBaseSecond(), 0);
        m_waveFormat = m_stream->GetAudioFormat();
        m_chunkBytes = ChunkBytesFor(m_waveFormat, m_stream->GetFramesPerSecond());
        m_bufferBytes = static_cast<DWORD>(m_notificationCount) * m_chunkBytes;
    }

    // The first picture needs nothing from the sound device, and the device
    // may take a while (Wine readies its whole sound system for the first
    // one of a process): the picture goes up first and waits for the clock.
    if (m_video)
        m_video->ShowFrame(0, 0);

    // Waited for with neither the stream lock nor the buffer lock held, so a slow sound system
    // does not block other users of the stream.
    m_prepareThread.Join();  // one device at a time
    {
        CStreamLockScope streamGuard(streamLock);
        std::lock_guard<CRecursiveLock> guard(m_bufferLock);
        if (!CreateDirectSoundBuffer(globalFocus)) {
            // No sound output: the pictures still play, timed by the system
            // clock through a buffer that plays into nothing.
            ReleaseObjects();
            m_notifyEvent.Close();
            // Has the same size and format as the real buffer would have had, so refills, cursor
            // arithmetic and clock run through the same code. Only the way the thread is woken
            // differs, chosen by m_systemClock.
            m_pDSBuffer.Attach(new CSilentSoundBuffer(m_bufferBytes, m_waveFormat));
            m_systemClock = true;
        }
    }

    // Set here as well as by the thread, so that a Stop right after Start
    // still ends the thread.
    m_running = true;
    if (!m_thread.Create([this] { return NotificationThread(); }, THREAD_PRIORITY_ABOVE_NORMAL)) {
        m_running = false;
        return false;
    }
    // m_paused was cleared above, so this takes the fresh-start path of PlayBuffer and not the
    // resume path.
    Restart(startSecond);
    return true;
}

// Builds device, primary format, secondary buffer and notifications in that order, stopping at the
// first failure. A failure may leave the device, buffer or event behind; Start releases them
// before it switches to the silent buffer.
bool CDirectSoundPlayer::CreateDirectSoundBuffer(bool globalFocus)
{
    const HRESULT created = DirectSoundCreate(nullptr, m_pDirectSound.Out(), nullptr);
    if (FAILED(created) || !m_pDirectSound) {
        m_log.Log("%s", kLogCreateDeviceFailed);
        return false;
    }
    // DirectSound lets the primary buffer's format be set only at priority level or above, so this
    // must precede SetFormat. Without a main window the desktop window serves as the owner.
    m_pDirectSound->SetCooperativeLevel(m_mainWindow ? m_mainWindow : GetDesktopWindow(), DSSCL_PRIORITY);

    DSBUFFERDESC description = {};
    description.dwSize = sizeof description;
    description.dwFlags = DSBCAPS_PRIMARYBUFFER;
    CComPtr<IDirectSoundBuffer> primary;
    if (FAILED(m_pDirectSound->CreateSoundBuffer(&description, primary.Out(), nullptr)) || !primary) {
        m_log.Log("%s", kLogCreatePrimaryFailed);
        return false;
    }
    WAVEFORMATEX primaryFormat = {};
    primaryFormat.wFormatTag = WAVE_FORMAT_PCM;
    primaryFormat.nChannels = 2;
    primaryFormat.nSamplesPerSec = 44100;
    primaryFormat.nAvgBytesPerSec = 176400;
    primaryFormat.nBlockAlign = 4;
    primaryFormat.wBitsPerSample = 16;
    if (FAILED(primary->SetFormat(&primaryFormat))) {
        m_log.Log("%s", kLogSetPrimaryFormatFailed);
        return false;
    }

    DSBUFFERDESC secondary = {};
    secondary.dwSize = sizeof secondary;
    // Each flag backs a later call: the exact play cursor for OnNotify, position notifications for
    // IDirectSoundNotify, and volume control for ApplyVolume. Without the matching flag,
    // DirectSound refuses the notify interface and the volume calls.
    secondary.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLVOLUME;
    // Keeps the sound audible while a window of another program has the focus.
    if (globalFocus)
        secondary.dwFlags |= DSBCAPS_GLOBALFOCUS;
    secondary.dwBufferBytes = m_bufferBytes;
    WAVEFORMATEX format = m_waveFormat;
    // The copy carries no extra format bytes behind it, so it must not announce any.
    format.cbSize = 0;
    secondary.lpwfxFormat = &format;
    if (FAILED(m_pDirectSound->CreateSoundBuffer(&secondary, m_pDSBuffer.Out(), nullptr)) || !m_pDSBuffer) {
        m_log.Log("%s", kLogCreateBufferFailed);
        return false;
    }

    CComPtr<IDirectSoundNotify> notify;
    if (FAILED(m_pDSBuffer.QueryInterface(IID_IDirectSoundNotify, notify)) || !notify) {
        m_log.Log("%s", kLogQueryNotifyFailed);
        return false;
    }
    // Auto-reset: one wait consumes the signal. Several positions passed before the thread wakes
    // collapse into one wake, which is enough because OnNotify refills everything up to the play
    // cursor.
    m_notifyEvent.Attach(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    std::vector<DSBPOSITIONNOTIFY> positions(static_cast<size_t>(m_notificationCount));
    const DWORD step = m_bufferBytes / static_cast<DWORD>(m_notificationCount);
    for (int i = 0; i < m_notificationCount; ++i) {
        // The last byte of chunk i. With 4408-byte chunks the offsets are 4407, 8815 and so on up
        // to 176319, the last byte of a 40-chunk buffer.
        positions[static_cast<size_t>(i)].dwOffset = step * static_cast<DWORD>(i + 1) - 1;
        positions[static_cast<size_t>(i)].hEventNotify = m_notifyEvent;
    }
    // DirectSound accepts positions only while the buffer is stopped, so this has to come before
    // the first Play.
    if (FAILED(notify->SetNotificationPositions(static_cast<DWORD>(m_notificationCount), positions.data()))) {
        m_log.Log("%s", kLogSetNotificationsFailed);
        return false;
    }
    return true;
}

// The exchange lets one caller through per start. A thread that ended by itself leaves m_running
// set, so Stop still joins it and releases the objects. The caller must not hold the stream lock
// or m_bufferLock: the thread may need them to finish.
void CDirectSoundPlayer::Stop()
{
    std::lock_guard<std::mutex> teardown(m_teardownLock);
    if (!m_running.exchange(false))
        return;
    m_thread.PostQuit();
    m_thread.Join();
    std::lock_guard<CRecursiveLock> guard(m_bufferLock);
    m_notifyEvent.Close();
    ReleaseObjects();
}

void CDirectSoundPlayer::FillSilence(void* destination, DWORD bytes) const
{
    // 8-bit PCM is unsigned with its midpoint at 0x80; wider PCM is signed and silent at 0.
    std::memset(destination, m_waveFormat.wBitsPerSample == 8 ? 0x80 : 0, bytes);
}

// Always fills all of destination: carried sound, then the ring's, then silence. Example for 4408
// bytes: 1000 carried and 3000 read give got = 4000 and 408 bytes of silence. got counts real
// sound only, while the history advances by the full 4408.
CDirectSoundPlayer::Pull CDirectSoundPlayer::PullSound(void* destination, DWORD bytes)
{
    // The buffer lock is held here and the stream's consumer lock is taken
    // next; the stream takes them the other way round (SetMute and the
    // restarts under its consumer lock). The engine's stream lock, held
    // around both, is what keeps the two orders apart.
    assert(!m_streamLock || m_streamLock->IsHeldByCurrentThread());
    Pull pull;
    // Sound a resume put back comes before the ring's.
    const DWORD carried = std::min<DWORD>(bytes, static_cast<DWORD>(m_carrySound.size()));
    if (carried) {
        std::memcpy(destination, m_carrySound.data(), carried);
        m_carrySound.erase(m_carrySound.begin(), m_carrySound.begin() + carried);
        pull.got = static_cast<int32_t>(carried);
        pull.running = 1;
    }
    if (m_stream) {
        if (carried < bytes)
            pull.got += m_stream->ReadAudio(static_cast<uint8_t*>(destination) + carried,
                                            static_cast<int32_t>(bytes - carried));
        // With a stream its own flag decides, even when carried sound was delivered.
        pull.running = m_stream->IsRunning() ? 1 : 0;
    }
    // A negative read result must not become a huge unsigned offset.
    const DWORD got = static_cast<DWORD>(std::max(pull.got, 0));
    // Without the padding the looping buffer would play the sound of its previous lap again.
    if (got < bytes)
        FillSilence(static_cast<uint8_t*>(destination) + got, bytes - got);
    // The silence is recorded too; otherwise history positions would drift away from
    // m_playedBytes.
    m_heardSound.Append(static_cast<const uint8_t*>(destination), bytes);
    return pull;
}

// Blocks, with the callers' locks held, for as long as DirectSound reports the buffer lost. Any
// other result ends the loop, so a different error shows up only at the next Lock.
void CDirectSoundPlayer::RestoreLostBuffer()
{
    while (m_pDSBuffer->Restore() == DSERR_BUFFERLOST)
        Sleep(10);
}

// Caller holds the stream lock and m_bufferLock. *running is written only on success and comes
// from the last pull made. m_fillCursor and m_playedBytes stay untouched, as filling is not
// playing.
bool CDirectSoundPlayer::FillWholeBuffer(const char* lockFailed, const char* unlockFailed, int* running)
{
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    if (FAILED(m_pDSBuffer->Lock(0, m_bufferBytes, &first, &firstBytes, &second, &secondBytes, DSBLOCK_ENTIREBUFFER))) {
        m_log.Log("%s", lockFailed);
        return false;
    }
    Pull pull = PullSound(first, firstBytes);
    if (second && secondBytes)
        pull = PullSound(second, secondBytes);
    if (FAILED(m_pDSBuffer->Unlock(first, firstBytes, second, secondBytes))) {
        m_log.Log("%s", unlockFailed);
        return false;
    }
    *running = pull.running;
    return true;
}

// While paused this resumes where the sound stopped and ignores second, as PlayBuffer does.
int CDirectSoundPlayer::Restart(int second)
{
    return PlayBuffer(second);
}

int CDirectSoundPlayer::PlayBuffer(int startSecond)
{
    trace::Event("sound.play", startSecond, m_paused ? 1 : 0);
    CStreamLockScope streamGuard(m_streamLock);
    std::lock_guard<CRecursiveLock> guard(m_bufferLock);
    if (!m_pDSBuffer)
        return 0;
    int running = 1;
    if (m_paused) {
        if (!RestoreBuffer()) {
            m_log.Log("%s", kLogResumeRestoreFailed);
            return 0;
        }
        m_paused = false;
    } else {
        m_fillCursor = 0;
        m_carrySound.clear();
        // Example: second 10 at 176400 bytes a second starts the count at 1764000, so the clock
        // reads movie time and not time since Start. The history below begins at the same
        // position.
        m_playedBytes = startSecond > 0 ? static_cast<uint32_t>(startSecond) * m_waveFormat.nAvgBytesPerSec : 0;
        m_heardSound.Reset(m_playedBytes.load(), HeardSoundBytes());
        m_clock.Reset();
        m_clockSecond = std::max(startSecond, 0);
        DWORD status = 0;
        if (FAILED(m_pDSBuffer->GetStatus(&status))) {
            m_log.Log("%s", kLogGetStatusFailed);
            return 0;
        }
        if (status & DSBSTATUS_BUFFERLOST)
            RestoreLostBuffer();
        // The cursor must stand at 0 to agree with m_fillCursor = 0; the first notification then
        // refills exactly the bytes played since the start.
        m_pDSBuffer->Stop();
        m_pDSBuffer->SetCurrentPosition(0);
        // The first second is primed without counting: the clock follows the
        // bytes the play cursor has passed.
        if (!FillWholeBuffer(kLogPlayLockFailed, kLogPlayUnlockFailed, &running))
            return 0;
    }
    // Sound stays off while muted (fast forward): only SetMute turns it on.
    m_pDSBuffer->SetVolume(kSilentVolume);
    // Must follow the silencing above, which would otherwise leave an unmuted movie without sound.
    ApplyVolume();
    // Plays from the current cursor: 0 after a fresh start, the place where Pause stopped it after
    // a resume.
    m_pDSBuffer->Play(0, 0, DSBPLAY_LOOPING);
    return running;
}

// Also returns false when the lost buffer was refilled but the stream has stopped running, which
// PlayBuffer logs as a failed resume.
bool CDirectSoundPlayer::RestoreBuffer()
{
    CStreamLockScope streamGuard(m_streamLock);
    std::lock_guard<CRecursiveLock> guard(m_bufferLock);
    if (!m_pDSBuffer)
        return false;
    DWORD status = 0;
    if (FAILED(m_pDSBuffer->GetStatus(&status))) {
        m_log.Log("%s", kLogGetStatusFailed);
        return false;
    }
    if (!(status & DSBSTATUS_BUFFERLOST))
        return true;
    RestoreLostBuffer();
    int running = 0;
    m_heardSound.Reset(m_playedBytes.load(), HeardSoundBytes());
    if (!FillWholeBuffer(kLogRestoreLockFailed, kLogRestoreUnlockFailed, &running))
        return false;
    return running != 0;
}

// Keeps the fill cursor, carried sound, history and byte count, which the resume paths continue
// from. m_paused is set even without a buffer.
void CDirectSoundPlayer::Pause()
{
    trace::Event("sound.pause");
    std::lock_guard<CRecursiveLock> guard(m_bufferLock);
    if (m_pDSBuffer)
        m_pDSBuffer->Stop();
    m_paused = true;
}

void CDirectSoundPlayer::Resume()
{
    // The 0 matters only when the player is not paused; then this is a fresh start with the clock
    // at 0.
    PlayBuffer(0);
}

// Rebuilds the buffer from offset 0 so that its first byte belongs to the requested picture:
// silence for sound no longer kept, then kept sound, then the ring's. When the player is not
// paused, or has no stream or buffer, it falls back to PlayBuffer(0). A failed Lock or Unlock
// leaves the player paused.
int CDirectSoundPlayer::ResumeAt(int second, int frame)
{
    trace::Event("sound.resume-at", second, frame);
    CStreamLockScope streamGuard(m_streamLock);
    std::lock_guard<CRecursiveLock> guard(m_bufferLock);
    if (!m_pDSBuffer || !m_paused || !m_stream || m_bufferBytes == 0)
        return PlayBuffer(0);
    const uint32_t target =
        PictureStartBytes(second, frame, m_waveFormat.nAvgBytesPerSec,
                          static_cast<uint32_t>(m_stream->GetFramesPerSecond()), m_waveFormat.nBlockAlign);
    // What was handed to the buffer is kept for a while: a picture before
    // the pause gets its own sound again.
    const ResumePlan plan = PlanResume(m_heardSound.Start(), m_heardSound.End(), target, m_bufferBytes);
    std::vector<uint8_t> sound(static_cast<size_t>(plan.silenceBytes) + plan.keepBytes);
    FillSilence(sound.data(), plan.silenceBytes);
    // Copied out before the history is reset further down, which discards it.
    m_heardSound.Copy(plan.keepFrom, sound.data() + plan.silenceBytes, plan.keepBytes);
    // Must run before the overflow is put into m_carrySound: DropSound eats carried sound first
    // and would throw away what is about to be kept.
    DropSound(plan.dropFromRing);
    // What does not fit now is refilled first, before the ring's sound.
    if (sound.size() > m_bufferBytes) {
        // Example: 200000 bytes of sound for a 176320-byte buffer leave 23680 to carry. They go to
        // the front because they precede any sound already carried.
        m_carrySound.insert(m_carrySound.begin(), sound.begin() + m_bufferBytes, sound.end());
        sound.resize(m_bufferBytes);
    }
    m_pDSBuffer->Stop();
    m_pDSBuffer->SetCurrentPosition(0);
    void* first = nullptr;
    void* wrapped = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    if (FAILED(m_pDSBuffer->Lock(0, m_bufferBytes, &first, &firstBytes, &wrapped, &secondBytes,
                                 DSBLOCK_ENTIREBUFFER))) {
        m_log.Log("%s", kLogPlayLockFailed);
        return 0;
    }
    const DWORD copied = std::min<DWORD>(firstBytes, static_cast<DWORD>(sound.size()));
    std::memcpy(first, sound.data(), copied);
    // The history restarts at target and takes the copied part here; PullSound appends the rest,
    // so it again covers the whole buffer without a gap.
    m_heardSound.Reset(target, HeardSoundBytes());
    m_heardSound.Append(sound.data(), copied);
    // When the kept sound fills the buffer this asks for 0 bytes and only fetches the running
    // flag.
    const Pull pull = PullSound(static_cast<uint8_t*>(first) + copied, firstBytes - copied);
    if (FAILED(m_pDSBuffer->Unlock(first, firstBytes, wrapped, secondBytes))) {
        m_log.Log("%s", kLogPlayUnlockFailed);
        return 0;
    }
    // From here the state equals a fresh start at target: cursor 0, buffer full, nothing of it
    // counted as played yet.
    m_fillCursor = 0;
    m_playedBytes = target;
    m_clock.Reset();
    m_clockSecond = std::max(second, 0);
    m_paused = false;
    m_pDSBuffer->SetVolume(kSilentVolume);
    ApplyVolume();
    m_pDSBuffer->Play(0, 0, DSBPLAY_LOOPING);
    return pull.running;
}

// With a 176320-byte buffer this is 528960 bytes, about three seconds.
size_t CDirectSoundPlayer::HeardSoundBytes() const
{
    // Back as far as the pictures kept for stepping (a second) from the
    // pause, and the buffer's second ahead of it.
    return static_cast<size_t>(m_bufferBytes) * 3;
}

// Example: dropping 150000 bytes with 20000 carried leaves 130000 for the ring, read as 65536 and
// 64464 if it delivers in full. A ring that runs dry ends the loop early, so fewer bytes may be
// dropped than asked. The caller also needs the stream lock, as m_stream is read.
void CDirectSoundPlayer::DropSound(uint32_t bytes)
{
    const size_t carried = std::min<size_t>(bytes, m_carrySound.size());
    m_carrySound.erase(m_carrySound.begin(), m_carrySound.begin() + static_cast<std::ptrdiff_t>(carried));
    bytes -= static_cast<uint32_t>(carried);
    std::vector<uint8_t> scratch(std::min<uint32_t>(bytes, 64 * 1024));
    while (bytes > 0 && m_stream) {
        const int32_t taken = m_stream->ReadAudio(scratch.data(), static_cast<int32_t>(std::min<size_t>(bytes, scratch.size())));
        if (taken <= 0)
            break;
        bytes -= static_cast<uint32_t>(taken);
    }
}

// Resets the counters before looking at the buffer, so they are at zero even when this returns
// false. Clearing m_paused makes a following Restart a fresh start. The old sound stays in the
// buffer until that start refills it.
bool CDirectSoundPlayer::StopAndRewind()
{
    trace::Event("sound.rewind");
    CStreamLockScope streamGuard(m_streamLock);
    std::lock_guard<CRecursiveLock> guard(m_bufferLock);
    m_paused = false;
    m_fillCursor = 0;
    m_carrySound.clear();
    m_playedBytes = 0;
    m_clock.Reset();
    if (!m_pDSBuffer)
        return false;
    if (FAILED(m_pDSBuffer->Stop())) {
        m_log.Log("%s", kLogStopFailed);
        return false;
    }
    if (FAILED(m_pDSBuffer->SetCurrentPosition(0))) {
        m_log.Log("%s", kLogSetPositionFailed);
        return false;
    }
    return true;
}

void CDirectSoundPlayer::SetMute(bool on)
{
    // Reached from the stream under its consumer lock (see PullSound).
    assert(!m_streamLock || m_streamLock->IsHeldByCurrentThread());
    std::lock_guard<CRecursiveLock> guard(m_bufferLock);
    m_muted = on;
    ApplyVolume();
}

void CDirectSoundPlayer::SetVolume(LONG volume)
{
    std::lock_guard<CRecursiveLock> guard(m_bufferLock);
    // Values outside the DirectSound range are clamped: 500 becomes 0, -20000 becomes -10000.
    m_volume = std::min<LONG>(std::max<LONG>(volume, kSilentVolume), 0);
    ApplyVolume();
}

LONG CDirectSoundPlayer::GetVolume()
{
    std::lock_guard<CRecursiveLock> guard(m_bufferLock);
    return m_volume;
}

// Asks the buffer itself, so it shows the effect of muting, which GetVolume does not. Without a
// buffer it reports silence.
LONG CDirectSoundPlayer::GetAppliedVolume()
{
    std::lock_guard<CRecursiveLock> guard(m_bufferLock);
    LONG volume = kSilentVolume;
    if (m_pDSBuffer)
        m_pDSBuffer->GetVolume(&volume);
    return volume;
}

// Gives the bytes in buffer order from offset 0, not from the play cursor. On failure the caller's
// vector is left as it was.
bool CDirectSoundPlayer::CopyBuffer(std::vector<uint8_t>& bytes)
{
    std::lock_guard<CRecursiveLock> guard(m_bufferLock);
    if (!m_pDSBuffer)
        return false;
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    if (FAILED(m_pDSBuffer->Lock(0, m_bufferBytes, &first, &firstBytes, &second, &secondBytes, DSBLOCK_ENTIREBUFFER)))
        return false;
    const uint8_t* head = static_cast<const uint8_t*>(first);
    const uint8_t* tail = static_cast<const uint8_t*>(second);
    bytes.assign(head, head + firstBytes);
    if (tail)
        bytes.insert(bytes.end(), tail, tail + secondBytes);
    m_pDSBuffer->Unlock(first, firstBytes, second, secondBytes);
    return true;
}

// Caller holds m_bufferLock. Muting never overwrites m_volume, so unmuting brings back the stored
// level.
void CDirectSoundPlayer::ApplyVolume()
{
    if (m_pDSBuffer)
        m_pDSBuffer->SetVolume(m_muted ? kSilentVolume : m_volume);
}

unsigned CDirectSoundPlayer::NotificationThread()
{
    trace::NameThread("notify");
    NameCurrentThread(L"notify");
    m_running = true;
    // Without a sound device nothing signals an event: the silent buffer is
    // polled once per chunk instead.
    const DWORD chunkMs =
        m_waveFormat.nAvgBytesPerSec
            ? std::max<DWORD>(1, static_cast<DWORD>(uint64_t{1000} * m_chunkBytes / m_waveFormat.nAvgBytesPerSec))
            : 25;
    for (;;) {
        HANDLE event = m_notifyEvent;
        // Waits for messages as well, so that the WM_QUIT from PostQuit wakes the thread even when
        // the buffer is paused and signals nothing.
        const DWORD woke = m_systemClock ? MsgWaitForMultipleObjects(0, nullptr, FALSE, chunkMs, QS_ALLINPUT)
                                         : MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT);
        // The codes differ by mode: with no handles a message returns WAIT_OBJECT_0 and the
        // timeout is the tick; with one handle WAIT_OBJECT_0 is the notification and a message
        // returns one more.
        if (woke == (m_systemClock ? WAIT_TIMEOUT : WAIT_OBJECT_0)) {
            if (OnNotify() == 0)
                break;
            continue;
        }
        MSG msg;
        bool quit = false;
        // Empties the queue completely: MsgWaitForMultipleObjects does not wake again for messages
        // that an earlier peek has already seen.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                quit = true;
        }
        if (quit || woke == WAIT_FAILED)
            break;
    }
    // Reached on every way out of the loop: end of the movie, failure or quit. The waiter cannot
    // tell these apart by the event.
    if (m_endedEvent)
        SetEvent(m_endedEvent);
    return 0;
}

// Runs on the notification thread; 0 ends it. The refill holds both locks, the clock tick
// afterwards neither.
int CDirectSoundPlayer::OnNotify()
{
    int running = 1;
    trace::Span span("notify.took", kTraceSlowUs);
    {
        CStreamLockScope streamGuard(m_streamLock);
        std::lock_guard<CRecursiveLock> guard(m_bufferLock);
        if (!m_stream)
            return 0;
        // Checked before refilling: the stop seen by an earlier pull, or made since, silences the
        // looping buffer here.
        if (!m_stream->IsRunning()) {
            if (m_pDSBuffer)
                m_pDSBuffer->Stop();
            m_fillCursor = 0;
            return 0;
        }
        if (!m_pDSBuffer)
            return 0;
        DWORD playCursor = 0, writeCursor = 0;
        if (FAILED(m_pDSBuffer->GetCurrentPosition(&playCursor, &writeCursor))) {
            m_log.Log("%s", kLogNotifyPositionFailed);
            return 0;
        }
        // A wake without movement of the cursor keeps the thread going but skips the refill and
        // the clock tick.
        if (playCursor == m_fillCursor)
            return 1;
        const DWORD bytes = RefillBytes(m_fillCursor, playCursor, m_bufferBytes);
        void* first = nullptr;
        void* second = nullptr;
        DWORD firstBytes = 0, secondBytes = 0;
        // A stretch over the end of the buffer comes back in two pieces: fill 171912 and play 2000
        // give 4408 bytes at the tail and 2000 at the start.
        if (FAILED(m_pDSBuffer->Lock(m_fillCursor, bytes, &first, &firstBytes, &second, &secondBytes, 0))) {
            m_log.Log("%s", kLogNotifyLockFailed);
            return 0;
        }
        int32_t got = 0;
        if (first && firstBytes) {
            const Pull pull = PullSound(first, firstBytes);
            running = pull.running;
            got += pull.got;
            // Counts the silence as well: the play cursor has passed this many bytes whatever they
            // held, and the clock must keep moving when the ring runs dry.
            m_playedBytes += firstBytes;
        }
        if (second && secondBytes) {
            const Pull pull = PullSound(second, secondBytes);
            running = pull.running;
            got += pull.got;
            m_playedBytes += secondBytes;
        }
        if (trace::Enabled())
            trace::Event("notify", playCursor, static_cast<int64_t>(firstBytes) + secondBytes, got);
        // Either branch leaves m_fillCursor at playCursor. In the wrapped example it becomes 2000,
        // the size of the second piece.
        if (playCursor < m_fillCursor)
            m_fillCursor = secondBytes;
        else
            m_fillCursor += firstBytes;
        if (FAILED(m_pDSBuffer->Unlock(first, firstBytes, second, secondBytes))) {
            m_log.Log("%s", kLogNotifyUnlockFailed);
            return 0;
        }
    }
    // Outside the block above, so both locks are released first: the tick gets the stream lock and
    // this player as arguments and may rewind or restart the sound.
    if (m_streamLock) {
        const ClockReading reading =
            RunPresentationTick(m_clock, m_playedBytes.load(), *m_streamLock, m_stream, m_mainWindow, m_video, *this);
        // A tick without a valid reading keeps the last second named.
        if (reading.valid)
            m_clockSecond = reading.second;
    }
    return running;
}
