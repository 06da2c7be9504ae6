// CMovieStream and CDecoderLib under Wine, against the decoder stand-in
// (fake_vidsrc.cpp) copied into a test folder as "vidsrc.dll". Every wait is
// bounded so that a fault fails the test instead of hanging it.
#include "engine/clock_tick.h"
#include "engine/movie_stream.h"
#include "framework/process_handles.h"
#include "test_folder.h"
#include "wait_until.h"

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// 4 pictures of 8 x 4 x 24 bits per second (96 bytes, records of 104),
// mono 16-bit sound at 8000 Hz (16000 bytes per second).
constexpr int32_t kBytesPerSecond = 16000;
constexpr int32_t kFps = 4;
constexpr int32_t kImage = 96;
constexpr int32_t kRecord = kImage + 8;
const char kSmallMovie[] = "fps=4 width=8 height=4 bpp=3 rate=8000 channels=1 bits=16";

std::vector<std::pair<std::string, unsigned long>> g_loadFailures;

void RecordLoadFailure(const char* dllPath, unsigned long errorCode)
{
    g_loadFailures.emplace_back(dllPath, errorCode);
}

class RecordingSound : public IStreamSoundControl {
public:
    std::vector<std::string> calls;
    bool StopAndRewind() override
    {
        calls.push_back("StopAndRewind");
        return true;
    }
    int Restart(int second) override
    {
        calls.push_back("Restart " + std::to_string(second));
        return 1;
    }
    void SetMute(bool on) override { calls.push_back(on ? "SetMute on" : "SetMute off"); }
};

// Waits for a thread message on this thread; false on timeout.
bool WaitForThreadMessage(UINT wanted, DWORD timeoutMs)
{
    return WaitUntil(
        [wanted] {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                if (message.message == wanted)
                    return true;
            return false;
        },
        timeoutMs);
}

// Waits until the decode thread has run a whole step that began after this
// call: whatever it would add to the rings by now, it has added.
bool WaitForAWholeDecodeStep(const CMovieStream& stream, DWORD timeoutMs = 5000)
{
    const uint32_t seen = stream.GetFinishedDecodeSteps();
    return WaitUntil([&] { return stream.GetFinishedDecodeSteps() - seen >= 2; }, timeoutMs);
}

int CountProcessThreads()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    int count = 0;
    if (Thread32First(snapshot, &entry)) {
        do {
            if (entry.th32OwnerProcessID == GetCurrentProcessId())
                ++count;
        } while (Thread32Next(snapshot, &entry));
    }
    CloseHandle(snapshot);
    return count;
}

// The highest handle value among 256 fresh handles: handles leaked since an
// earlier call push it up by 4 each (the process handle count is not
// available under Wine).
uintptr_t HandleHighWater()
{
    HANDLE events[256];
    uintptr_t highest = 0;
    for (HANDLE& event : events) {
        event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        highest = std::max(highest, reinterpret_cast<uintptr_t>(event));
    }
    for (HANDLE event : events)
        CloseHandle(event);
    return highest;
}

bool ThreadHasEnded(DWORD threadId, DWORD timeoutMs)
{
    HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, threadId);
    if (!thread)
        return true;  // already gone
    const bool ended = WaitForSingleObject(thread, timeoutMs) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

uint8_t SoundByte(int32_t second, int32_t offset)
{
    return static_cast<uint8_t>((second * 7 + offset) & 0xFF);
}

// True when picture holds the stand-in's picture (second, frame).
bool IsPicture(const uint8_t* picture, int32_t second, int32_t frame)
{
    int32_t tag[2];
    std::memcpy(tag, picture, sizeof tag);
    if (tag[0] != second || tag[1] != frame)
        return false;
    for (int i = 8; i < kImage; ++i)
        if (picture[i] != static_cast<uint8_t>((second * 13 + frame * 5 + i) & 0xFF))
            return false;
    return true;
}

using HoldFn = void(__cdecl*)(int);
using StatsFn = void(__cdecl*)(int*, int*);

// The stand-in's counts: decoder calls, and the most calls ever inside it at
// once (both 0 when no stand-in is loaded).
void FakeStats(int& calls, int& maxInside)
{
    auto stats = reinterpret_cast<StatsFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("vidsrc.dll"), "FakeVidsrcStats")));
    calls = maxInside = 0;
    if (stats)
        stats(&calls, &maxInside);
}

class MovieStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_loadFailures.clear();
        CDecoderLib::SetLoadFailureReporter(&RecordLoadFailure);
        UseDecoder("fake_vidsrc.dll");
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);  // this thread's queue for WM_USER+4
    }
    void TearDown() override { CDecoderLib::SetLoadFailureReporter(nullptr); }

    void UseDecoder(const char* builtName)
    {
        CopyFileA((TestProgramFolder() + builtName).c_str(), folder_.File("vidsrc.dll").c_str(), FALSE);
    }
    std::string Movie(const std::string& settings)
    {
        std::string name = "movie" + std::to_string(movies_++) + ".amv";
        folder_.WriteText(name, settings);
        return folder_.File(name);
    }
    std::unique_ptr<CMovieStream> Open(const std::string& settings, int32_t start = 0)
    {
        return std::make_unique<CMovieStream>(Movie(std::string(kSmallMovie) + " " + settings), start, folder_.Path());
    }
    // Open, then wait for the decode thread's first pass: the picture ring
    // full (another second would not fit), or the movie's end reached.
    std::unique_ptr<CMovieStream> OpenFilled(const std::string& settings)
    {
        auto stream = Open(settings);
        CMovieStream* s = stream.get();
        EXPECT_TRUE(WaitUntil(
            [s] {
                return s->IsEndOfStream() ||
                       s->GetVideoCount() + kFps * kRecord > s->GetVideoTarget();
            },
            3000));
        return stream;
    }
    static void Hold(bool on)
    {
        auto hold = reinterpret_cast<HoldFn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("vidsrc.dll"), "FakeVidsrcSetHold")));
        ASSERT_NE(hold, nullptr);
        hold(on ? 1 : 0);
    }
    static void OpenGate()
    {
        auto open = reinterpret_cast<void(__cdecl*)()>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("vidsrc.dll"), "FakeVidsrcOpenGate")));
        ASSERT_NE(open, nullptr);
        open();
    }
    static int MaxCallsInside()
    {
        int calls = 0, inside = 0;
        FakeStats(calls, inside);
        return inside;
    }
    int ClosedCount(const std::string& moviePath)
    {
        return static_cast<int>(folder_.ReadText(moviePath.substr(folder_.Path().size()) + ".closed").size());
    }

    TestFolder folder_{"movie_stream_test"};
    int movies_ = 0;
};

