// CMovieStream: one open movie. Binds the decoder library, keeps the audio
// ring (PCM bytes) and the video ring (tagged pictures) about five seconds
// ahead from a decode thread, serves the sound player's and video window's
// pulls, and carries out forward seeks, fast forward and the "adjust"
// resynchronisation.
//
// Threads: the engine's supervisor thread constructs it; the decode thread
// fills the rings; the sound player's notification thread pulls (ReadAudio,
// the video catch-up, Resync); the UI thread calls SetSpeed and Close.
// Locks, outermost first: the engine's stream lock (held by every consumer
// around every call here), m_consumerLock, m_decodeLock, the binding's lock.
// The decode thread takes only m_decodeLock and the binding's lock while it
// runs, and m_consumerLock only in its final Close. The notification thread
// never waits for either of those: it only tries them (Resync, PeekDuration).
#pragma once

#include "engine/decoder_lib.h"
#include "engine/resync_gate.h"
#include "engine/ring_buffer.h"
#include "engine/stream_peers.h"
#include "framework/recursive_lock.h"
#include "framework/worker_thread.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

constexpr UINT WM_STREAM_SEEK_DONE = WM_USER + 4;  // decode thread -> seek requester
constexpr int32_t kPictureTagBytes = 8;            // second, then frame index (int32 each)

class CMovieStream {
public:
    // Opens path, decodes up to startSecond and primes the rings, then starts
    // the decode thread; runs in the caller's thread. The decoder library is
    // loaded from decoderFolder (default: the program's folder). While the
    // constructor runs, cancel (when given) set by another thread cuts the
    // skip and the priming short; the stream then ends at once.
    CMovieStream(const std::string& path, int32_t startSecond);
    CMovieStream(const std::string& path, int32_t startSecond, const std::string& decoderFolder,
                 const std::atomic<bool>* cancel = nullptr);
    ~CMovieStream();  // Close, then waits until the decode thread has gone
    CMovieStream(const CMovieStream&) = delete;
    CMovieStream& operator=(const CMovieStream&) = delete;

    // Stops the decode thread and frees the rings, buffers and binding. Runs
    // once, from the decode thread at the end of the movie or from outside;
    // later calls do nothing (from outside they wait for the decode thread to
    // finish its own teardown). Readers arriving later get nothing.
    void Close();

    // Queries.
    int32_t GetDuration();  // seconds; 0 without a binding
    // False when the decoder library could not be loaded or refused the file:
    // such a stream delivers nothing and ends at once.
    bool CanDecode() const { return m_canDecode; }
    // A movie whose second of pictures is larger than the player holds.
    bool IsTooLarge() const { return m_tooLarge; }
    bool IsDecoderLoaded() const { return m_decoderLoaded; }
    // Whether the library moves to a second without decoding the ones before.
    bool CanSkipSeconds() const { return m_canSkip; }
    bool IsRunning() const { return m_running.load() != 0; }
    bool IsEndOfStream() const { return m_endOfStream.load(); }
    int32_t GetFramesPerSecond() const { return m_framesPerSecond; }
    int32_t GetBaseSecond() const { return m_baseSecond.load(); }
    int32_t GetDecodedSeconds() const { return m_decodedSeconds.load(); }
    int32_t GetDecodePosition() const { return m_baseSecond.load() + m_decodedSeconds.load(); }
    int32_t GetSpeedIndex() const { return m_speedIndex.load(); }
    int32_t GetDirection() const { return m_direction.load(); }
    const WAVEFORMATEX& GetAudioFormat() const { return m_audioFormat; }
    const BITMAPINFOHEADER& GetPictureFormat() const { return m_pictureFormat; }
    const std::string& GetPath() const { return m_path; }
    int32_t GetAudioCount() const { return m_audioRing.GetCount(); }
    int32_t GetVideoCount() const { return m_videoRing.GetCount(); }
    int32_t GetAudioTarget() const { return m_audioTarget; }
    int32_t GetVideoTarget() const { return m_videoTarget; }
    int32_t GetAudioCapacity() const { return m_audioRing.GetCapacity(); }
    int32_t GetVideoCapacity() const { return m_videoRing.GetCapacity(); }
    DWORD GetDecodeThreadId() const { return m_decodeThreadId; }
    // Decode steps the decode thread has finished. Two more than a reading
    // taken now mean a whole fill pass began and ended since: whatever that
    // pass would have added is in the rings.
    uint32_t GetFinishedDecodeSteps() const { return m_finishedDecodeSteps.load(); }

