// CMovieStream with the real decoder library "vidsrc.dll", loaded from the
// program folder (where the build puts it), on movies made here with the
// encoder library vidpack. Runs under Wine; every wait is bounded.
#include "engine/movie_stream.h"
#include "test_folder.h"
#include "wait_until.h"
#include "test_movies.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 96, kHeight = 64, kFps = 10, kRate = 22050;
constexpr int32_t kImage = kWidth * kHeight * 3;

class FakeSound : public IStreamSoundControl {
public:
    bool StopAndRewind() override { return true; }
    int Restart(int) override { return 1; }
    void SetMute(bool) override {}
};

int g_reports = 0;
void CountReport(const char*, unsigned long)
{
    ++g_reports;
}

// Writes an AMV movie of `seconds` seconds whose pictures name themselves;
// lengthField is the packed length the header carries (and the decoder
// reports); namingTone: the sound names its second too.
bool MakeMovie(const std::string& path, int seconds, int32_t lengthField, bool namingTone = false)
{
    MovieRecipe recipe;
    recipe.namingTone = namingTone;
    recipe.seconds = seconds;
    recipe.width = kWidth;
    recipe.height = kHeight;
    recipe.framesPerSecond = kFps;
    recipe.sampleRate = kRate;
    recipe.lengthField = lengthField;
    return MakeMovie(path, recipe);
}

bool LooksLike(const std::vector<uint8_t>& picture, int second, int frame)
{
    uint8_t bgr[3];
    PictureColour(second, frame, bgr);
    const size_t centre = (static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2) * 3;
    for (int c = 0; c < 3; ++c)
        if (std::abs(picture[centre + c] - bgr[c]) > 4)
            return false;
    return true;
}

class VidsrcStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_reports = 0;
        CDecoderLib::SetLoadFailureReporter(&CountReport);
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    }
    void TearDown() override { CDecoderLib::SetLoadFailureReporter(nullptr); }
    std::string Movie(int seconds, int32_t lengthField)
    {
        std::string path = folder_.File("movie" + std::to_string(seconds) + "_" + std::to_string(lengthField) + ".amv");
        EXPECT_TRUE(MakeMovie(path, seconds, lengthField));
        return path;
    }
    TestFolder folder_{"vidsrc_stream"};
};

// A file the library refuses: null from AmvInforInit, no message, defaults,
// nothing delivered; the stream says it cannot decode and ends by itself.
TEST_F(VidsrcStreamTest, FileTheLibraryRefusesKeepsTheDefaults)
{
    folder_.WriteText("not_a_movie.amv", "this is no AMV file");
    for (const std::string& path : {folder_.File("not_a_movie.amv"), folder_.File("missing.amv")}) {
        CMovieStream stream(path, 0);
        EXPECT_EQ(g_reports, 0);
        EXPECT_EQ(stream.GetPictureFormat().biWidth, 96);
        EXPECT_EQ(stream.GetAudioFormat().nSamplesPerSec, 22025u);
        EXPECT_EQ(stream.GetFramesPerSecond(), 16);
        EXPECT_EQ(stream.GetDuration(), 0);
        EXPECT_FALSE(stream.CanDecode());
        EXPECT_TRUE(stream.IsDecoderLoaded());
        EXPECT_TRUE(WaitUntil([&] { return !stream.IsRunning(); }, 2000));
        uint8_t sound[64];
        EXPECT_EQ(stream.ReadAudio(sound, sizeof sound), 0);
        stream.Close();
        EXPECT_FALSE(stream.IsRunning());
    }
}

TEST_F(VidsrcStreamTest, FormatsAndDurationOfAnEncodedMovie)
{
    const std::string path = Movie(2, (1 << 16) | (2 << 8) | 5);  // 1:02:05 in the header
    CMovieStream stream(path, 0);
    EXPECT_EQ(g_reports, 0);
    EXPECT_EQ(stream.GetPictureFormat().biWidth, kWidth);
    EXPECT_EQ(stream.GetPictureFormat().biHeight, kHeight);
    EXPECT_EQ(stream.GetPictureFormat().biBitCount, 24);
    EXPECT_EQ(stream.GetPictureFormat().biSizeImage, static_cast<DWORD>(kImage));
    EXPECT_EQ(stream.GetFramesPerSecond(), kFps);
    EXPECT_EQ(stream.GetAudioFormat().nSamplesPerSec, static_cast<DWORD>(kRate));
    EXPECT_EQ(stream.GetAudioFormat().nChannels, 1);
    EXPECT_EQ(stream.GetAudioFormat().nAvgBytesPerSec, static_cast<DWORD>(2 * kRate));
    EXPECT_EQ(stream.GetDuration(), 3725);
}