// ------------------------------------------------------------- binding

TEST_F(MovieStreamTest, FormatsAndDurationComeFromTheLibrary)
{
    const struct {
        const char* settings;
        int32_t duration;
    } cases[] = {{"seconds=12", 12}, {"seconds=3 duration=3725", 3725}, {"seconds=3 duration=0", 0}};
    for (const auto& c : cases) {
        auto stream = Open(c.settings);
        const BITMAPINFOHEADER& picture = stream->GetPictureFormat();
        EXPECT_EQ(picture.biSize, 40u);
        EXPECT_EQ(picture.biWidth, 8);
        EXPECT_EQ(picture.biHeight, 4);
        EXPECT_EQ(picture.biPlanes, 1);
        EXPECT_EQ(picture.biBitCount, 24);
        EXPECT_EQ(picture.biCompression, static_cast<DWORD>(BI_RGB));
        EXPECT_EQ(picture.biSizeImage, static_cast<DWORD>(kImage));
        const WAVEFORMATEX& audio = stream->GetAudioFormat();
        EXPECT_EQ(audio.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(audio.nSamplesPerSec, 8000u);
        EXPECT_EQ(audio.nChannels, 1);
        EXPECT_EQ(audio.wBitsPerSample, 16);
        EXPECT_EQ(audio.nBlockAlign, 2);
        EXPECT_EQ(audio.nAvgBytesPerSec, static_cast<DWORD>(kBytesPerSecond));
        EXPECT_EQ(stream->GetFramesPerSecond(), kFps);
        EXPECT_EQ(stream->GetDuration(), c.duration) << c.settings;
    }
    EXPECT_TRUE(g_loadFailures.empty());
}

// Library missing, lacking a name, or refusing the file: defaults, nothing
// delivered, and the stream ends by itself at once (it would otherwise run
// for ever on silence, holding up the play queue).
TEST_F(MovieStreamTest, WithoutAWorkingLibraryTheStreamEndsAtOnceWithDefaults)
{
    const struct {
        const char* decoder;  // built file copied as vidsrc.dll, or none
        const char* settings;
        bool reported;
        unsigned long error;
        bool loaded;
    } cases[] = {
        {nullptr, "seconds=12", true, ERROR_MOD_NOT_FOUND, false},
        {"fake_vidsrc_noclose.dll", "seconds=12", true, ERROR_PROC_NOT_FOUND, false},
        {"fake_vidsrc.dll", "seconds=12 fail=1", false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decoder ? c.decoder : "no library");
        DeleteFileA(folder_.File("vidsrc.dll").c_str());
        if (c.decoder)
            UseDecoder(c.decoder);
        g_loadFailures.clear();
        auto stream = Open(c.settings, 3);
        ASSERT_EQ(g_loadFailures.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(g_loadFailures[0].second, c.error);
            EXPECT_NE(g_loadFailures[0].first.find("\\vidsrc.dll"), std::string::npos);
        }
        const BITMAPINFOHEADER& picture = stream->GetPictureFormat();
        EXPECT_EQ(picture.biWidth, 96);
        EXPECT_EQ(picture.biHeight, 64);
        EXPECT_EQ(picture.biBitCount, 24);
        EXPECT_EQ(picture.biSizeImage, 18432u);
        const WAVEFORMATEX& audio = stream->GetAudioFormat();
        EXPECT_EQ(audio.nSamplesPerSec, 22025u);
        EXPECT_EQ(audio.nChannels, 2);
        EXPECT_EQ(audio.wBitsPerSample, 16);
        EXPECT_EQ(audio.nBlockAlign, 4);
        EXPECT_EQ(audio.nAvgBytesPerSec, 88100u);
        EXPECT_EQ(stream->GetFramesPerSecond(), 16);
        EXPECT_EQ(stream->GetDuration(), 0);
        EXPECT_FALSE(stream->CanDecode());
        EXPECT_EQ(stream->IsDecoderLoaded(), c.loaded);
        EXPECT_TRUE(stream->IsEndOfStream());
        EXPECT_TRUE(WaitUntil([&] { return !stream->IsRunning(); }, 2000));
        uint8_t sound[1000];
        EXPECT_EQ(stream->ReadAudio(sound, sizeof sound), 0);
        std::vector<uint8_t> picture_(18432);
        ShownTag shown;
        EXPECT_EQ(CatchUpVideo(*stream, 5, 0, picture_.data(), 18432, shown), 0);
        stream->Close();
        EXPECT_FALSE(stream->IsRunning());
    }
}

// ------------------------------------------------------------- set-up and delivery

TEST_F(MovieStreamTest, SetUpPrimesTwoSecondsAndTheDecodeThreadFillsJustPastTheTargets)
{
    // The stand-in lets two calls through and then waits for the gate: a
    // set-up that decoded further ahead would still be inside its constructor.
    auto stream = Open("seconds=40 gate=2");
    EXPECT_EQ(stream->GetDecodePosition(), 2);
    EXPECT_EQ(stream->GetAudioCount(), 2 * kBytesPerSecond);
    EXPECT_EQ(stream->GetVideoCount(), 2 * kFps * kRecord);
    const int32_t audioCapacity = stream->GetAudioCapacity();
    const int32_t videoCapacity = stream->GetVideoCapacity();
    OpenGate();

    // Targets: 5 seconds of sound; 5 seconds of picture records.
    EXPECT_EQ(stream->GetAudioTarget(), 5 * kBytesPerSecond);
    EXPECT_EQ(stream->GetVideoTarget(), 5 * kFps * kRecord);
    // Five seconds fill the picture ring: the pass ends there.
    ASSERT_TRUE(WaitUntil([&] { return stream->GetDecodePosition() == 5; }, 3000));
    ASSERT_TRUE(WaitForAWholeDecodeStep(*stream));  // nothing beyond: the decode thread has stopped there
    EXPECT_EQ(stream->GetDecodePosition(), 5);
    EXPECT_EQ(stream->GetAudioCount(), 5 * kBytesPerSecond);
    EXPECT_EQ(stream->GetVideoCount(), 5 * kFps * kRecord);

    // Steady play: the sound is taken a second ahead of the pictures (the
    // sound buffer holds a second). Each second played is decoded again,
    // the pictures stay five seconds ahead and the sound four, and neither
    // ring ever grows.
    std::vector<uint8_t> sound(kBytesPerSecond);
    std::vector<uint8_t> picture(kImage);
    EXPECT_EQ(stream->ReadAudio(sound.data(), kBytesPerSecond), kBytesPerSecond);
    for (int played = 1; played <= 12; ++played) {
        EXPECT_EQ(stream->ReadAudio(sound.data(), kBytesPerSecond), kBytesPerSecond);
        for (int frame = 0; frame < kFps; ++frame) {
            int32_t second = -1, index = -1;
            ASSERT_EQ(stream->ReadVideoFrame(picture.data(), kImage, second, index), kImage);
            EXPECT_EQ(second, played - 1);
            EXPECT_EQ(index, frame);
        }
        ASSERT_TRUE(WaitUntil([&] { return stream->GetDecodePosition() == 5 + played; }, 3000)) << played;
        ASSERT_TRUE(WaitForAWholeDecodeStep(*stream)) << played;
        EXPECT_EQ(stream->GetDecodePosition(), 5 + played);
        EXPECT_EQ(stream->GetAudioCount(), 4 * kBytesPerSecond);
        EXPECT_EQ(stream->GetVideoCount(), 5 * kFps * kRecord);
    }
    EXPECT_EQ(stream->GetAudioCapacity(), audioCapacity);
    EXPECT_EQ(stream->GetVideoCapacity(), videoCapacity);
    EXPECT_LT(videoCapacity, 2 * stream->GetVideoTarget());
}

// The picture ring is bounded in bytes: five seconds where they fit, what
// fits of larger pictures, and never a ring that grows; a header claiming
// more picture bytes per second than the player holds is refused before
// anything is allocated for it.
TEST_F(MovieStreamTest, PictureRingIsBoundedInBytes)
{
    constexpr int64_t kRingBound = 200 * 1024 * 1024;
    const struct {
        int fps, width, height;
        int seconds;  // whole seconds of records the target holds; 0: refused
    } cases[] = {
        {25, 320, 240, 5},
        {25, 1280, 960, 2},
        {48, 1280, 960, 1},
        {50, 1280, 960, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.fps));
        const std::string settings = "fps=" + std::to_string(c.fps) + " width=" + std::to_string(c.width) +
                                     " height=" + std::to_string(c.height) + " bpp=3 rate=8000 channels=1 bits=16 seconds=30";
        auto stream = std::make_unique<CMovieStream>(Movie(settings), 0, folder_.Path());
        EXPECT_EQ(stream->CanDecode(), c.seconds > 0);
        EXPECT_EQ(stream->IsTooLarge(), c.seconds == 0);
        const int64_t secondOfRecords = static_cast<int64_t>(c.fps) * (c.width * c.height * 3 + 8);
        if (c.seconds > 0) {
            EXPECT_EQ(stream->GetVideoTarget() / secondOfRecords, c.seconds);
            EXPECT_LE(stream->GetVideoTarget(), kRingBound);
            EXPECT_LE(stream->GetVideoCapacity(), stream->GetVideoTarget() + 16);
        } else {
            EXPECT_TRUE(stream->IsEndOfStream());
            EXPECT_LE(stream->GetVideoCapacity(), 16);
        }
    }
}

