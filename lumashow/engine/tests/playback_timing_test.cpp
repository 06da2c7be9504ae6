// The engine's timing under Wine: the picture shown at every clock tick,
// seeks and stops during long skips, painting while pictures are decoded,
// re-entry while the UI thread waits, movies that cannot be decoded, and
// what the sound buffer and the screen hold.
#include "engine/silent_sound_buffer.h"
#include "playback_fixture.h"
#include "playback_ids.h"
#include "wait_until.h"
#include "framework/win_app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

class PlaybackTimingTest : public PlaybackTest {
protected:
    // A movie of `seconds` at `framesPerSecond`, named after its rate.
    std::string RateMovie(const std::string& stem, int seconds, int framesPerSecond)
    {
        MovieRecipe recipe;
        recipe.seconds = seconds;
        recipe.framesPerSecond = framesPerSecond;
        const std::string path = folder_.File(stem + std::to_string(framesPerSecond) + ".amv");
        EXPECT_TRUE(MakeMovie(path, recipe));
        return path;
    }
};

// At each of three picture rates the picture shown after every clock tick is
// the one the clock names (a constant lead or lag of one picture fails).
TEST_F(PlaybackTimingTest, EveryTickShowsTheClocksOwnPicture)
{
    if (std::getenv("CLIPDECK_NO_SOUND_DEVICE"))
        GTEST_SKIP();
    OpenHost(false);
    for (const int framesPerSecond : {10, 16, 25}) {
        SCOPED_TRACE(framesPerSecond);
        const std::string path = RateMovie("rate", 3, framesPerSecond);
        host_->m_video.ClearTicks();
        host_->m_messages.clear();
        Play({path});
        ASSERT_TRUE(WaitStopped(15000));
        const SyncHistogram histogram = PictureToClock(host_->m_video.Ticks(), framesPerSecond);
        EXPECT_GT(histogram.named, 100);  // three seconds of at least 40 ticks
        ExpectClockOwnPicture(histogram);
        const std::string what = "3 s movie, 96x64 at " + std::to_string(framesPerSecond) + " pictures/s";
        PrintSync(what.c_str(), histogram);
    }
}

// A file the decoder library refuses is reported with its text and the
// queue goes on to the next entry.
TEST_F(PlaybackTimingTest, MovieThatCannotBeDecodedIsReportedAndPassedOver)
{
    OpenHost(false);
    folder_.WriteText("not a movie.amv", "no AMV header here");
    const std::string bad = folder_.File("not a movie.amv");
    Play({bad, Movie("a.amv")});
    AnswerErrorBox("Can not open file " + bad + "!");
    ASSERT_TRUE(host_->WaitPlaying(1, 5000));
    EXPECT_EQ(host_->LastPlayingFile(), Movie("a.amv"));
    ASSERT_TRUE(WaitStopped(10000));
    EXPECT_EQ(host_->Count(kState, 1, 1), 1u);
}

// A long movie made fast: one second of 320 x 240 pictures repeated, so that
// skipping it takes the decoder several seconds.
std::string LongMovie(TestFolder& folder)
{
    const std::string path = folder.File("long.amv");
    MovieRecipe recipe;
    recipe.seconds = 2400;
    recipe.width = 320;
    recipe.height = 240;
    recipe.framesPerSecond = 10;
    recipe.repeatFirst = true;
    EXPECT_TRUE(MakeMovie(path, recipe));
    return path;
}

DWORD Elapsed(DWORD start)
{
    return GetTickCount() - start;
}

// Movies at 1 and 2 pictures a second play at their own speed with adjust
// on: the clock keeps to the wall clock.
TEST_F(PlaybackTimingTest, SlowMoviesPlayAtTheirOwnSpeed)
{
    if (std::getenv("CLIPDECK_NO_SOUND_DEVICE"))
        GTEST_SKIP();
    OpenHost(false, true);
    for (const int framesPerSecond : {1, 2}) {
        SCOPED_TRACE(framesPerSecond);
        const std::string path = RateMovie("slow", 40, framesPerSecond);
        host_->m_messages.clear();
        host_->m_video.ClearTicks();
        Play({path});
        ASSERT_TRUE(host_->WaitPlaying(1, 10000));
        ASSERT_TRUE(WaitClockSecond(1, 5000));
        const int from = host_->m_video.Ticks().back().clockSecond;
        const DWORD start = GetTickCount();
        PumpFor(4000);
        const int to = host_->m_video.Ticks().back().clockSecond;
        const double wallSeconds = Elapsed(start) / 1000.0;
        std::printf("[ measure  ] %d pictures/s: clock %d -> %d in %.1f s\n", framesPerSecond, from, to, wallSeconds);
        // Generous for a busy machine (Wine's sound may stall), but a race
        // covers tens of seconds here.
        EXPECT_LE(to - from, wallSeconds + 2);
        EXPECT_GE(to - from, 1);
        engine_->StopAll();
        ASSERT_TRUE(WaitStopped(5000));
    }
}

