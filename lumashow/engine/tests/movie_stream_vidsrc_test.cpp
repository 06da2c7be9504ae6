// CMovieStream with the real decoder library "vidsrc.dll", loaded from the
// program folder (where the build puts it), under Wine.
#include "engine/movie_stream.h"
#include "test_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int g_reports = 0;
void CountReport(const char*, unsigned long)
{
    ++g_reports;
}

class VidsrcStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_reports = 0;
        CDecoderLib::SetLoadFailureReporter(&CountReport);
    }
    void TearDown() override { CDecoderLib::SetLoadFailureReporter(nullptr); }
    TestFolder folder_{"vidsrc_stream"};
};

// A file the library refuses: null from AmvInforInit, no message, defaults,
// silence; the stream still runs and closes cleanly.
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
        Sleep(30);
        EXPECT_TRUE(stream.IsRunning());
        uint8_t sound[64];
        EXPECT_EQ(stream.ReadAudio(sound, sizeof sound), 0);
        stream.Close();
        EXPECT_FALSE(stream.IsRunning());
    }
}

} // namespace
