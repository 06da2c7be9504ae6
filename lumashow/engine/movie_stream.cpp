#include "engine/movie_stream.h"

#include "engine/trace_log.h"
#include "framework/worker_thread.h"
#include "framework/win_app.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

constexpr SIZE_T kDecodeThreadStackBytes = 20000;
constexpr DWORD kDecodeWaitMs = 10;  // the decode thread's pacing while it decodes or fast forwards
// In normal play with the rings full there is nothing to do until the clock
// has taken a second out of them (they hold two to five seconds), so the idle
// thread looks again only this often: each look costs a few Wine server
// calls. A seek or a speed change wakes it at once (WakeDecodeThread).
constexpr DWORD kDecodeIdleWaitMs = 100;
// Leaving fast forward waits this long at most for the decode thread's first
// second before the sound restarts (a decoder call takes well under it).
constexpr DWORD kLeaveFastForwardWaitMs = 2000;
constexpr int32_t kResyncQuietTailSeconds = 10;
// The picture ring's bound: five seconds of 320 x 240 at 25 pictures a second
// (29 MB) fit; 1280 x 960 at 25 (92 MB a second) keeps two seconds.
constexpr int64_t kPictureRingBytes = 200 * 1024 * 1024;
// One second of picture records beyond this is not played: the ring and the
// decode request each hold at least one second (1280 x 960 plays up to 48
// pictures a second, 177 MB).
constexpr int64_t kLargestSecondOfRecords = 180 * 1000 * 1000;

using Lock = std::lock_guard<CRecursiveLock>;

AmvFileParam MakeFileParam(const std::string& path)
{
    AmvFileParam param;
    std::memset(&param, 0, sizeof param);
    // Longer paths are cut so the record stays zero-terminated.
    std::strncpy(param.path, path.c_str(), sizeof param.path - 1);
    return param;
}

}  // namespace

CMovieStream::CMovieStream(const std::string& path, int32_t startSecond) : m_path(path)
{
    Open(startSecond, ProgramFolder());
}

CMovieStream::CMovieStream(const std::string& path, int32_t startSecond, const std::string& decoderFolder,
                           const std::atomic<bool>* cancel)
    : m_path(path), m_cancelOpen(cancel)
{
    Open(startSecond, decoderFolder);
}

CMovieStream::~CMovieStream()
{
    Close();
    JoinDecodeThread();
}

void CMovieStream::JoinDecodeThread()
{
    if (m_decodeThread.Handle() && !IsDecodeThread())
        m_decodeThread.Join();
}