    // Consumer side (callers hold the engine's stream lock).
    // Up to n bytes of sound; returns the bytes taken (0 when empty).
    int32_t ReadAudio(void* destination, int32_t n);
    // True when the video ring holds recordSize bytes; false when it runs
    // dry (the picture then waits for the decode thread: nothing is decoded
    // on the caller's thread). wantedSecond is the second the reader is
    // looking for: in fast forward the decode thread moves the decoder
    // straight there when the library can skip (-1: none).
    bool EnsureVideoFrame(int32_t recordSize, int32_t wantedSecond = -1);
    // One record: the picture into picture (imageSize bytes) and its tag.
    // Returns imageSize, or 0 when any part could not be read.
    int32_t ReadVideoFrame(void* picture, int32_t imageSize, int32_t& second, int32_t& frame);
    // A seek for the decode thread, to any second; WM_STREAM_SEEK_DONE goes
    // to threadId when it has been carried out (not before normal play
    // returns). Never waits for the decode thread: a newer request replaces
    // one not yet done, and cuts a skip in progress short.
    void RequestSeek(int32_t targetSecond, DWORD threadId);
    // index 0..3 = 1X, 2X, 4X, 8X; direction 1 = forward.
    void SetSpeed(int32_t index, IStreamSoundControl& sound, int32_t direction);
    // The "adjust" step, after each clock tick. Never waits for the decode
    // thread: while it appends a second, the step is left to the next tick.
    void Resync(IStreamSoundControl& sound);

private:
    void Open(int32_t startSecond, const std::string& decoderFolder);
    enum class SkipResult { kReached, kEnded, kStopped, kSuperseded };
    // Moves the decoder to second (reopening the movie when second lies
    // behind the decode position), dropping what it passes over, and empties
    // both rings. seeking: a newer seek request cuts it short.
    SkipResult SkipTo(int32_t second, bool seeking);
    bool StopWanted() const;
    bool TakeSeekRequest(int32_t& target, DWORD& doneThread);
    // Moves the decoder to second with the library's skip (decode position
    // and end of stream as decoding there would leave them; keepBase: the
    // base second stays and the seconds passed count as decoded); false
    // when the library cannot skip.
    bool MoveDecoderTo(int32_t second, bool keepBase);
    void SkipPassedSeconds(int32_t wantedSecond);
    bool Fill();
    // One fill pass towards the given ring amounts (Fill: the targets).
    bool FillTo(int32_t audioTarget, int32_t videoTarget);
    int32_t SecondOfRecords() const;  // the picture records of one decoder call
    static int32_t RingCapacity(int32_t target, int32_t headroom);
    bool DecodeStep();
    void AppendDecoded(bool withAudio);
    // Caller holds m_consumerLock but not m_decodeLock (it waits for the
    // decode thread's first second).
    void LeaveFastForward(IStreamSoundControl& sound);
    // Ends the decode thread's wait between steps (a posted message).
    void WakeDecodeThread();
    int32_t Trim(int32_t videoSeconds, int32_t audioSeconds);
    bool HasBuffers() const { return m_decoder && m_audioBuffer && m_pictureBuffer; }
    bool IsNormalPlay() const { return m_speedIndex.load() == 0 && m_direction.load() == 0; }
    int32_t RecordBytes() const { return static_cast<int32_t>(m_pictureFormat.biSizeImage) + kPictureTagBytes; }

    bool IsDecodeThread() const { return m_decodeThread.Id() == GetCurrentThreadId(); }
    void JoinDecodeThread();  // from any other thread
    unsigned RunDecodeThread();

    // Rings: each operation is atomic (own lock). Reads under m_consumerLock,
    // writes under m_decodeLock.
    CRingBuffer m_audioRing;
    CRingBuffer m_videoRing;