// From a start second to the end: every picture once, in order, with the tag
// of the second it belongs to, one second of sound per second; then the
// stream drains and its decode thread ends.
TEST_F(VidsrcStreamTest, DeliversEverySecondFromTheStartToTheEnd)
{
    const int seconds = 12, start = 4;
    CMovieStream stream(Movie(seconds, seconds), start);
    std::vector<uint8_t> picture(kImage), sound(8192);
    int64_t soundBytes = 0;
    int records = 0;
    bool inOrder = true, looksRight = true;
    const DWORD begin = GetTickCount();
    while (stream.IsRunning() && GetTickCount() - begin < 20000) {
        const int32_t n = stream.ReadAudio(sound.data(), static_cast<int32_t>(sound.size()));
        soundBytes += n;
        int32_t second = -1, frame = -1;
        if (stream.GetVideoCount() >= kImage + 8 &&
            stream.ReadVideoFrame(picture.data(), kImage, second, frame) == kImage) {
            const int wantSecond = start + records / kFps, wantFrame = records % kFps;
            inOrder = inOrder && second == wantSecond && frame == wantFrame;
            looksRight = looksRight && LooksLike(picture, second, frame);
            ++records;
        }
        if (n == 0)
            Sleep(1);
    }
    EXPECT_FALSE(stream.IsRunning());
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(looksRight);
    EXPECT_EQ(records, (seconds - start) * kFps);
    EXPECT_NEAR(static_cast<double>(soundBytes), (seconds - start) * 2.0 * kRate, 2.0 * kRate * 0.01);
}

TEST_F(VidsrcStreamTest, ForwardSeekLandsOnTheTargetSecond)
{
    CMovieStream stream(Movie(30, 30), 0);
    stream.RequestSeek(21, GetCurrentThreadId());
    ASSERT_TRUE(WaitUntil(
        [] {
            MSG message;
            return PeekMessageA(&message, nullptr, WM_STREAM_SEEK_DONE, WM_STREAM_SEEK_DONE, PM_REMOVE) != FALSE;
        },
        10000));
    EXPECT_EQ(stream.GetBaseSecond(), 21);
    std::vector<uint8_t> picture(kImage);
    int32_t second = -1, frame = -1;
    ASSERT_EQ(stream.ReadVideoFrame(picture.data(), kImage, second, frame), kImage);
    EXPECT_EQ(second, 21);
    EXPECT_EQ(frame, 0);
    EXPECT_TRUE(LooksLike(picture, 21, 0));
}

// What a stream holds after a move: where it says it is, and its first two
// seconds of pictures (with their tags) and of sound, byte for byte.
struct Holding {
    int32_t base = -1;
    bool ended = false;
    std::vector<uint8_t> records;
    std::vector<uint8_t> sound;
};

Holding TakeTwoSeconds(CMovieStream& stream)
{
    Holding h;
    h.base = stream.GetBaseSecond();
    h.ended = stream.IsEndOfStream();
    std::vector<uint8_t> picture(kImage);
    for (int i = 0; i < 2 * kFps; ++i) {
        int32_t second = -1, frame = -1;
        // A dry ring waits for the decode thread (nothing is decoded here).
        WaitUntil([&] { return stream.EnsureVideoFrame(kImage + 8) || !stream.IsRunning(); }, 5000);
        if (!stream.EnsureVideoFrame(kImage + 8) ||
            stream.ReadVideoFrame(picture.data(), kImage, second, frame) != kImage)
            break;
        h.records.insert(h.records.end(), picture.begin(), picture.end());
        h.records.insert(h.records.end(), reinterpret_cast<uint8_t*>(&second), reinterpret_cast<uint8_t*>(&second + 1));
        h.records.insert(h.records.end(), reinterpret_cast<uint8_t*>(&frame), reinterpret_cast<uint8_t*>(&frame + 1));
    }
    h.sound.resize(2 * 2 * kRate);
    int32_t got = 0;
    for (int tries = 0; got < static_cast<int32_t>(h.sound.size()) && tries < 2000; ++tries) {
        const int32_t n = stream.ReadAudio(h.sound.data() + got, static_cast<int32_t>(h.sound.size()) - got);
        got += n;
        if (n == 0 && (stream.IsEndOfStream() || !stream.IsRunning()))
            break;
        if (n == 0)
            Sleep(1);
    }
    h.sound.resize(static_cast<size_t>(got));
    return h;
}