// Everything the decoder delivers comes out once, in order, with the right
// tags; then the stream drains, the decode thread ends and the library is
// closed exactly once.
TEST_F(MovieStreamTest, DeliversExactSecondsAndTaggedPicturesThenEnds)
{
    const std::string movie = Movie(std::string(kSmallMovie) + " seconds=9");
    auto stream = std::make_unique<CMovieStream>(movie, 3, folder_.Path());
    EXPECT_EQ(stream->GetBaseSecond(), 3);
    const DWORD decodeThread = stream->GetDecodeThreadId();
    int32_t soundBytes = 0, records = 0;
    std::vector<uint8_t> sound(3000), picture(kImage);
    bool soundOk = true, picturesOk = true;
    const DWORD start = GetTickCount();
    while (stream->IsRunning() && GetTickCount() - start < 10000) {
        int32_t n = stream->ReadAudio(sound.data(), static_cast<int32_t>(sound.size()));
        for (int32_t i = 0; i < n; ++i, ++soundBytes)
            soundOk = soundOk && sound[i] == SoundByte(3 + soundBytes / kBytesPerSecond, soundBytes % kBytesPerSecond);
        int32_t second = -1, frame = -1;
        if (stream->GetVideoCount() >= kRecord &&
            stream->ReadVideoFrame(picture.data(), kImage, second, frame) == kImage) {
            const int32_t wantSecond = 3 + records / kFps, wantFrame = records % kFps;
            picturesOk = picturesOk && second == wantSecond && frame == wantFrame &&
                         IsPicture(picture.data(), wantSecond, wantFrame);
            ++records;
        }
        if (n == 0)
            Sleep(1);
    }
    EXPECT_FALSE(stream->IsRunning());
    EXPECT_TRUE(soundOk);
    EXPECT_TRUE(picturesOk);
    EXPECT_EQ(soundBytes, 6 * kBytesPerSecond);
    EXPECT_EQ(records, 6 * kFps);
    EXPECT_TRUE(stream->IsEndOfStream());
    EXPECT_TRUE(ThreadHasEnded(decodeThread, 3000));
    EXPECT_EQ(stream->ReadAudio(sound.data(), 10), 0);  // closed: nothing more
    stream.reset();
    EXPECT_EQ(ClosedCount(movie), 1);
}

TEST_F(MovieStreamTest, StartBeyondTheEndEndsAtOnce)
{
    const std::string movie = Movie(std::string(kSmallMovie) + " seconds=5");
    auto stream = std::make_unique<CMovieStream>(movie, 8, folder_.Path());
    EXPECT_TRUE(stream->IsEndOfStream());
    EXPECT_EQ(stream->GetBaseSecond(), 8);
    EXPECT_EQ(stream->GetAudioCount(), 0);
    EXPECT_TRUE(WaitUntil([&] { return !stream->IsRunning(); }, 3000));
    EXPECT_TRUE(ThreadHasEnded(stream->GetDecodeThreadId(), 3000));
    uint8_t byte;
    EXPECT_EQ(stream->ReadAudio(&byte, 1), 0);
    stream.reset();
    EXPECT_EQ(ClosedCount(movie), 1);
}