// A header whose sound rate is below the notification rate (20 Hz here)
// gives the sound buffer no room for a single chunk: the movie is reported
// and passed over instead of standing at 0:00 for ever.
TEST_F(PlaybackTimingTest, SoundRateTooLowIsReportedAndPassedOver)
{
    OpenHost(false);
    const std::string path = folder_.File("twenty hertz.amv");
    ASSERT_TRUE(CopyFileA(Movie("six.amv").c_str(), path.c_str(), FALSE));
    {
        FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_TRUE(file);
        const uint32_t rate = 20;  // the audio stream format's sample rate
        ASSERT_EQ(std::fseek(file, 288, SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(&rate, sizeof rate, 1, file), 1u);
        std::fclose(file);
    }
    Play({path, Movie("a.amv")});
    AnswerErrorBox("Can not open file " + path + "!");
    ASSERT_TRUE(WaitStopped(15000));
    EXPECT_EQ(host_->Count(kState, 1, 1), 1u);
    EXPECT_EQ(host_->LastPlayingFile(), Movie("a.amv"));
}

// Seeks handed over during a skip never hold up the UI thread, and a Stop
// during a long skip (the decode thread's, or a reopen's on the supervisor)
// returns at once. The decoder here lacks its optional skip, so reaching a
// second decodes every second before it.
TEST_F(PlaybackTimingTest, SeeksAndStopDuringLongSkipsReturnAtOnce)
{
    // The decoder stays loaded once loaded, and a later load by the same
    // name may give that one again: run alone (playback_long_skips_test).
    if (GetModuleHandleA("vidsrc.dll"))
        GTEST_SKIP() << "a vidsrc.dll is loaded already; playback_long_skips_test runs this alone";
    OpenHost(false);
    CWinApp withoutSkip("PlaybackTimingTest");  // its folder is where the player loads vidsrc.dll from
    withoutSkip.m_programFolder = TestProgramFolder() + "noseek\\";
    const std::string movie = LongMovie(folder_);
    for (const bool reopen : {false, true}) {
        SCOPED_TRACE(reopen ? "reopen" : "decode thread");
        Play({movie});
        ASSERT_TRUE(host_->WaitPlaying(1, 10000));
        ASSERT_TRUE(WaitClockSecond(0, 3000));
        EXPECT_TRUE(engine_->Seek(2000));
        PumpFor(300);
        DWORD start = GetTickCount();
        EXPECT_TRUE(engine_->Seek(reopen ? 1800 : 2300));  // a second seek during the skip
        const DWORD secondSeekMs = Elapsed(start);
        EXPECT_LT(secondSeekMs, kAtOnceMs);
        std::printf("[ measure  ] second seek (%s) during a skip returned after %lu ms\n",
                    reopen ? "backward" : "forward", static_cast<unsigned long>(secondSeekMs));
        // The reopen skips once the library is loaded and has opened the file
        // (a call nothing can cut short); the old stream's library was freed
        // before the overlay was set.
        if (reopen) {
            ASSERT_TRUE(PumpUntil(
                [&] { return host_->m_video.GetOverlayText() == "Seeking to 30:00" && GetModuleHandleA("vidsrc.dll"); },
                5000));
        }
        PumpFor(300);
        EXPECT_FALSE(host_->m_video.GetOverlayText().empty());  // still skipping
        start = GetTickCount();
        engine_->StopAll();
        const DWORD stopMs = Elapsed(start);
        EXPECT_LT(stopMs, kAtOnceMs);
        std::printf("[ measure  ] Stop during a long skip (%s) returned after %lu ms\n",
                    reopen ? "reopen on the supervisor" : "decode thread", static_cast<unsigned long>(stopMs));
        ASSERT_TRUE(WaitStopped(5000));
        EXPECT_FALSE(engine_->IsSupervisorRunning());
        host_->m_messages.clear();
    }
}

// Neither a paint nor the clock's picture pull waits while a second is being
// decoded: the decoder stand-in lets set-up's two calls through and holds
// the decode thread's first until released, the video ring is drained, so
// every pull finds it dry and returns at once; once released, the picture
// catches up.
TEST_F(PlaybackTimingTest, PaintAndPicturePullNeverWaitForDecoding)
{
    OpenHost(false);
    TestFolder decoder("playback_fake_decoder");
    ASSERT_TRUE(
        CopyFileA((TestProgramFolder() + "fake_vidsrc.dll").c_str(), decoder.File("vidsrc.dll").c_str(), FALSE));
    decoder.WriteText("slow.amv", "fps=4 width=8 height=4 bpp=3 rate=8000 channels=1 bits=16 seconds=60 gate=2");
    CStreamLock lock;
    CMovieStream stream(decoder.File("slow.amv"), 0, decoder.Path());
    auto openGate = reinterpret_cast<void(__cdecl*)()>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA(decoder.File("vidsrc.dll").c_str()), "FakeVidsrcOpenGate")));
    ASSERT_NE(openGate, nullptr);
    CRecordingVideoWnd& video = host_->m_video;
    ASSERT_TRUE(video.Attach(&stream, &lock));
    const int32_t image = static_cast<int32_t>(stream.GetPictureFormat().biSizeImage);
    std::vector<uint8_t> picture(static_cast<size_t>(image));
    int32_t lastSecond = 0, frame = 0;
    {
        std::lock_guard<CStreamLock> guard(lock);
        while (stream.GetVideoCount() >= image + kPictureTagBytes)
            stream.ReadVideoFrame(picture.data(), image, lastSecond, frame);
    }
    std::atomic<bool> released{false}, done{false};
    DWORD longestPullMs = 0;
    std::thread clock([&] {
        const DWORD start = GetTickCount();
        while (video.GetShownSecond() < lastSecond + 2 && Elapsed(start) < 20000) {
            const DWORD pull = GetTickCount();
            video.ShowFrame(lastSecond + 2, 0);
            if (!released)
                longestPullMs = std::max(longestPullMs, Elapsed(pull));
            Sleep(25);
        }
        done = true;
    });
    DWORD longestPaintMs = 0;
    int paints = 0;
    const DWORD held = GetTickCount();
    while (!done) {
        if (!released && Elapsed(held) > 3000) {
            released = true;
            openGate();
        }
        const DWORD start = GetTickCount();
        video.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        if (!released)
            longestPaintMs = std::max(longestPaintMs, Elapsed(start));
        ++paints;
        Sleep(5);
    }
    clock.join();
    EXPECT_TRUE(released);
    EXPECT_GT(paints, 5);
    // A pull or paint held up by the held call would last until its release.
    EXPECT_LT(longestPullMs, kAtOnceMs);
    EXPECT_LT(longestPaintMs, kAtOnceMs);
    EXPECT_EQ(video.GetShownSecond(), lastSecond + 2);
    video.SetStream(nullptr);
    video.FreePicture();
}