void CMovieStream::Open(int32_t startSecond, const std::string& decoderFolder)
{
    m_decoder.reset(new CDecoderLib(MakeFileParam(m_path), decoderFolder));
    m_audioFormat = m_decoder->GetAudioFormat();
    m_pictureFormat = m_decoder->GetPictureFormat();
    m_framesPerSecond = m_decoder->GetFramesPerSecond();
    m_canDecode = m_decoder->IsDecoding();
    m_decoderLoaded = m_decoder->IsLoaded();
    m_canSkip = m_decoder->CanSkip();

    const int32_t bytesPerSecond = static_cast<int32_t>(m_audioFormat.nAvgBytesPerSec);
    const int64_t secondOfPictures = static_cast<int64_t>(m_framesPerSecond) * m_pictureFormat.biSizeImage;
    const int64_t secondOfRecords = static_cast<int64_t>(m_framesPerSecond) * RecordBytes();
    if (m_canDecode && (secondOfPictures <= 0 || secondOfRecords > kLargestSecondOfRecords)) {
        // More picture bytes per second than the player will hold (a header
        // may claim anything): not a movie it can play.
        m_canDecode = false;
        m_tooLarge = true;
    }
    m_audioTarget = 5 * bytesPerSecond;
    // Five seconds of pictures ahead where they fit in kPictureRingBytes;
    // larger pictures keep what fits, and always at least one second.
    m_videoTarget = static_cast<int32_t>(
        std::min<int64_t>(5 * secondOfRecords, std::max<int64_t>(kPictureRingBytes, secondOfRecords)));
    m_audioBufferBytes = 4 * bytesPerSecond;
    if (m_tooLarge)
        m_videoTarget = 0;
    // The sound ring stops once past its target, so it gets room for what
    // one more decoder call adds beyond it; the picture ring only takes a
    // second that still fits under its target. A ring that had to grow
    // would double, and hold twice the memory for the rest of the movie.
    m_audioRing.Allocate(RingCapacity(m_audioTarget, m_audioBufferBytes));
    m_videoRing.Allocate(RingCapacity(m_videoTarget, 0));

    m_audioBuffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_audioBufferBytes)]);
    // What one decoder call returns: one second's pictures.
    if (!m_tooLarge)
        m_pictureBuffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(secondOfPictures)]);
    m_request.version = 1;
    m_request.audio = reinterpret_cast<int16_t*>(m_audioBuffer.get());
    m_request.audioCount = &m_audioValueCount;
    m_request.pictures = m_pictureBuffer.get();
    m_request.pictureCount = &m_pictureCount;
    m_request.reserved = 0;

    // A movie that cannot be decoded would otherwise play silence for ever.
    if (!m_canDecode)
        m_endOfStream = true;
    SkipTo(startSecond, false);
    // Only what the sound buffer takes at its start and a second to spare are
    // decoded here, so that the first picture is not kept waiting; the decode
    // thread fills on to the targets at once.
    FillTo(bytesPerSecond, std::min(2 * SecondOfRecords(), m_videoTarget));
    if (StopWanted())
        m_endOfStream = true;  // cut short: end as soon as the rings drain
    m_cancelOpen = nullptr;    // the builder's flag means nothing once it is built

    // Running is raised before the thread runs so that a consumer attached
    // right after construction never mistakes a fresh stream for a finished one.
    m_running = 1;
    if (m_decodeThread.Create([this] { return RunDecodeThread(); }, THREAD_PRIORITY_BELOW_NORMAL,
                              kDecodeThreadStackBytes, true)) {
        m_decodeThreadId = m_decodeThread.Id();
        m_decodeThread.SetPriority(THREAD_PRIORITY_NORMAL);
        m_decodeThread.Resume();
    } else {
        m_running = 0;
    }
}

// ---------------------------------------------------------------------------
// Decoding (decode thread, or the constructing thread before it exists)

void CMovieStream::AppendDecoded(bool withAudio)
{
    Lock decode(m_decodeLock);
    if (withAudio && m_audioValueCount > 0) {
        // The library reports 16-bit values; never trust it past our buffer.
        const int32_t bytes = std::min(2 * m_audioValueCount, m_audioBufferBytes);
        m_audioRing.Write(m_audioBuffer.get(), bytes);
    }
    if (m_pictureCount > 0) {
        const int32_t position = GetDecodePosition();
        const size_t imageBytes = m_pictureFormat.biSizeImage;
        for (int32_t frame = 0; frame < m_framesPerSecond; ++frame) {
            const int32_t tag[2] = {position, frame};
            m_videoRing.Write(m_pictureBuffer.get() + frame * imageBytes, static_cast<int32_t>(imageBytes), tag,
                              kPictureTagBytes);
        }
        m_decodedSeconds += 1;
    }
}

bool CMovieStream::StopWanted() const
{
    return m_closing.load() || m_stopRequested.load() || (m_cancelOpen && m_cancelOpen->load());
}

