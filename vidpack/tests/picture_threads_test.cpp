// A second's video chunks coded on several threads come out in file order,
// each followed by its sound chunk, written on the caller's thread in turn;
// the thread count follows VIDPACK_THREADS.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "picture_threads.h"

using namespace vidpack;

namespace {

// A null value removes the variable: SetEnvironmentVariableA deletes it when given null, and the
// other branch calls unsetenv. The 1 passed to setenv overwrites an earlier value, which the case
// table below relies on.
void SetThreadsVariable(const char *value)
{
#ifdef _WIN32
    SetEnvironmentVariableA(kThreadsVariable, value);
#else
    if (value)
        setenv(kThreadsVariable, value, 1);
    else
        unsetenv(kThreadsVariable);
#endif
}

// Picture k's stand-in video chunk: 'V', k, then k-dependent filler of a
// length that varies a lot from picture to picture.
size_t FakeVideoChunk(size_t k, uint8_t *out)
{
    // Lengths run from 2 to 3002: picture 0 gives 2 bytes, picture 1 gives 2 + 7919 % 3001 = 1919,
    // picture 2 gives 835. Chunks placed at a fixed spacing or in finishing order would therefore
    // not match the expected bytes.
    const size_t size = 2 + (k * 7919) % 3001;
    out[0] = 'V';
    out[1] = static_cast<uint8_t>(k);
    for (size_t i = 2; i < size; ++i)
        out[i] = static_cast<uint8_t>(k * 31 + i);
    return size;
}

// One more than the longest chunk, 2 + 3000 = 3002 bytes.
constexpr size_t kFakeBound = 3003;

TEST(PictureThreads, ChunksInFileOrderWithSoundInTurnOnTheCallersThread)
{
    for (size_t pictures : {size_t(1), size_t(2), size_t(3), size_t(25), size_t(120)}) {
        // The expected bytes come from a plain loop in file order; 8 bytes beyond the video bound
        // leave room for the 2-byte sound chunk.
        std::vector<uint8_t> expected(pictures * (kFakeBound + 8));
        size_t expectedBytes = 0;
        for (size_t k = 0; k < pictures; ++k) {
            expectedBytes += FakeVideoChunk(k, expected.data() + expectedBytes);
            expected[expectedBytes++] = 'S';
            expected[expectedBytes++] = static_cast<uint8_t>(k);
        }
        for (int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::to_string(pictures) + " pictures, " + std::to_string(threads) + " threads");
            const std::thread::id caller = std::this_thread::get_id();
            // The video callback may run on several threads at once, so the set needs a lock.
            // nextSound and the flag below have none because the sound callback is meant to run on
            // the caller's thread alone.
            std::mutex seenLock;
            std::set<std::thread::id> videoThreads;
            size_t nextSound = 0;
            bool soundInTurnOnCaller = true;
            const VideoChunkWriter video = [&](size_t k, uint8_t *out) {
                {
                    std::lock_guard<std::mutex> guard(seenLock);
                    videoThreads.insert(std::this_thread::get_id());
                }
                // Pictures finish out of turn: every third one takes longer.
                if (k % 3 == 0)
                    std::this_thread::yield();
                return FakeVideoChunk(k, out);
            };
            const SoundChunkWriter sound = [&](size_t k, uint8_t *out) {
                // nextSound++ stands left of the &&, so each call is counted whatever the thread
                // check says, and &= keeps the flag false after one call out of turn or on another
                // thread.
                soundInTurnOnCaller &= k == nextSound++ && std::this_thread::get_id() == caller;
                out[0] = 'S';
                out[1] = static_cast<uint8_t>(k);
                return size_t(2);
            };
            // The 0xEE filler shows a write directly after the result: actual[bytes] must still
            // hold it.
            std::vector<uint8_t> actual(expected.size() + 16, 0xEE);
            const size_t bytes = WriteSecondOnThreads(pictures, threads, kFakeBound, video, sound, actual.data());
            ASSERT_EQ(bytes, expectedBytes);
            EXPECT_EQ(std::memcmp(actual.data(), expected.data(), bytes), 0);
            EXPECT_EQ(actual[bytes], 0xEE);
            EXPECT_TRUE(soundInTurnOnCaller);
            EXPECT_EQ(nextSound, pictures);
            EXPECT_LE(videoThreads.size(), size_t(threads));
        }
    }
}

