// A second's video chunks coded on several threads, written out in file
// order by the caller's thread.
#include "picture_threads.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace vidpack {

namespace {

// The number in VIDPACK_THREADS, or 0 when it is unset or not a number of
// one or more.
int ThreadsAsked()
{
    char text[16] = {};
#ifdef _WIN32
    // The process's own environment: the C run time's getenv reads a copy
    // made when the run time started, which misses a caller's later
    // SetEnvironmentVariable.
    const DWORD length = GetEnvironmentVariableA(kThreadsVariable, text, sizeof text);
    if (length == 0 || length >= sizeof text)
        return 0;
#else
    const char *value = std::getenv(kThreadsVariable);
    if (!value)
        return 0;
    std::strncpy(text, value, sizeof text - 1);
#endif
    char *end = nullptr;
    const long asked = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || asked < 1)
        return 0;
    return asked > kMaxPictureThreads ? kMaxPictureThreads : static_cast<int>(asked);
}

// A video chunk coded ahead of its turn.
struct HeldChunk {
    enum class State { Pending, Ready, Failed };   // Failed: no memory, code it in place
    State state = State::Pending;
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
};

// What the threads of one second share.
class SecondWork {
public:
    SecondWork(size_t pictures, size_t videoChunkBound, const VideoChunkWriter &video)
        : pictures_(pictures), bound_(videoChunkBound), video_(video), held_(pictures)
    {
    }

    // Worker threads: claim pictures and code them ahead until none is left.
    void CodeAhead()
    {
        std::unique_ptr<uint8_t[]> area;   // made when there is a picture to code
        size_t k;
        while (Claim(k)) {
            if (!area)
                area.reset(new (std::nothrow) uint8_t[bound_]);
            if (!area) {
                Fail(k);   // the caller's thread codes it, and the rest
                return;
            }
            Hold(k, area.get());
        }
    }

    // The caller's thread: writes every chunk in file order, coding the
    // picture whose turn it is straight into out and others ahead while it
    // waits for nothing; returns the bytes written.
    size_t WriteInOrder(const SoundChunkWriter &sound, uint8_t *out)
    {
        size_t written = 0;
        std::unique_ptr<uint8_t[]> area;   // made when first needed
        for (size_t turn = 0; turn < pictures_;) {
            size_t k;
            HeldChunk chunk;
            if (TakeDone(turn, chunk)) {
                if (chunk.state == HeldChunk::State::Ready) {
                    std::memcpy(out + written, chunk.bytes.get(), chunk.size);
                    written += chunk.size;
                } else {
                    written += video_(turn, out + written);
                }
            } else if (!Claim(k)) {
                WaitForDone(turn);
                continue;
            } else if (k == turn) {
                written += video_(k, out + written);
            } else {
                if (!area)
                    area.reset(new (std::nothrow) uint8_t[bound_]);
                if (area)
                    Hold(k, area.get());
                else
                    Fail(k);
                continue;
            }
            written += sound(turn, out + written);
            ++turn;
        }
        return written;
    }

private:
    bool Claim(size_t &k)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (nextClaim_ >= pictures_)
            return false;
        k = nextClaim_++;
        return true;
    }

    // Codes picture k in area and keeps a copy of its exact size.
    void Hold(size_t k, uint8_t *area)
    {
        const size_t size = video_(k, area);
        std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
        if (!bytes) {
            Fail(k);
            return;
        }
        std::memcpy(bytes.get(), area, size);
        {
            std::lock_guard<std::mutex> guard(lock_);
            held_[k].bytes = std::move(bytes);
            held_[k].size = size;
            held_[k].state = HeldChunk::State::Ready;
        }
        done_.notify_one();
    }

    void Fail(size_t k)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            held_[k].state = HeldChunk::State::Failed;
        }
        done_.notify_one();
    }

    // Takes picture k's chunk when a thread has finished with it.
    bool TakeDone(size_t k, HeldChunk &chunk)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (held_[k].state == HeldChunk::State::Pending)
            return false;
        chunk = std::move(held_[k]);
        return true;
    }

    void WaitForDone(size_t k)
    {
        std::unique_lock<std::mutex> guard(lock_);
        done_.wait(guard, [&] { return held_[k].state != HeldChunk::State::Pending; });
    }

    const size_t pictures_;
    const size_t bound_;
    const VideoChunkWriter &video_;

    std::mutex lock_;                  // guards everything below
    std::condition_variable done_;     // a held chunk is Ready or Failed
    size_t nextClaim_ = 0;             // pictures below it are claimed
    std::vector<HeldChunk> held_;      // by picture; emptied as written out
};

// One thread: every chunk in turn, straight into out.
size_t WriteInOrderAlone(size_t pictures, const VideoChunkWriter &video, const SoundChunkWriter &sound,
                         uint8_t *out)
{
    size_t written = 0;
    for (size_t k = 0; k < pictures; ++k) {
        written += video(k, out + written);
        written += sound(k, out + written);
    }
    return written;
}

}  // namespace

int PictureThreadCount(size_t pictures)
{
    int threads = ThreadsAsked();
    if (threads == 0) {
        const unsigned processors = std::thread::hardware_concurrency();
        threads = processors == 0 ? 1 : processors > kMaxPictureThreads ? kMaxPictureThreads
                                                                        : static_cast<int>(processors);
    }
    return pictures < static_cast<size_t>(threads) ? static_cast<int>(pictures) : threads;
}

size_t WriteSecondOnThreads(size_t pictures, int threads, size_t videoChunkBound, const VideoChunkWriter &video,
                            const SoundChunkWriter &sound, uint8_t *out)
{
    if (threads <= 1 || pictures <= 1)
        return WriteInOrderAlone(pictures, video, sound, out);

    std::unique_ptr<SecondWork> work;
    try {
        work.reset(new SecondWork(pictures, videoChunkBound, video));
    } catch (const std::bad_alloc &) {
        return WriteInOrderAlone(pictures, video, sound, out);
    }
    std::vector<std::thread> workers;
    try {
        workers.reserve(static_cast<size_t>(threads - 1));
        for (int t = 1; t < threads; ++t)
            workers.emplace_back(&SecondWork::CodeAhead, work.get());
    } catch (const std::system_error &) {
        // Fewer threads than asked: the ones started share the work.
    } catch (const std::bad_alloc &) {
    }
    const size_t written = work->WriteInOrder(sound, out);
    for (std::thread &worker : workers)
        worker.join();
    return written;
}

}  // namespace vidpack