// Start from a message answered while the UI thread waits inside Shutdown
// (here: another thread sends while it holds the stream lock the supervisor
// needs to finish) is refused instead of replacing the supervisor waited
// for; afterwards the engine starts normally.
TEST_F(PlaybackTimingTest, StartDuringShutdownIsRefused)
{
    OpenHost(false);
    Play({Movie("six.amv")});
    ASSERT_TRUE(host_->WaitPlaying(1, 5000));
    bool insideStopAll = false, calledInside = false;
    int started = -1;
    host_->m_onTestCall = [&] {
        calledInside = insideStopAll;
        started = engine_->Start(host_->m_hWnd, &host_->m_video, true);
    };
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const HWND hostWindow = host_->m_hWnd;
    std::thread holder([&] {
        engine_->WithStream([&](CMovieStream*) {
            SetEvent(held);
            WaitForSingleObject(go, 5000);
            DWORD_PTR result = 0;
            SendMessageTimeoutA(hostWindow, WM_TEST_CALL, 0, 0, SMTO_NORMAL, 4000, &result);
            return 0;
        });
    });
    ASSERT_EQ(WaitForSingleObject(held, 5000), WAIT_OBJECT_0);
    SetEvent(go);
    insideStopAll = true;
    const DWORD start = GetTickCount();
    engine_->StopAll();
    const DWORD stopMs = Elapsed(start);
    insideStopAll = false;
    holder.join();
    CloseHandle(held);
    CloseHandle(go);
    EXPECT_TRUE(calledInside);
    EXPECT_EQ(started, 0);
    EXPECT_LT(stopMs, 3000u);
    ASSERT_TRUE(WaitStopped(5000));
    EXPECT_FALSE(engine_->IsSupervisorRunning());

    host_->m_messages.clear();
    engine_->AddFile(Movie("a.amv"));
    EXPECT_EQ(engine_->Start(host_->m_hWnd, &host_->m_video, true), 1);
    ASSERT_TRUE(host_->WaitPlaying(1, 5000));
    engine_->StopAll();
    ASSERT_TRUE(WaitStopped(5000));
}