TEST(PictureThreads, OtherThreadsCodePicturesWhileTheCallerCodesOne)
{
    // Picture 0, which the caller's thread codes, waits (generously) until
    // another thread has coded a picture: it only returns early when the
    // pictures are really coded side by side.
    const std::thread::id caller = std::this_thread::get_id();
    // Raised by the other thread while the caller polls it, so it has to be atomic.
    std::atomic<int> codedElsewhere{0};
    const VideoChunkWriter video = [&](size_t k, uint8_t *out) {
        if (std::this_thread::get_id() != caller) {
            ++codedElsewhere;
        } else if (k == 0) {
            // The deadline turns a serial implementation into a failed expectation after 30
            // seconds instead of an endless wait.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (codedElsewhere == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        }
        return FakeVideoChunk(k, out);
    };
    const SoundChunkWriter sound = [](size_t, uint8_t *) { return size_t(0); };
    std::vector<uint8_t> out(8 * kFakeBound);
    WriteSecondOnThreads(8, 2, kFakeBound, video, sound, out.data());
    EXPECT_GT(codedElsewhere.load(), 0);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature, GCC through __SANITIZE_ADDRESS__; the two
// definitions are identical, so a compiler offering both raises no redefinition error.
#define VIDPACK_TEST_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VIDPACK_TEST_UNDER_ASAN 1
#endif

// With an 8-byte size_t the bound is 2^62 bytes, otherwise 2^31. The run with one thread supplies
// the expected bytes for the run with four, and allOnCaller watches both.
TEST(PictureThreads, WithoutMemoryForWorkingAreasTheCallerCodesEveryPictureInPlace)
{
#ifdef VIDPACK_TEST_UNDER_ASAN
    GTEST_SKIP() << "the address sanitizer stops at an impossible allocation instead of failing it";
#else
    // A working area nobody can have: every picture is coded in place, in
    // turn, on the caller's thread.
    const size_t impossible = size_t(1) << (sizeof(size_t) == 8 ? 62 : 31);
    const std::thread::id caller = std::this_thread::get_id();
    bool allOnCaller = true;
    const VideoChunkWriter video = [&](size_t k, uint8_t *out) {
        allOnCaller &= std::this_thread::get_id() == caller;
        return FakeVideoChunk(k, out);
    };
    const SoundChunkWriter sound = [](size_t, uint8_t *) { return size_t(0); };
    // The buffers follow the real chunk bound, 25 * 3003 bytes; the impossible bound is just what
    // the function is told.
    std::vector<uint8_t> expected(25 * kFakeBound), actual(25 * kFakeBound);
    const size_t expectedBytes = WriteSecondOnThreads(25, 1, impossible, video, sound, expected.data());
    const size_t bytes = WriteSecondOnThreads(25, 4, impossible, video, sound, actual.data());
    ASSERT_EQ(bytes, expectedBytes);
    EXPECT_EQ(std::memcmp(actual.data(), expected.data(), bytes), 0);
    EXPECT_TRUE(allOnCaller);
#endif
}

TEST(PictureThreads, CountFollowsTheSettingAndThePictures)
{
    const unsigned processors = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number is unknown, and one thread is then
    // expected; larger numbers are capped at kMaxPictureThreads.
    const int perProcessor = processors == 0 ? 1 : processors > kMaxPictureThreads ? kMaxPictureThreads
                                                                                   : int(processors);
    struct Case {
        const char *setting;
        size_t pictures;
        int threads;
    };
    // A positive number is honoured up to the number of pictures and kMaxPictureThreads, so 3 with
    // 2 pictures gives 2. Zero, a negative number, trailing text as in 2x, and an unset variable
    // fall back to the processor count, and one picture still gets one thread.
    const Case cases[] = {
        {"1", 25, 1},     {"3", 25, 3},    {"3", 2, 2},     {"1000", 120, kMaxPictureThreads},
        {"0", 120, perProcessor}, {"-2", 120, perProcessor}, {"2x", 120, perProcessor}, {"", 120, perProcessor},
        {nullptr, 120, perProcessor}, {nullptr, 1, 1},
    };
    for (const Case &c : cases) {
        SetThreadsVariable(c.setting);
        EXPECT_EQ(PictureThreadCount(c.pictures), c.threads)
            << (c.setting ? c.setting : "(unset)") << ", " << c.pictures << " pictures";
    }
    SetThreadsVariable(nullptr);
}

}  // namespace
