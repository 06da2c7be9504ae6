// CMovieStream with the real decoder library "vidsrc.dll", loaded from the
// program folder (where the build puts it), on movies made here with the
// encoder library vidpack. Runs under Wine; every wait is bounded.
#include "engine/movie_stream.h"
#include "test_folder.h"
#include "wait_until.h"
#include "test_movies.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 96, kHeight = 64, kFps = 10, kRate = 22050;
constexpr int32_t kImage = kWidth * kHeight * 3;

int g_reports = 0;
void CountReport(const char*, unsigned long)
{
    ++g_reports;
}

// Writes an AMV movie of `seconds` seconds whose pictures name themselves;
// lengthField is the packed length the header carries (and the decoder
// reports).
bool MakeMovie(const std::string& path, int seconds, int32_t lengthField)
{
    MovieRecipe recipe;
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

TEST_F(VidsrcStreamTest, StartBeyondTheEndEndsAtOnce)
{
    CMovieStream stream(Movie(3, 3), 7);
    EXPECT_TRUE(stream.IsEndOfStream());
    EXPECT_TRUE(WaitUntil([&] { return !stream.IsRunning(); }, 5000));
}

}  // namespace