// Start and Stop of the sound player from two threads at once never meet
// half way: no crash, and the last Stop leaves nothing running.
TEST_F(PlaybackTimingTest, SoundPlayerStartAndStopFromTwoThreads)
{
    CStreamLock lock;
    CMovieStream stream(Movie("six.amv"), 0);
    CDirectSoundPlayer player;
    HANDLE ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        while (!stop) {
            player.Stop();
            Sleep(1);
        }
    });
    for (int round = 0; round < 60; ++round)
        player.Start(&stream, ended, nullptr, true, &lock, nullptr);
    stop = true;
    stopper.join();
    player.Stop();
    EXPECT_FALSE(player.IsRunning());
    CloseHandle(ended);
}

// Once the stream's sound runs dry the buffer is refilled with silence, not
// with the bytes it played before.
TEST_F(PlaybackTimingTest, DryStreamPlaysSilence)
{
    CStreamLock lock;
    CMovieStream stream(Movie("a.amv"), 0);
    CDirectSoundPlayer player;
    HANDLE ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(player.Start(&stream, ended, nullptr, true, &lock, nullptr));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(player.CopyBuffer(bytes));
    EXPECT_GT(std::count_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; }), 1000);  // the tone
    {
        std::lock_guard<CStreamLock> guard(lock);
        std::vector<uint8_t> sink(1 << 16);
        while (stream.ReadAudio(sink.data(), static_cast<int32_t>(sink.size())) > 0) {
        }
    }
    Sleep(1300);                      // more than one pass of the one-second buffer
    ASSERT_TRUE(stream.IsRunning());  // its pictures are still there: dry, not over
    ASSERT_TRUE(player.CopyBuffer(bytes));
    EXPECT_EQ(std::count_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; }), 0);
    player.Stop();
    CloseHandle(ended);
}

// The overlay message and the seek text are painted in the display area's
// bottom right corner, in green, in place of the time text (the title does
// not scroll here: nothing steps it).
TEST_F(PlaybackTimingTest, OverlayAndSeekTextsArePainted)
{
    OpenHost(false);
    Play({Movie("solid.amv")});
    ASSERT_TRUE(host_->WaitPlaying(1, 5000));
    ASSERT_TRUE(PumpUntil([&] { return host_->m_video.GetScopeTop() > 0 && host_->m_video.TickCount() > 10; }, 3000));
    engine_->TogglePause();  // the time text holds still
    CVideoWnd& video = host_->m_video;
    auto capture = [&] {
        video.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        PumpFor(50);
        int width = 0, height = 0;
        return CaptureWindow(video.m_hWnd, &width, &height);
    };
    // Green pixels of `with` that are not green in `without`.
    auto newGreen = [](const std::vector<uint32_t>& with, const std::vector<uint32_t>& without) {
        int count = 0;
        for (size_t i = 0; i < with.size() && i < without.size(); ++i)
            count += with[i] == 0x00FF00u && without[i] != 0x00FF00u;
        return count;
    };
    const std::vector<uint32_t> plain = capture();
    video.SetOverlayText("Seeking to 12:34");
    const std::vector<uint32_t> overlay = capture();
    video.SetOverlayText("");
    video.SetSeekText("123:45");
    const std::vector<uint32_t> seek = capture();
    video.SetSeekText("");
    const std::vector<uint32_t> again = capture();
    EXPECT_GT(newGreen(overlay, plain), 40);
    EXPECT_GT(newGreen(plain, overlay), 20);  // the time text gave way
    EXPECT_GT(newGreen(seek, plain), 20);
    EXPECT_EQ(newGreen(again, plain) + newGreen(plain, again), 0);
    engine_->StopAll();
    ASSERT_TRUE(WaitStopped(5000));
}

}  // namespace