// The decoder with its optional skip and the same decoder without it (the
// player then decodes and drops seconds) leave the stream with the same
// pictures and sound after every kind of move: opening at a second (the
// reopen of a backward seek), seeking forward, backward, to the end and past
// it, and fast forward's catch-up with a clock far ahead.
TEST_F(VidsrcStreamTest, WithAndWithoutTheLibrarysSkipTheSamePicturesAndSound)
{
    constexpr int kSeconds = 30;
    const std::string movie = folder_.File("naming.amv");
    ASSERT_TRUE(MakeMovie(movie, kSeconds, kSeconds, true));
    const struct {
        const char* name;
        int32_t start;
        int32_t seek;         // -1: none
        int32_t clockSecond;  // -1: no fast forward
    } cases[] = {
        {"start", 17, -1, -1},
        {"forward", 0, 21, -1},
        {"backward", 20, 5, -1},
        {"to the end", 0, kSeconds, -1},
        {"past the end", 0, kSeconds + 3, -1},
        {"fast forward", 0, -1, 25},
        {"fast forward past the end", 0, -1, kSeconds + 4},
    };
    const std::string folders[2] = {TestProgramFolder() + "noseek\\", TestProgramFolder()};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Holding held[2];
        std::vector<uint8_t> shownPicture[2];
        ShownTag shown[2];
        for (int withSkip = 0; withSkip < 2; ++withSkip) {
            CMovieStream stream(movie, c.start, folders[withSkip]);
            ASSERT_TRUE(stream.CanDecode());
            ASSERT_EQ(stream.CanSkipSeconds(), withSkip == 1);  // two libraries, not one loaded twice
            if (c.seek >= 0) {
                stream.RequestSeek(c.seek, GetCurrentThreadId());
                ASSERT_TRUE(WaitUntil(
                    [] {
                        MSG message;
                        return PeekMessageA(&message, nullptr, WM_STREAM_SEEK_DONE, WM_STREAM_SEEK_DONE, PM_REMOVE) !=
                               FALSE;
                    },
                    10000));
            }
            if (c.clockSecond >= 0) {
                FakeSound sound;
                stream.SetSpeed(3, sound, 1);
                shownPicture[withSkip].resize(kImage);
                // Pulls as the clock's ticks would, until the picture named
                // (past the end: the movie's last) is up.
                ShownTag& tag = shown[withSkip];
                WaitUntil(
                    [&] {
                        CatchUpVideo(stream, c.clockSecond, 4, shownPicture[withSkip].data(), kImage, tag);
                        return (tag.valid && (tag.second > c.clockSecond ||
                                              (tag.second == c.clockSecond && tag.frame >= 4))) ||
                               !stream.IsRunning();
                    },
                    10000);
            }
            held[withSkip] = TakeTwoSeconds(stream);
        }
        EXPECT_EQ(held[0].base, held[1].base);
        EXPECT_EQ(held[0].ended, held[1].ended);
        EXPECT_TRUE(held[0].records == held[1].records);
        EXPECT_TRUE(held[0].sound == held[1].sound);
        EXPECT_TRUE(shownPicture[0] == shownPicture[1]);
        EXPECT_EQ(shown[0].second, shown[1].second);
        EXPECT_EQ(shown[0].frame, shown[1].frame);

        // And it is the second asked for.
        const int32_t target = c.clockSecond >= 0 ? std::min(c.clockSecond, kSeconds - 1)
                                                  : (c.seek >= 0 ? c.seek : c.start);
        if (c.clockSecond >= 0) {
            EXPECT_EQ(shown[1].second, target);
            EXPECT_TRUE(LooksLike(shownPicture[1], target, c.clockSecond < kSeconds ? 4 : kFps - 1));
        } else if (target < kSeconds) {
            EXPECT_EQ(held[1].base, target);
            ASSERT_EQ(held[1].records.size(), 2u * kFps * (kImage + 8));
            EXPECT_TRUE(LooksLike(held[1].records, target, 0));
            EXPECT_EQ(held[1].sound.size(), 2u * 2 * kRate);
        } else {
            EXPECT_TRUE(held[1].ended);
            EXPECT_TRUE(held[1].records.empty());
            EXPECT_TRUE(held[1].sound.empty());
        }
    }
}

TEST_F(VidsrcStreamTest, StartBeyondTheEndEndsAtOnce)
{
    CMovieStream stream(Movie(3, 3), 7);
    EXPECT_TRUE(stream.IsEndOfStream());
    EXPECT_TRUE(WaitUntil([&] { return !stream.IsRunning(); }, 5000));
}

}  // namespace