CMovieStream::SkipResult CMovieStream::SkipTo(int32_t second, bool seeking)
{
    SkipResult result = SkipResult::kReached;
    {
        Lock decode(m_decodeLock);
        const int32_t position = GetDecodePosition();
        // A library that can skip moves there at once, in either direction;
        // forward only while the movie has not ended, as decoding would.
        const bool skipped = HasBuffers() && second != position && (second < position || !m_endOfStream.load()) &&
                             MoveDecoderTo(second, false);
        if (!skipped && HasBuffers() && second < position) {
            // The decoder only goes forward: start the movie again.
            if (m_decoder->Rewind()) {
                m_endOfStream = false;
                m_baseSecond = 0;
                m_decodedSeconds = 0;
            } else {
                m_endOfStream = true;
            }
        }
    }
    // One second per turn: Close, a cancelled open or a newer seek is seen
    // between two seconds. The decoder call itself runs without the decode
    // lock (only this thread decodes), so nobody waits for it; the decode
    // position is moved on under the lock afterwards.
    for (;;) {
        if (StopWanted()) {
            Lock decode(m_decodeLock);
            m_endOfStream = true;
            result = SkipResult::kStopped;
            break;
        }
        if (seeking && m_seekPending.load()) {
            result = SkipResult::kSuperseded;
            break;
        }
        int32_t position;
        {
            Lock decode(m_decodeLock);
            position = GetDecodePosition();
            if (!HasBuffers() || m_endOfStream.load() || position >= second)
                break;
        }
        const int decoded = m_decoder->Decode(m_request);
        Lock decode(m_decodeLock);
        if (decoded == kAmvEndOfStream)
            m_endOfStream = true;
        m_audioValueCount = m_pictureCount = 0;
        m_baseSecond = position + 1;
        m_decodedSeconds = 0;
    }
    Lock decode(m_decodeLock);
    m_audioRing.Reset();
    m_videoRing.Reset();
    m_audioValueCount = m_pictureCount = 0;
    if (result == SkipResult::kReached || result == SkipResult::kStopped)
        m_baseSecond = std::max(second, GetDecodePosition());
    else
        m_baseSecond = GetDecodePosition();
    m_decodedSeconds = 0;
    if (result == SkipResult::kReached && m_endOfStream.load())
        result = SkipResult::kEnded;
    return result;
}

bool CMovieStream::MoveDecoderTo(int32_t second, bool keepBase)
{
    Lock decode(m_decodeLock);
    const int32_t base = m_baseSecond.load();
    const int32_t landed = m_decoder->SkipToSecond(second);
    if (landed < 0)
        return false;  // no skip here: decode and drop instead
    // Short of the target means the movie ends first: decoding up to the
    // target would have met the end there.
    m_endOfStream = landed < second;
    m_baseSecond = keepBase && landed >= base ? base : landed;
    m_decodedSeconds = landed - m_baseSecond.load();
    m_audioValueCount = m_pictureCount = 0;
    return true;
}

int32_t CMovieStream::SecondOfRecords() const
{
    const int64_t bytes = static_cast<int64_t>(m_framesPerSecond) * RecordBytes();
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(bytes, 0), INT32_MAX / 4));
}

int32_t CMovieStream::RingCapacity(int32_t target, int32_t headroom)
{
    constexpr int64_t kSlack = 16;  // a write may not reach the last byte
    const int64_t capacity = static_cast<int64_t>(std::max(target, 0)) + std::max(headroom, 0) + kSlack;
    return static_cast<int32_t>(std::min<int64_t>(capacity, INT32_MAX));
}

bool CMovieStream::Fill()
{
    return FillTo(m_audioTarget, m_videoTarget);
}

bool CMovieStream::FillTo(int32_t audioTarget, int32_t videoTarget)
{
    if (!HasBuffers())
        return false;
    int32_t audioHeld = m_audioRing.GetCount();
    int32_t videoHeld = m_videoRing.GetCount();
    if (m_endOfStream.load())
        return m_direction.load() != 0 ? videoHeld > 0 : (audioHeld > 0 || videoHeld > 0);
    for (;;) {
        // The picture ring takes a second only while it fits under the
        // target (the ring's bound in bytes); the sound ring stops once past
        // its own (fast forward drops the sound, so only pictures count).
        // Either one full ends the pass: in play the sound is taken a second
        // ahead of the pictures (the sound buffer holds one), so waiting for
        // both would hold a second more of pictures than the target.
        if (videoHeld + SecondOfRecords() > videoTarget)
            return true;
        if (audioHeld > audioTarget && m_speedIndex.load() == 0)
            return true;
        if (StopWanted())
            return true;
        // The call fills this stream's own request buffers, which only the
        // decode thread (or the constructor before it exists) touches, so no
        // lock is held across it: a consumer never waits for a decoder call.
        // Only the append takes the decode lock, for as long as the copy.
        const int result = m_decoder->Decode(m_request);
        ++m_decoderCalls;
        Lock decode(m_decodeLock);
        AppendDecoded(IsNormalPlay());  // fast forward drops the sound
        audioHeld = m_audioRing.GetCount();
        videoHeld = m_videoRing.GetCount();
        if (result == kAmvEndOfStream)
            m_endOfStream = true;
        // Nothing more to gain this pass (and no calls past the end).
        if (m_audioValueCount == 0 || m_pictureCount == 0 || m_endOfStream.load())
            return true;
        m_audioValueCount = m_pictureCount = 0;
    }
}