    // Binding and decode request: decoder calls come from the decode thread
    // alone (or the constructing thread before it exists) and hold no lock
    // but the binding's own, so no consumer ever waits for one; the request's
    // output is appended to the rings under m_decodeLock. Freed by Close under
    // both locks once the decode thread has ended.
    std::unique_ptr<CDecoderLib> m_decoder;
    std::unique_ptr<uint8_t[]> m_audioBuffer;    // 4 x audio bytes per second
    std::unique_ptr<uint8_t[]> m_pictureBuffer;  // one second's pictures (one call's output)
    int32_t m_audioBufferBytes = 0;
    int32_t m_audioValueCount = 0;  // written by the decoder
    int32_t m_pictureCount = 0;     // written by the decoder
    AmvDecodeBuf m_request = {};

    // Set before the decode thread starts, read-only afterwards.
    WAVEFORMATEX m_audioFormat;
    BITMAPINFOHEADER m_pictureFormat;
    int32_t m_framesPerSecond = 16;
    int32_t m_audioTarget = 0;  // 5 x audio bytes per second
    int32_t m_videoTarget = 0;  // picture records: five seconds, bounded in bytes
    std::string m_path;
    bool m_canDecode = false;
    bool m_tooLarge = false;
    bool m_decoderLoaded = false;
    bool m_canSkip = false;
    const std::atomic<bool>* m_cancelOpen = nullptr;  // until the decode thread starts

    // Created by the constructor; joined (and its handle closed) by the
    // outside Close or by the destructor, never by the decode thread itself.
    CWorkerThread m_decodeThread;
    DWORD m_decodeThreadId = 0;           // kept after the join, for diagnostics
    CRecursiveLock m_consumerLock;  // outer: readers of the rings, Close
    CRecursiveLock m_decodeLock;    // inner: ring writes, seeks, mode changes

    std::atomic<int32_t> m_running{0};         // decode thread alive
    std::atomic<bool> m_endOfStream{false};    // the decoder has returned 2
    std::atomic<bool> m_closing{false};        // Close has begun (tested and set as one step)
    std::atomic<bool> m_stopRequested{false};  // Close asks the decode thread to leave
    std::atomic<int32_t> m_decodedSeconds{0};  // written under m_decodeLock
    std::atomic<int32_t> m_baseSecond{0};      // written under m_decodeLock
    std::atomic<int32_t> m_speedIndex{0};      // 0..3; written under m_decodeLock
    std::atomic<int32_t> m_direction{0};       // 0 normal play, 1 fast forward
    std::atomic<int32_t> m_wantedSecond{-1};   // fast forward: the second a dry picture pull asked for
    std::atomic<uint32_t> m_finishedDecodeSteps{0};  // decode thread writes
    uint32_t m_decoderCalls = 0;  // decoder calls made; decode thread only (and Open before it)

    // The seek request: handed over under m_seekLock alone (innermost, held
    // for a few instructions), so a requester never waits for a skip.
    std::mutex m_seekLock;
    DWORD m_seekDoneThread = 0;
    std::atomic<bool> m_seekPending{false};
    int32_t m_seekTarget = 0;

    // Guarded by m_consumerLock (Resync only).
    CResyncGate m_resyncGate;

    friend class CMovieStreamTestPeer;  // holds m_decodeLock as an append does
};

// The tag of the picture a video window holds; valid once a record was read.
struct ShownTag {
    int32_t second = 0;
    int32_t frame = 0;
    bool valid = false;
};

// The video window's catch-up rule, run by its ShowFrame under the engine's
// stream lock: unless the picture held is already the one the clock names
// (second, frame) or a later one, reads records into picture until one tagged
// at or after (second, frame) has been read or a read fails; passed-over
// pictures are dropped; an empty ring ends the catch-up (the picture waits
// for the decode thread).
// Returns the number of records read (repaint when positive). nextBlock
// (optional) is asked, after each record that does not end the catch-up, for
// the block the next one is read into, so that the caller can keep the
// pictures passed over (null: the same block again).
int CatchUpVideo(CMovieStream& stream, int32_t second, int32_t frame, void* picture, int32_t imageSize,
                 ShownTag& shown, const std::function<void*()>& nextBlock = nullptr);