// A decoder that never delivers pictures: each fill pass makes one call, the
// video ring stays empty, a picture pull reads nothing, and the sound ring
// fills to its target and no further.
TEST_F(MovieStreamTest, SecondsWithoutPicturesLeaveTheVideoRingEmpty)
{
    auto stream = Open("seconds=12 pictures=0", 0);
    EXPECT_EQ(stream->GetVideoCount(), 0);
    EXPECT_LE(stream->GetAudioCount(), 2 * kBytesPerSecond);  // one call at set-up, perhaps one step since
    std::vector<uint8_t> picture(kImage);
    ShownTag shown;
    EXPECT_EQ(CatchUpVideo(*stream, 0, 0, picture.data(), kImage, shown), 0);
    ASSERT_TRUE(WaitUntil([&] { return stream->GetAudioCount() > stream->GetAudioTarget(); }, 3000));
    ASSERT_TRUE(WaitForAWholeDecodeStep(*stream));  // and no further
    EXPECT_EQ(stream->GetAudioCount(), 6 * kBytesPerSecond);
    EXPECT_FALSE(stream->IsEndOfStream());
    EXPECT_EQ(stream->GetVideoCount(), 0);
    EXPECT_EQ(stream->GetDecodedSeconds(), 0);  // seconds are counted by their pictures
}

// ------------------------------------------------------------- picture catch-up

TEST_F(MovieStreamTest, CatchUpReadsUpToTheClockAndDropsPassedPictures)
{
    auto stream = OpenFilled("seconds=12");
    std::vector<uint8_t> picture(kImage);
    ShownTag shown;
    // Nothing held yet: the clock's first picture is read even at (0, 0).
    EXPECT_EQ(CatchUpVideo(*stream, 0, 0, picture.data(), kImage, shown), 1);
    EXPECT_TRUE(shown.valid);
    EXPECT_TRUE(IsPicture(picture.data(), 0, 0));
    EXPECT_EQ(CatchUpVideo(*stream, 2, 1, picture.data(), kImage, shown), 9);
    EXPECT_EQ(shown.second, 2);
    EXPECT_EQ(shown.frame, 1);
    EXPECT_TRUE(IsPicture(picture.data(), 2, 1));
    // A clock behind the picture held reads nothing; so does the clock naming
    // the picture held (reading on would show the next one early).
    EXPECT_EQ(CatchUpVideo(*stream, 1, 3, picture.data(), kImage, shown), 0);
    EXPECT_EQ(CatchUpVideo(*stream, 2, 1, picture.data(), kImage, shown), 0);
    EXPECT_TRUE(IsPicture(picture.data(), 2, 1));
    EXPECT_EQ(CatchUpVideo(*stream, 2, 2, picture.data(), kImage, shown), 1);
    EXPECT_TRUE(IsPicture(picture.data(), 2, 2));
    // Past the end: each pull reads what the decode thread has put there (a
    // dry ring ends the pull), until none is left; the sound is taken too,
    // as it would be played.
    int read = 0;
    std::vector<uint8_t> sink(kBytesPerSecond);
    EXPECT_TRUE(WaitUntil(
        [&] {
            stream->ReadAudio(sink.data(), kBytesPerSecond);
            read += CatchUpVideo(*stream, 40, 0, picture.data(), kImage, shown);
            return stream->IsEndOfStream() && stream->GetVideoCount() == 0;
        },
        5000));
    EXPECT_EQ(read, 9 * kFps + 1) << "eos " << stream->IsEndOfStream() << " position " << stream->GetDecodePosition()
                                  << " video " << stream->GetVideoCount() << " running " << stream->IsRunning()
                                  << " audio " << stream->GetAudioCount();
    EXPECT_EQ(shown.second, 11);
    EXPECT_EQ(shown.frame, 3);
}

// ------------------------------------------------------------- seeking and speed

TEST_F(MovieStreamTest, ForwardSeekLandsOnTheTargetAndReportsIt)
{
    auto stream = Open("seconds=40");
    stream->RequestSeek(25, GetCurrentThreadId());
    ASSERT_TRUE(WaitForThreadMessage(WM_STREAM_SEEK_DONE, 5000));
    EXPECT_EQ(stream->GetBaseSecond(), 25);
    uint8_t sound[4];
    ASSERT_EQ(stream->ReadAudio(sound, 4), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sound[i], SoundByte(25, i));
    std::vector<uint8_t> picture(kImage);
    int32_t second = -1, frame = -1;
    ASSERT_EQ(stream->ReadVideoFrame(picture.data(), kImage, second, frame), kImage);
    EXPECT_EQ(second, 25);
    EXPECT_EQ(frame, 0);
    EXPECT_TRUE(IsPicture(picture.data(), 25, 0));
}

// A seek to a second behind the decode position starts the movie again and
// lands exactly there (the decoder only goes forward).
TEST_F(MovieStreamTest, SeekBehindTheDecodePositionLandsOnTheTarget)
{
    auto stream = OpenFilled("seconds=40");
    ASSERT_GT(stream->GetDecodePosition(), 3);
    const int32_t target = stream->GetDecodePosition() - 3;
    stream->RequestSeek(target, GetCurrentThreadId());
    ASSERT_TRUE(WaitForThreadMessage(WM_STREAM_SEEK_DONE, 5000));
    EXPECT_EQ(stream->GetBaseSecond(), target);
    uint8_t sound[4];
    ASSERT_EQ(stream->ReadAudio(sound, 4), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sound[i], SoundByte(target, i));
    std::vector<uint8_t> picture(kImage);
    int32_t second = -1, frame = -1;
    ASSERT_EQ(stream->ReadVideoFrame(picture.data(), kImage, second, frame), kImage);
    EXPECT_EQ(second, target);
    EXPECT_TRUE(IsPicture(picture.data(), target, 0));
}