bool CMovieStream::TakeSeekRequest(int32_t& target, DWORD& doneThread)
{
    std::lock_guard<std::mutex> seek(m_seekLock);
    if (!m_seekPending.load() || m_direction.load() != 0)
        return false;  // a seek waits for normal play
    m_seekPending = false;
    target = m_seekTarget;
    doneThread = m_seekDoneThread;
    return true;
}

bool CMovieStream::DecodeStep()
{
    if (!IsNormalPlay()) {
        // Fast forward: the clock has passed every second before the one a
        // dry picture pull asked for; a library that can skip goes there.
        Lock decode(m_decodeLock);
        SkipPassedSeconds(m_wantedSecond.load());
    }
    int32_t target = 0;
    DWORD doneThread = 0;
    while (TakeSeekRequest(target, doneThread)) {
        const SkipResult skipped = SkipTo(target, true);
        if (skipped == SkipResult::kSuperseded)
            continue;
        if (skipped == SkipResult::kStopped)
            break;
        Fill();
        PostThreadMessageA(doneThread, WM_STREAM_SEEK_DONE, 0, 0);
        break;
    }
    const bool more = Fill();
    ++m_finishedDecodeSteps;
    return more;
}

unsigned CMovieStream::RunDecodeThread()
{
    trace::NameThread("decode");
    NameCurrentThread(L"decode");
    MSG message;
    m_running = 1;
    bool quit = false;
    for (;;) {
        const uint32_t callsBefore = m_decoderCalls;
        if (quit || m_stopRequested.load() || !DecodeStep())
            break;
        // Near the end the thread paces as before: its ending is what ends the play.
        const bool idle =
            m_decoderCalls == callsBefore && IsNormalPlay() && !m_seekPending.load() && !m_endOfStream.load();
        // The queue is emptied after every wait, so a wait that timed out
        // saw no message come: nothing to look at (each look is a server call).
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, idle ? kDecodeIdleWaitMs : kDecodeWaitMs,
                                      QS_ALLPOSTMESSAGE) == WAIT_TIMEOUT)
            continue;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                quit = true;  // other messages are dropped
        }
    }
    m_running = 0;
    Close();
    return 0;
}

// ---------------------------------------------------------------------------
// Closing

void CMovieStream::Close()
{
    if (m_closing.exchange(true)) {
        // The other side tears down; from outside, wait until the decode
        // thread (which may be that side) has gone.
        JoinDecodeThread();
        return;
    }
    Lock consumer(m_consumerLock);
    if (m_decodeThread.Handle() && !IsDecodeThread()) {
        m_stopRequested = true;  // seen between steps even if the message were lost
        m_decodeThread.PostQuit();
        m_decodeThread.Join();
    }
    m_running = 0;
    Lock decode(m_decodeLock);
    m_audioBuffer.reset();
    m_pictureBuffer.reset();
    m_request.audio = nullptr;
    m_request.pictures = nullptr;
    m_audioRing.FreeStorage();
    m_videoRing.FreeStorage();
    m_decoder.reset();  // AmvClose and unload
}

// ---------------------------------------------------------------------------
// Consumer side

int32_t CMovieStream::GetDuration()
{
    Lock consumer(m_consumerLock);
    return m_decoder ? m_decoder->GetDuration() : 0;
}

int32_t CMovieStream::ReadAudio(void* destination, int32_t n)
{
    Lock consumer(m_consumerLock);
    int32_t taken = n;
    if (!m_audioRing.Read(destination, taken))
        return 0;
    return taken;
}