// A long skip (20 ms per decoder call, 2000 seconds) never holds up the
// requester, a second request during it replaces its target, and Close
// during it returns within a fraction of a second.
TEST_F(MovieStreamTest, LongSkipsGiveWayToNewRequestsAndToClose)
{
    auto stream = Open("seconds=3000 delayms=20");
    DWORD start = GetTickCount();
    stream->RequestSeek(2000, GetCurrentThreadId());
    EXPECT_LT(GetTickCount() - start, kAtOnceMs);
    Sleep(200);  // the skip is under way
    start = GetTickCount();
    stream->RequestSeek(30, GetCurrentThreadId());
    EXPECT_LT(GetTickCount() - start, kAtOnceMs);
    ASSERT_TRUE(WaitForThreadMessage(WM_STREAM_SEEK_DONE, 5000));  // one report, for the newer target
    EXPECT_EQ(stream->GetBaseSecond(), 30);
    std::vector<uint8_t> picture(kImage);
    int32_t second = -1, frame = -1;
    ASSERT_EQ(stream->ReadVideoFrame(picture.data(), kImage, second, frame), kImage);
    EXPECT_TRUE(IsPicture(picture.data(), 30, 0));
    EXPECT_FALSE(WaitForThreadMessage(WM_STREAM_SEEK_DONE, 300));

    stream->RequestSeek(2500, GetCurrentThreadId());
    Sleep(200);
    start = GetTickCount();
    stream->Close();
    const DWORD closeMs = GetTickCount() - start;
    EXPECT_LT(closeMs, kAtOnceMs);
    std::printf("[ measure  ] Close during a skip of 2470 seconds returned after %lu ms\n",
                static_cast<unsigned long>(closeMs));
    EXPECT_FALSE(stream->IsRunning());
    EXPECT_FALSE(WaitForThreadMessage(WM_STREAM_SEEK_DONE, 100));
}

// The skip and priming of a stream being built stop when the builder's
// cancel flag is raised from another thread; the stream then ends.
TEST_F(MovieStreamTest, CancelledOpenStopsSkippingAtOnce)
{
    const std::string movie = Movie(std::string(kSmallMovie) + " seconds=3000 delayms=20");
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        Sleep(200);
        cancel = true;
    });
    const DWORD start = GetTickCount();
    CMovieStream stream(movie, 2000, folder_.Path(), &cancel);
    const DWORD builtMs = GetTickCount() - start;
    canceller.join();
    EXPECT_LT(builtMs, 200 + kAtOnceMs);
    EXPECT_TRUE(stream.IsEndOfStream());
    EXPECT_TRUE(WaitUntil([&] { return !stream.IsRunning(); }, 2000));
}

TEST_F(MovieStreamTest, FastForwardMutesDropsSoundAndReturnsAtTheDecodePosition)
{
    auto stream = Open("seconds=60");
    RecordingSound sound;
    stream->SetSpeed(0, sound, 1);  // 1X in normal play: nothing
    EXPECT_TRUE(sound.calls.empty());

    stream->SetSpeed(2, sound, 1);
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"SetMute on"}));
    EXPECT_EQ(stream->GetSpeedIndex(), 2);
    EXPECT_EQ(stream->GetDirection(), 1);
    // A seek asked for now waits for normal play.
    stream->RequestSeek(30, GetCurrentThreadId());

    // Take all sound and some pictures: the decode thread refills only
    // pictures while fast forwarding.
    std::vector<uint8_t> drain(10 * kBytesPerSecond), picture(kImage);
    stream->ReadAudio(drain.data(), static_cast<int32_t>(drain.size()));
    int32_t second, frame;
    for (int i = 0; i < 12; ++i)
        stream->ReadVideoFrame(picture.data(), kImage, second, frame);
    ASSERT_TRUE(WaitUntil([&] { return stream->GetVideoCount() + kFps * kRecord > stream->GetVideoTarget(); }, 3000));
    EXPECT_EQ(stream->GetAudioCount(), 0);
    EXPECT_FALSE(WaitForThreadMessage(WM_STREAM_SEEK_DONE, 300));
    EXPECT_EQ(stream->GetBaseSecond(), 0);

    stream->SetSpeed(3, sound, 1);  // another fast speed: switches in place
    EXPECT_EQ(stream->GetSpeedIndex(), 3);
    EXPECT_EQ(stream->GetDirection(), 1);
    EXPECT_EQ(sound.calls.size(), 1u);

    sound.calls.clear();
    const int32_t position = stream->GetDecodePosition();
    stream->SetSpeed(0, sound, 1);
    EXPECT_EQ(sound.calls,
              (std::vector<std::string>{"StopAndRewind", "SetMute off", "Restart " + std::to_string(position)}));
    EXPECT_EQ(stream->GetSpeedIndex(), 0);
    EXPECT_EQ(stream->GetDirection(), 0);
    // The pending seek is carried out now that normal play is back.
    ASSERT_TRUE(WaitForThreadMessage(WM_STREAM_SEEK_DONE, 5000));
    EXPECT_EQ(stream->GetBaseSecond(), 30);
}

TEST_F(MovieStreamTest, LeavingFastForwardPrimesFromTheDecodePosition)
{
    auto stream = Open("seconds=60");
    RecordingSound sound;
    stream->SetSpeed(1, sound, 1);
    Hold(true);  // nothing more from the decode thread: the rings show what 1X put there
    const int32_t position = stream->GetDecodePosition();
    Hold(false);
    stream->SetSpeed(0, sound, 1);
    EXPECT_EQ(stream->GetBaseSecond(), position);
    uint8_t first[2];
    ASSERT_EQ(stream->ReadAudio(first, 2), 2);
    EXPECT_EQ(first[0], SoundByte(position, 0));
    std::vector<uint8_t> picture(kImage);
    int32_t second = -1, frame = -1;
    ASSERT_EQ(stream->ReadVideoFrame(picture.data(), kImage, second, frame), kImage);
    EXPECT_EQ(second, position);
    EXPECT_EQ(frame, 0);
}

// ------------------------------------------------------------- the library's skip

// Where a stream lands after moving over many seconds, and what it cost.
struct Landing {
    int32_t base = -1;
    bool ended = false;
    std::vector<uint8_t> sound;  // the first bytes of sound after the move
    int32_t second = -1, frame = -1;
    bool picture = false;  // the record read is the stand-in's picture of its tag
    int decoderCalls = 0;
    int closes = 0;  // AmvClose calls so far (a reopen closes once)
    bool operator==(const Landing& o) const
    {
        return base == o.base && ended == o.ended && sound == o.sound && second == o.second && frame == o.frame &&
               picture == o.picture;
    }
};

int DecoderCalls()
{
    int calls = 0, inside = 0;
    FakeStats(calls, inside);
    return calls;
}

// Opening at a start second (the reopen of a backward seek) and seeking
// forward, backward, to the end and past it give the same second, picture
// and sound with the library's skip as without it; with it, the seconds
// passed over are not decoded (the stand-in counts its calls) and a seek
// backward does not reopen the movie.
TEST_F(MovieStreamTest, TheLibrarysSkipLandsWhereDecodingLandsWithoutDecoding)
{
    constexpr int32_t kSeconds = 3000;
    const struct {
        const char* name;
        int32_t start;
        int32_t seek;  // -1: none
    } cases[] = {
        {"start", 2500, -1},       {"forward", 0, 2400},         {"backward", 2500, 1000},
        {"to the end", 0, kSeconds}, {"past the end", 0, kSeconds + 100}, {"start past the end", kSeconds + 100, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Landing landed[2];
        for (int withSkip = 0; withSkip < 2; ++withSkip) {
            UseDecoder(withSkip ? "fake_vidsrc_seek.dll" : "fake_vidsrc.dll");
            // Held here so that its counts outlive a stream that ends itself.
            HMODULE library = LoadLibraryA(folder_.File("vidsrc.dll").c_str());
            ASSERT_NE(library, nullptr);
            const std::string movie = Movie(std::string(kSmallMovie) + " seconds=" + std::to_string(kSeconds));
            const int callsBeforeOpen = DecoderCalls();
            auto stream = std::make_unique<CMovieStream>(movie, c.start, folder_.Path());
            EXPECT_EQ(stream->CanSkipSeconds(), withSkip == 1);
            const int callsBeforeSeek = DecoderCalls();
            if (c.seek >= 0) {
                stream->RequestSeek(c.seek, GetCurrentThreadId());
                EXPECT_TRUE(WaitForThreadMessage(WM_STREAM_SEEK_DONE, 20000));
            }
            Landing& l = landed[withSkip];
            l.decoderCalls = DecoderCalls() - (c.seek >= 0 ? callsBeforeSeek : callsBeforeOpen);
            l.closes = ClosedCount(movie);
            l.base = stream->GetBaseSecond();
            l.ended = stream->IsEndOfStream();
            l.sound.resize(8);
            l.sound.resize(static_cast<size_t>(std::max(0, stream->ReadAudio(l.sound.data(), 8))));
            std::vector<uint8_t> picture(kImage);
            if (stream->ReadVideoFrame(picture.data(), kImage, l.second, l.frame) == kImage)
                l.picture = IsPicture(picture.data(), l.second, l.frame);
            stream.reset();
            FreeLibrary(library);
        }
        const Landing& decoded = landed[0];
        const Landing& skipped = landed[1];
        EXPECT_TRUE(decoded == skipped) << "base " << decoded.base << "/" << skipped.base << ", second "
                                        << decoded.second << "/" << skipped.second;
        const int32_t target = c.seek >= 0 ? c.seek : c.start;
        EXPECT_EQ(skipped.base, target);
        EXPECT_EQ(skipped.ended, target >= kSeconds);
        if (target < kSeconds) {
            EXPECT_TRUE(skipped.picture);
            EXPECT_EQ(skipped.second, target);
            ASSERT_EQ(skipped.sound.size(), 8u);
            EXPECT_EQ(skipped.sound[0], SoundByte(target, 0));
        } else {
            EXPECT_TRUE(skipped.sound.empty());
            EXPECT_EQ(skipped.second, -1);
        }
        // Decoding passes over every second up to the target (from 0 when
        // it goes back); the skip decodes about the rings' five seconds.
        const int32_t passed = std::min(target, kSeconds) - (c.seek > c.start ? 6 : 0);
        EXPECT_GE(decoded.decoderCalls, passed);
        EXPECT_LE(skipped.decoderCalls, 20);
        if (target < kSeconds) {  // (at the end the stream closes itself)
            EXPECT_EQ(skipped.closes, 0);
            EXPECT_EQ(decoded.closes, std::string(c.name) == "backward" ? 1 : 0);
        }
    }
}

// Fast forward: when the clock has run past everything decoded, the seconds
// before the one it names are not decoded only to be dropped; the picture
// shown is the same, up to and past the end of the movie.
TEST_F(MovieStreamTest, FastForwardCatchUpSkipsTheSecondsTheClockPassed)
{
    constexpr int32_t kSeconds = 3000;
    const struct {
        int32_t second, frame;
        int32_t shownSecond, shownFrame;
    } cases[] = {
        {2000, 2, 2000, 2},
        {kSeconds + 50, 0, kSeconds - 1, kFps - 1},  // past the end: the last picture stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        int calls[2] = {};
        for (int withSkip = 0; withSkip < 2; ++withSkip) {
            UseDecoder(withSkip ? "fake_vidsrc_seek.dll" : "fake_vidsrc.dll");
            HMODULE library = LoadLibraryA(folder_.File("vidsrc.dll").c_str());
            ASSERT_NE(library, nullptr);
            auto stream = Open("seconds=" + std::to_string(kSeconds));
            RecordingSound sound;
            stream->SetSpeed(3, sound, 1);
            const int before = DecoderCalls();
            std::vector<uint8_t> picture(kImage);
            ShownTag shown;
            // Pulls as the clock's ticks would, until the picture named (or,
            // past the end, the movie's last) is up.
            EXPECT_TRUE(WaitUntil(
                [&] {
                    CatchUpVideo(*stream, c.second, c.frame, picture.data(), kImage, shown);
                    return (shown.valid && shown.second == c.shownSecond && shown.frame == c.shownFrame) ||
                           !stream->IsRunning();
                },
                30000));
            calls[withSkip] = DecoderCalls() - before;
            EXPECT_EQ(shown.second, c.shownSecond);
            EXPECT_EQ(shown.frame, c.shownFrame);
            EXPECT_TRUE(IsPicture(picture.data(), c.shownSecond, c.shownFrame));
            if (c.second >= kSeconds) {
                EXPECT_TRUE(WaitUntil([&] { return stream->IsEndOfStream(); }, 3000));
            } else {
                // Fast forward goes on from there.
                int32_t second = -1, frame = -1;
                ASSERT_TRUE(WaitUntil([&] { return stream->EnsureVideoFrame(kRecord); }, 3000));
                ASSERT_EQ(stream->ReadVideoFrame(picture.data(), kImage, second, frame), kImage);
                EXPECT_TRUE(IsPicture(picture.data(), c.second, c.frame + 1));
            }
            stream.reset();
            FreeLibrary(library);
        }
        EXPECT_GE(calls[0], std::min(c.second, kSeconds) - 10);
        EXPECT_LE(calls[1], 20);
    }
}

// ------------------------------------------------------------- adjust

TEST_F(MovieStreamTest, ResyncActsOnlyOutsideItsThresholds)
{
    auto stream = OpenFilled("seconds=60");
    Hold(true);
    RecordingSound sound;
    std::vector<uint8_t> drain(6 * kBytesPerSecond);
    // Five seconds of each: lead 0, below the 0.5 threshold... first move the
    // sound to a lead of 0.75, inside [0.5, 1.0]: nothing happens.
    stream->ReadAudio(drain.data(), kBytesPerSecond * 3 / 4);
    stream->Resync(sound);
    EXPECT_TRUE(sound.calls.empty());
    // Lead 1.75: keep min(5, 3) = 3 seconds and restart at 5 - 3.
    stream->ReadAudio(drain.data(), kBytesPerSecond);
    stream->Resync(sound);
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"StopAndRewind", "Restart 2"}));
    EXPECT_EQ(stream->GetAudioCount(), 3 * kBytesPerSecond);
    EXPECT_EQ(stream->GetVideoCount(), 3 * kFps * kRecord);
    // What is kept is the newest: the oldest record left is second 2.
    std::vector<uint8_t> picture(kImage);
    int32_t second = -1, frame = -1;
    ASSERT_EQ(stream->ReadVideoFrame(picture.data(), kImage, second, frame), kImage);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(frame, 0);
}

}  // namespace