bool CMovieStream::EnsureVideoFrame(int32_t recordSize, int32_t wantedSecond)
{
    Lock consumer(m_consumerLock);
    if (m_videoRing.GetCount() >= recordSize)
        return true;
    // Dry: the picture waits for the decode thread and the sound goes on.
    // Decoding here would hold the notification thread for a whole decoder
    // call. In fast forward the decode thread learns where the clock is.
    if (!IsNormalPlay() && wantedSecond > m_wantedSecond.load())
        m_wantedSecond = wantedSecond;
    return false;
}

void CMovieStream::SkipPassedSeconds(int32_t wantedSecond)
{
    // Fast forward drops the sound, and the clock has passed every picture
    // of the seconds before wantedSecond: they would be decoded only to be
    // read and dropped. A library that can skip goes straight there.
    // Decode thread only, under the decode lock.
    const int32_t position = GetDecodePosition();
    if (!HasBuffers() || m_endOfStream.load() || wantedSecond <= position || !m_decoder->CanSkip())
        return;
    // The run of decoding goes on (its base second stays): the seconds skipped
    // count as decoded, as they would had they been decoded and dropped.
    if (!MoveDecoderTo(wantedSecond, true) || !m_endOfStream.load())
        return;
    // Past the end the clock still passes over the last second's pictures,
    // and the last of them is the one left on screen: decode that second.
    const int32_t end = GetDecodePosition();
    if (end != position)
        MoveDecoderTo(std::max(position, end - 1), true);
}

int32_t CMovieStream::ReadVideoFrame(void* picture, int32_t imageSize, int32_t& second, int32_t& frame)
{
    Lock consumer(m_consumerLock);
    int32_t length = imageSize;
    if (!m_videoRing.Read(picture, length) || length != imageSize)
        return 0;
    length = sizeof second;
    if (!m_videoRing.Read(&second, length) || length != sizeof second)
        return 0;
    length = sizeof frame;
    if (!m_videoRing.Read(&frame, length) || length != sizeof frame)
        return 0;
    return imageSize;
}

void CMovieStream::RequestSeek(int32_t targetSecond, DWORD threadId)
{
    std::lock_guard<std::mutex> seek(m_seekLock);
    m_seekTarget = targetSecond;
    m_seekPending = true;
    m_seekDoneThread = threadId;
    WakeDecodeThread();
}

void CMovieStream::WakeDecodeThread()
{
    if (m_decodeThreadId)
        PostThreadMessageA(m_decodeThreadId, WM_NULL, 0, 0);  // any message ends its wait
}

void CMovieStream::SetSpeed(int32_t index, IStreamSoundControl& sound, int32_t direction)
{
    (void)direction;  // forward is the only direction there is
    Lock consumer(m_consumerLock);
    if (index == 0) {
        if (m_speedIndex.load() != 0)
            LeaveFastForward(sound);
        return;  // 1X in normal play changes nothing
    }
    if (index < 1 || index > 3)
        return;
    if (m_speedIndex.load() == 0) {
        sound.SetMute(true);
        {
            Lock decode(m_decodeLock);
            m_direction = 1;
            m_speedIndex = index;
        }
        WakeDecodeThread();
        return;
    }
    // Another fast speed while fast forwarding: change speed in place; the
    // sound stays muted until 1X.
    Lock decode(m_decodeLock);
    m_speedIndex = index;
}

void CMovieStream::LeaveFastForward(IStreamSoundControl& sound)
{
    int32_t position;
    {
        Lock decode(m_decodeLock);
        m_speedIndex = 0;
        m_direction = 0;
        m_wantedSecond = -1;
        position = GetDecodePosition();
        m_audioRing.Reset();
        m_videoRing.Reset();
        m_baseSecond = position;
        m_decodedSeconds = 0;
    }
    sound.StopAndRewind();
    WakeDecodeThread();
    // The decode thread primes the rings from the decode position; the sound
    // restarts once a second of it is there, so that it starts with sound
    // rather than a second of silence. Nothing is decoded on this thread, and
    // the sound buffer is stopped meanwhile, so no refill is kept waiting.
    const DWORD start = GetTickCount();
    while (m_audioRing.GetCount() < static_cast<int32_t>(m_audioFormat.nAvgBytesPerSec) &&
           m_videoRing.GetCount() < SecondOfRecords() && !m_endOfStream.load() && m_running.load() &&
           GetTickCount() - start < kLeaveFastForwardWaitMs)
        Sleep(2);
    sound.SetMute(false);
    sound.Restart(position);
}