// Holds a stream's decode lock the way the decode thread does while it
// appends a second to the rings (the stream's friend: outside the unnamed
// namespace).
class CMovieStreamTestPeer {
public:
    static std::unique_lock<CRecursiveLock> LockDecode(CMovieStream& stream)
    {
        return std::unique_lock<CRecursiveLock>(stream.m_decodeLock);
    }
};

namespace {

// The adjust step runs on every clock tick of the notification thread: while
// the decode thread appends a second (its decode lock held for the whole
// copy) the step returns at once and acts at a later tick instead.
TEST_F(MovieStreamTest, ResyncNeverWaitsForAnAppend)
{
    auto stream = OpenFilled("seconds=60");
    Hold(true);
    RecordingSound sound;
    std::vector<uint8_t> drain(2 * kBytesPerSecond);
    stream->ReadAudio(drain.data(), kBytesPerSecond * 7 / 4);  // lead 1.75: acts when it looks
    std::atomic<bool> held{false}, release{false};
    std::thread appender([&] {
        auto lock = CMovieStreamTestPeer::LockDecode(*stream);
        held = true;
        // Bounded, so that a step that waits fails instead of hanging.
        for (int waited = 0; !release.load() && waited < 3 * static_cast<int>(kAtOnceMs); waited += 5)
            Sleep(5);
    });
    ASSERT_TRUE(WaitUntil([&] { return held.load(); }, 3000));
    const DWORD start = GetTickCount();
    stream->Resync(sound);
    const DWORD tookMs = GetTickCount() - start;
    release = true;
    appender.join();
    EXPECT_LT(tookMs, kAtOnceMs);
    EXPECT_TRUE(sound.calls.empty());
    stream->Resync(sound);  // the next tick
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"StopAndRewind", "Restart 2"}));
}

// Nothing to keep: the sound restarts at the decode position and the decode
// thread refills from there; nothing is decoded on the caller's thread.
TEST_F(MovieStreamTest, ResyncWithNothingToKeepRestartsAtTheDecodePosition)
{
    auto stream = OpenFilled("seconds=60");
    RecordingSound sound;
    Hold(true);
    std::vector<uint8_t> drain(6 * kBytesPerSecond);
    stream->ReadAudio(drain.data(), kBytesPerSecond * 9 / 2);  // half a second of sound left
    const int calls = DecoderCalls();
    stream->Resync(sound);
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"StopAndRewind", "Restart 5"}));
    EXPECT_EQ(stream->GetAudioCount(), 0);
    EXPECT_EQ(stream->GetVideoCount(), 0);
    EXPECT_LE(DecoderCalls() - calls, 1);  // at most the decode thread's own held call
    Hold(false);
    ASSERT_TRUE(WaitUntil([&] { return stream->GetAudioCount() > 0; }, 3000));
    uint8_t first;
    ASSERT_EQ(stream->ReadAudio(&first, 1), 1);
    EXPECT_EQ(first, SoundByte(5, 0));
}

// The notification thread's whole path (sound, picture catch-up, adjust)
// answers while the decode thread is inside a decoder call that does not
// return: the stand-in lets two calls through, then holds the third until
// its gate opens.
TEST_F(MovieStreamTest, ConsumersNeverWaitForADecoderCall)
{
    const int callsBefore = DecoderCalls();
    auto stream = Open("seconds=60 gate=2");
    // Set-up's two calls, then the decode thread's first, held.
    ASSERT_TRUE(WaitUntil([&] { return DecoderCalls() >= callsBefore + 3; }, 3000));
    RecordingSound sound;
    std::vector<uint8_t> sink(kBytesPerSecond), picture(kImage);
    ShownTag shown;
    DWORD longestMs = 0;
    auto timed = [&](const std::function<void()>& call) {
        const DWORD start = GetTickCount();
        call();
        longestMs = std::max<DWORD>(longestMs, GetTickCount() - start);
    };
    int32_t soundBytes = 0;
    int pictures = 0;
    for (int tick = 0; tick < 120; ++tick) {  // three seconds of 40 ticks, the ring running dry
        timed([&] { soundBytes += stream->ReadAudio(sink.data(), kBytesPerSecond / 40); });
        timed([&] { pictures += CatchUpVideo(*stream, tick / 40, (tick % 40) * kFps / 40, picture.data(), kImage, shown); });
        timed([&] { stream->Resync(sound); });
    }
    EXPECT_LT(longestMs, kAtOnceMs);  // the held call lasts up to 20 s
    EXPECT_GT(soundBytes, 0);
    EXPECT_GT(pictures, 0);
    OpenGate();
    EXPECT_TRUE(WaitUntil([&] { return stream->GetVideoCount() > 0; }, 5000));
}