int32_t CMovieStream::Trim(int32_t videoSeconds, int32_t audioSeconds)
{
    Lock decode(m_decodeLock);
    const int64_t keep = std::min(videoSeconds, audioSeconds);
    const int64_t audioDrop = m_audioRing.GetCount() - keep * m_audioFormat.nAvgBytesPerSec;
    const int64_t videoDrop = m_videoRing.GetCount() - keep * RecordBytes() * m_framesPerSecond;
    if (audioDrop > 0) {
        int32_t length = static_cast<int32_t>(audioDrop);
        m_audioRing.Read(nullptr, length);
    }
    if (videoDrop > 0) {
        int32_t length = static_cast<int32_t>(videoDrop);
        m_videoRing.Read(nullptr, length);
    }
    // Nothing to keep: the decode thread refills from the decode position
    // (nothing is decoded here, on the notification thread).
    return static_cast<int32_t>(std::max<int64_t>(keep, 0));
}

void CMovieStream::Resync(IStreamSoundControl& sound)
{
    Lock consumer(m_consumerLock);
    if (!IsNormalPlay() || m_endOfStream.load() || !m_decoder)
        return;
    if (m_decoder->PeekDuration() - GetDecodePosition() < kResyncQuietTailSeconds)
        return;
    // The decode thread holds the decode lock while it appends a second to
    // both rings (the copy of a second of 1280 x 960 pictures takes tens of
    // ms), and the two counts only agree outside it. This runs on every
    // clock tick of the notification thread, which must not wait for that:
    // during an append the next tick looks instead.
    std::unique_lock<CRecursiveLock> decode(m_decodeLock, std::try_to_lock);
    if (!decode.owns_lock())
        return;
    const float bytesPerSecond = static_cast<float>(m_audioFormat.nAvgBytesPerSec);
    const float videoBytesPerSecond = static_cast<float>(RecordBytes()) * m_framesPerSecond;
    const float videoSeconds = m_videoRing.GetCount() / videoBytesPerSecond;
    const float audioSeconds = m_audioRing.GetCount() / bytesPerSecond;
    const float pictureSeconds = m_framesPerSecond > 0 ? 1.0f / static_cast<float>(m_framesPerSecond) : 0.0f;
    if (!m_resyncGate.NeedsResync(videoSeconds - audioSeconds, GetTickCount(), pictureSeconds))
        return;
    // Still under the lock, so that the kept seconds and the restart second
    // describe the same decoder position.
    const int32_t position = GetDecodePosition();
    trace::Event("resync", static_cast<int64_t>((videoSeconds - audioSeconds) * 1000), position);
    sound.StopAndRewind();
    const int32_t keep = Trim(static_cast<int32_t>(videoSeconds), static_cast<int32_t>(audioSeconds));
    sound.Restart(std::max(0, position - keep));
}

// ---------------------------------------------------------------------------

int CatchUpVideo(CMovieStream& stream, int32_t second, int32_t frame, void* picture, int32_t imageSize, ShownTag& shown,
                 const std::function<void*()>& nextBlock)
{
    if (!stream.IsRunning())
        return 0;
    // The picture held is the clock's own (or a later one): keep it. Reading
    // on at equal tags would show the next picture a whole picture early.
    if (shown.valid && (shown.second > second || (shown.second == second && shown.frame >= frame)))
        return 0;
    int read = 0;
    for (;;) {
        int32_t tagSecond = 0, tagFrame = 0;
        if (!stream.EnsureVideoFrame(imageSize + kPictureTagBytes, second) ||
            stream.ReadVideoFrame(picture, imageSize, tagSecond, tagFrame) == 0)
            break;
        ++read;
        shown.second = tagSecond;
        shown.frame = tagFrame;
        shown.valid = true;
        if (tagSecond > second || (tagSecond == second && tagFrame >= frame))
            break;
        if (nextBlock) {
            picture = nextBlock();
            if (!picture)
                break;
        }
    }
    return read;
}