TEST_F(MovieStreamTest, ResyncNeverActsNearTheEndAfterTheEndOrInFastForward)
{
    const struct {
        const char* settings;
        bool fastForward;
    } cases[] = {
        {"seconds=14", false},                       // 14 - 5 < 10
        {"seconds=15", false},                       // exactly 10 left would act; 15 - 5 = 10
        {"seconds=5 endwith=1 duration=60", false},  // end of stream reached
        {"seconds=60", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        auto stream = OpenFilled(c.settings);
        Hold(true);
        RecordingSound sound;
        if (c.fastForward)
            stream->SetSpeed(1, sound, 1);
        sound.calls.clear();
        stream->Resync(sound);  // lead 0 is below the threshold
        const bool acts = std::string(c.settings) == "seconds=15";
        EXPECT_EQ(!sound.calls.empty(), acts);
    }
}

// ------------------------------------------------------------- clock tick

class RecordingFrames : public IFrameTarget {
public:
    std::vector<std::pair<int, int>> shown;
    bool adjust = false;
    void ShowFrame(int second, int frame) override { shown.emplace_back(second, frame); }
    bool IsAdjustOn() const override { return adjust; }
};

TEST_F(MovieStreamTest, ClockTickReportsEvenSecondsShowsTheFrameAndResyncsWhenAdjusting)
{
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    CStreamLock streamLock;
    std::unique_ptr<CMovieStream> owned = Open("seconds=60");
    CMovieStream* stream = owned.get();
    Hold(true);
    CPresentationClock clock;
    RecordingSound sound;
    RecordingFrames frames;

    RunPresentationTick(clock, 4 * kBytesPerSecond + kBytesPerSecond / 2, streamLock, stream, window, &frames, sound);
    RunPresentationTick(clock, 5 * kBytesPerSecond, streamLock, stream, window, &frames, sound);
    EXPECT_EQ(frames.shown, (std::vector<std::pair<int, int>>{{4, 2}, {5, 0}}));
    EXPECT_TRUE(sound.calls.empty());  // adjust off
    MSG message;
    std::vector<WPARAM> progress;
    while (PeekMessageA(&message, window, WM_PLAYER_PROGRESS, WM_PLAYER_PROGRESS, PM_REMOVE))
        progress.push_back(message.wParam);
    EXPECT_EQ(progress, (std::vector<WPARAM>{4}));

    frames.adjust = true;  // lead 0: Resync acts
    RunPresentationTick(clock, 5 * kBytesPerSecond, streamLock, stream, window, &frames, sound);
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"StopAndRewind", "Restart 0"}));

    CMovieStream* none = nullptr;  // the engine cleared the reference
    RunPresentationTick(clock, 6 * kBytesPerSecond, streamLock, none, window, &frames, sound);
    EXPECT_EQ(frames.shown.size(), 3u);
    DestroyWindow(window);
}

// ------------------------------------------------------------- closing races

// The decode thread ends on its own (the start lies beyond the end) while
// Close comes from outside at varying moments: one teardown, no hang, no
// thread or handle left behind.
TEST_F(MovieStreamTest, CloseRacesTheDecodeThreadsOwnEnd)
{
    const std::string movie = Movie(std::string(kSmallMovie) + " seconds=1");
    const int threadsBefore = CountProcessThreads();
    {  // the probes see a stream's decode thread and its handles
        auto stream = Open("seconds=30");
        EXPECT_EQ(CountProcessThreads(), threadsBefore + 1);
    }
    const uintptr_t handlesBefore = HandleHighWater();
    constexpr int kRounds = 300;
    for (int round = 0; round < kRounds; ++round) {
        auto stream = std::make_unique<CMovieStream>(movie, 2, folder_.Path());
        for (int spin = 0; spin < (round % 25) * 40; ++spin)
            YieldProcessor();
        if (round % 5 == 4)
            Sleep(round % 3);
        if (round % 7 != 0)
            stream->Close();  // else the destructor is the outside closer
        stream.reset();
    }
    EXPECT_EQ(ClosedCount(movie), kRounds);  // AmvClose once per stream
    EXPECT_TRUE(WaitUntil([&] { return CountProcessThreads() <= threadsBefore; }, 3000))
        << CountProcessThreads() << " threads, " << threadsBefore << " before";
    EXPECT_LE(HandleHighWater(), handlesBefore + 4 * 4);
}

// Close from the UI side while a consumer pulls sound and pictures under the
// engine's stream lock and the decode thread decodes: no deadlock, no crash,
// the library is never entered twice at once, and the streams, whose locks
// the threads have met at, leave no handle of any type behind.
TEST_F(MovieStreamTest, CloseWhileConsumersPull)
{
    const int threadsBefore = CountProcessThreads();
    constexpr int kRounds = 40;
    constexpr int kHandleMargin = 2;  // per object type
    ProcessHandles handlesBefore;
    for (int round = 0; round < kRounds; ++round) {
        if (round == 1) {  // after what the first stream sets up once
            ASSERT_TRUE(CountProcessHandles(GetCurrentProcessId(), handlesBefore));
        }
        CStreamLock streamLock;
        std::unique_ptr<CMovieStream> owned = Open("seconds=40 delayms=1");
        CMovieStream* stream = owned.get();
        std::atomic<bool> stop{false};
        std::atomic<int> maxInside{0};
        std::thread consumer([&] {
            std::vector<uint8_t> sound(4000), picture(kImage);
            ShownTag shown;
            uint32_t played = 0;
            CPresentationClock clock;
            while (!stop) {
                std::lock_guard<CStreamLock> guard(streamLock);
                if (!stream)
                    continue;
                played += static_cast<uint32_t>(stream->ReadAudio(sound.data(), 4000));
                ClockReading r = clock.Evaluate(played + 16000, kBytesPerSecond, kFps, 0, 0);
                CatchUpVideo(*stream, r.second, r.frame, picture.data(), kImage, shown);
                maxInside = std::max(maxInside.load(), MaxCallsInside());
            }
        });
        Sleep(round % 4 * 5);
        {
            std::lock_guard<CStreamLock> guard(streamLock);
            stream->Close();
        }
        Sleep(round % 3);
        {
            std::lock_guard<CStreamLock> guard(streamLock);
            stream = nullptr;
            owned.reset();
        }
        stop = true;
        consumer.join();
        EXPECT_LE(maxInside.load(), 1);
    }
    EXPECT_TRUE(WaitUntil([&] { return CountProcessThreads() <= threadsBefore; }, 3000));
    ProcessHandles handlesAfter;
    ASSERT_TRUE(CountProcessHandles(GetCurrentProcessId(), handlesAfter));
    for (const auto& type : handlesAfter.byType)
        EXPECT_LE(type.second, handlesBefore.Of(type.first) + kHandleMargin) << "handles of object type " << type.first;
}

}  // namespace
