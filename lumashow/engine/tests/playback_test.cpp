// The sound player, video window and play engine together under Wine: movies
// made with the encoder library, decoded by the real vidsrc.dll, sound on
// DirectSound (PulseAudio null sink, which plays in real time), pictures in a
// video window hosted by a test dialog that records the engine's messages.
// Every wait is bounded; a watchdog ends the program if anything hangs.
#include "engine/engine_resources.h"
#include "engine/picture_fit.h"
#include "engine/scroll_text.h"
#include "engine/sound_log_texts.h"
#include "playback_fixture.h"
#include "playback_ids.h"

#include <objbase.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <thread>

namespace {

// Two movies play through in order with the protocol's messages in order,
// and the picture shown at every clock tick is the one the clock names.
TEST_F(PlaybackTest, QueueOfTwoPlaysThroughInOrderWithPictureAndSoundTogether)
{
    OpenHost(false);
    Play({Movie("a.amv"), Movie("b.amv")});
    ASSERT_TRUE(WaitStopped(20000));

    std::vector<HostMessage> state;
    for (const HostMessage& m : host_->m_messages)
        if (m.message == kState || m.message == kStopped)
            state.push_back(m);
    ASSERT_EQ(state.size(), 6u);
    EXPECT_TRUE(state[0].message == kState && state[0].wParam == 0 && state[0].lParam == 0);
    EXPECT_TRUE(state[1].message == kState && state[1].wParam == 1 && state[1].lParam == 1);
    EXPECT_EQ(state[1].currentFile, Movie("a.amv"));
    EXPECT_TRUE(state[2].message == kState && state[2].wParam == 0 && state[2].lParam == 0);
    EXPECT_TRUE(state[3].message == kState && state[3].wParam == 1 && state[3].lParam == 1);
    EXPECT_EQ(state[3].currentFile, Movie("b.amv"));
    // The supervisor's exit: the stop report, then idle.
    EXPECT_EQ(state[4].message, kStopped);
    EXPECT_TRUE(state[5].message == kState && state[5].wParam == 1 && state[5].lParam == 0);
    // The pause between the movies.
    EXPECT_GE(state[2].tick - state[1].tick, 1500u + 900u);

    // Progress only for even seconds, each once: second 0 of each movie.
    size_t zeros = 0;
    for (const HostMessage& m : host_->m_messages) {
        if (m.message != kProgress)
            continue;
        EXPECT_EQ(m.wParam % 2, 0u);
        EXPECT_EQ(m.lParam, 0);
        zeros += m.wParam == 0;
    }
    EXPECT_EQ(zeros, 2u);

    const SyncHistogram histogram = PictureToClock(host_->m_video.Ticks(), 10);
    EXPECT_GT(histogram.named, 60);  // two seconds of 40 ticks per second, twice
    ExpectClockOwnPicture(histogram);
    PrintSync("two 2 s movies, 96x64 at 10 pictures/s", histogram);
    EXPECT_FALSE(engine_->IsSupervisorRunning());
    EXPECT_FALSE(host_->m_video.HasPicture());
}

TEST_F(PlaybackTest, RepeatWithOneFilePlaysItAgain)
{
    OpenHost(true);
    Play({Movie("one.amv")});
    ASSERT_TRUE(host_->WaitPlaying(2, 10000));
    EXPECT_EQ(host_->LastPlayingFile(), Movie("one.amv"));
    EXPECT_EQ(host_->Count(kStopped), 0u);
    engine_->StopAll();
    ASSERT_TRUE(WaitStopped(5000));
}

TEST_F(PlaybackTest, NextWrapsToTheFirstAndPreviousGoesToTheLast)
{
    OpenHost(false);
    Play({Movie("six.amv"), Movie("a.amv"), Movie("b.amv")});
    ASSERT_TRUE(host_->WaitPlaying(1, 5000));
    EXPECT_TRUE(engine_->Previous());  // first entry: to the last
    ASSERT_TRUE(host_->WaitPlaying(2, 5000));
    EXPECT_EQ(host_->LastPlayingFile(), Movie("b.amv"));
    EXPECT_TRUE(engine_->Next());  // last entry: wraps to the first, repeat off
    ASSERT_TRUE(host_->WaitPlaying(3, 5000));
    EXPECT_EQ(host_->LastPlayingFile(), Movie("six.amv"));

    // A path that is not queued leaves playback alone but reports idle.
    const size_t idle = host_->Count(kState, 1, 0);
    EXPECT_TRUE(engine_->PlayFile(folder_.File("elsewhere.amv")));
    PumpFor(300);
    EXPECT_EQ(host_->Count(kState, 1, 0), idle + 1);
    EXPECT_EQ(host_->Count(kState, 1, 1), 3u);
    // A queued one (found ignoring case) is played next.
    std::string upper = Movie("a.amv");
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(toupper(c)); });
    EXPECT_TRUE(engine_->PlayFile(upper));
    ASSERT_TRUE(host_->WaitPlaying(4, 5000));
    EXPECT_EQ(host_->LastPlayingFile(), Movie("a.amv"));
    EXPECT_EQ(engine_->GetQueueIndex(), 2);
    // Removing entries before the one playing moves the index back with them.
    engine_->RemoveFiles({upper, Movie("six.amv"), folder_.File("not queued.amv")});
    EXPECT_EQ(engine_->GetQueue(), std::vector<std::string>{Movie("b.amv")});
    EXPECT_EQ(engine_->GetQueueIndex(), 0);
    engine_->StopAll();
    ASSERT_TRUE(WaitStopped(5000));

    // On an empty queue both stop and report idle.
    EXPECT_FALSE(engine_->Next());
    EXPECT_FALSE(engine_->Previous());
    PumpFor(50);
    EXPECT_GE(host_->Count(kState, 1, 0), 3u);
}

// The seek's dead zone is measured from the second the user hears and sees,
// on both sides; a target just past it lands exactly, forward (even when the
// decoder has passed it already) and backward.
TEST_F(PlaybackTest, SeekDeadZoneIsMeasuredFromTheClock)
{
    OpenHost(false);
    Play({Movie("twenty.amv"), Movie("a.amv")});
    ASSERT_TRUE(host_->WaitPlaying(1, 5000));
    ASSERT_TRUE(WaitClockSecond(1, 3000));
    EXPECT_EQ(host_->m_slider.GetRangeMax(), 20);

    // Paused, so the clock holds still while the seeks are tried.
    engine_->TogglePause();
    const int heard = engine_->GetSoundPlayer().GetClockSecond();
    const int position = engine_->WithStream([](CMovieStream* s) { return s->GetDecodePosition(); });
    EXPECT_GT(position, heard + 4);  // the decoder runs well ahead of the clock
    const size_t busyBefore = host_->Count(kState, 0, 0);
    EXPECT_FALSE(engine_->Seek(heard + 4));
    EXPECT_FALSE(engine_->Seek(heard - 4));
    PumpFor(50);
    EXPECT_EQ(host_->Count(kState, 0, 0), busyBefore);
    EXPECT_TRUE(host_->m_slider.IsWindowEnabled());
    EXPECT_TRUE(engine_->IsPaused());

    // Just past the zone forward (behind the decode position): the decode
    // thread seeks, the sound restarts at the target, playing on.
    auto seekAndCheck = [&](int target, bool reopens) {
        SCOPED_TRACE(target);
        const size_t playing = host_->Count(kState, 1, 1);
        const size_t idle = host_->Count(kState, 1, 0);
        EXPECT_TRUE(engine_->Seek(target));
        EXPECT_FALSE(engine_->IsPaused());
        if (reopens)
            ASSERT_TRUE(host_->WaitPlaying(playing + 1, 6000));
        else
            ASSERT_TRUE(PumpUntil([&] { return host_->Count(kState, 1, 0) > idle; }, 5000));
        host_->m_video.ClearTicks();
        ASSERT_TRUE(PumpUntil([&] { return host_->m_video.TickCount() > 5; }, 3000));
        const auto ticks = host_->m_video.Ticks();
        EXPECT_EQ(ticks.front().clockSecond, target);
        EXPECT_EQ(ticks.front().pictureSecond, target);
        EXPECT_EQ(host_->m_video.GetOverlayText(), "");
        EXPECT_EQ(host_->m_slider.GetPos(), target);
        EXPECT_EQ(engine_->GetCurrentFile(), Movie("twenty.amv"));
    };
    seekAndCheck(heard + 5, false);
    // The pictures keep five seconds ahead: the target is at most the decode
    // position, inside what the decoder has passed.
    ASSERT_LE(heard + 5, position);

    // The same on the other side of the new position.
    engine_->TogglePause();
    const int heardAgain = engine_->GetSoundPlayer().GetClockSecond();
    EXPECT_FALSE(engine_->Seek(heardAgain - 4));
    EXPECT_FALSE(engine_->Seek(heardAgain + 4));
    seekAndCheck(heardAgain - 5, true);  // backward: the same file is reopened at the target

    // Far forward, with the overlay while the decode thread skips.
    EXPECT_TRUE(engine_->Seek(17));
    EXPECT_EQ(host_->m_video.GetOverlayText(), "Seeking to 0:17");
    const size_t idle = host_->Count(kState, 1, 0);
    ASSERT_TRUE(PumpUntil([&] { return host_->Count(kState, 1, 0) > idle; }, 5000));
    host_->m_video.ClearTicks();
    ASSERT_TRUE(PumpUntil([&] { return host_->m_video.TickCount() > 5; }, 3000));
    EXPECT_EQ(host_->m_video.Ticks().front().pictureSecond, 17);
    // The seek-done message does not advance the queue.
    const size_t playing = host_->Count(kState, 1, 1);
    PumpFor(1200);
    EXPECT_EQ(host_->Count(kState, 1, 1), playing);
    EXPECT_EQ(engine_->GetCurrentFile(), Movie("twenty.amv"));
    engine_->StopAll();
    ASSERT_TRUE(WaitStopped(5000));
}

TEST_F(PlaybackTest, PauseHoldsTheClockAndResumeGoesOn)
{
    OpenHost(false);
    Play({Movie("six.amv")});
    ASSERT_TRUE(host_->WaitPlaying(1, 5000));
    PumpFor(600);
    engine_->TogglePause();
    EXPECT_TRUE(engine_->IsPaused());
    PumpFor(100);
    const uint32_t held = engine_->GetSoundPlayer().GetPlayedBytes();
    const size_t ticks = host_->m_video.TickCount();
    PumpFor(500);
    EXPECT_EQ(engine_->GetSoundPlayer().GetPlayedBytes(), held);
    EXPECT_EQ(host_->m_video.TickCount(), ticks);
    engine_->TogglePause();
    EXPECT_FALSE(engine_->IsPaused());
    PumpFor(500);
    EXPECT_GT(engine_->GetSoundPlayer().GetPlayedBytes(), held + 22050u * 2 / 4);
    EXPECT_GT(host_->m_video.TickCount(), ticks + 10);
    engine_->StopAll();
    ASSERT_TRUE(WaitStopped(5000));
}

// Pictures the clock advanced between the first and the last tick, and what
// the given speed makes of the sound played in between.
struct Advance {
    int pictures = 0;
    double expected = 0;
};

Advance AdvanceOver(const std::vector<TickRecord>& ticks, int framesPerSecond, uint32_t bytesPerSecond, int speed)
{
    Advance advance;
    if (ticks.size() < 2)
        return advance;
    const TickRecord& first = ticks.front();
    const TickRecord& last = ticks.back();
    advance.pictures = (last.clockSecond - first.clockSecond) * framesPerSecond + last.clockFrame - first.clockFrame;
    advance.expected =
        static_cast<double>(last.playedBytes - first.playedBytes) / bytesPerSecond * framesPerSecond * speed;
    return advance;
}

// 2X, 4X and 8X advance the pictures at exactly their speed against the
// sound card's clock; choosing the speed already running changes nothing;
// pause and resume keep the sound muted; 1X brings the sound back and the
// pictures follow the clock again.
TEST_F(PlaybackTest, FastForwardRunsAtItsExactSpeeds)
{
    OpenHost(false, false);
    Play({Movie("sixty.amv")});
    ASSERT_TRUE(host_->WaitPlaying(1, 5000));
    PumpFor(300);
    CDirectSoundPlayer& sound = engine_->GetSoundPlayer();
    const uint32_t bytesPerSecond = 22050 * 2;
    auto mode = [&] {
        return engine_->WithStream([](CMovieStream* s) { return s->GetSpeedIndex() * 10 + s->GetDirection(); });
    };
    // 1X in normal play changes nothing: the clock runs on.
    const uint32_t played = sound.GetPlayedBytes();
    engine_->SetForwardSpeed(CPlayEngine::kSpeed1X);
    EXPECT_GE(sound.GetPlayedBytes(), played);
    EXPECT_FALSE(sound.IsMuted());
    EXPECT_EQ(mode(), 0);

    const struct {
        int index;
        int speed;
        int mode;
    } speeds[] = {{CPlayEngine::kSpeed2X, 2, 11}, {CPlayEngine::kSpeed4X, 4, 21}, {CPlayEngine::kSpeed8X, 8, 31}};
    for (const auto& s : speeds) {
        SCOPED_TRACE(s.speed);
        engine_->SetForwardSpeed(s.index);
        EXPECT_FALSE(host_->m_slider.IsWindowEnabled());
        EXPECT_TRUE(sound.IsMuted());
        EXPECT_EQ(mode(), s.mode);
        PumpFor(150);
        host_->m_video.ClearTicks();
        PumpFor(500);
        // The same speed again: no restart, the clock runs straight through.
        const uint32_t before = sound.GetPlayedBytes();
        engine_->SetForwardSpeed(s.index);
        EXPECT_GE(sound.GetPlayedBytes(), before);
        EXPECT_TRUE(sound.IsMuted());
        EXPECT_EQ(mode(), s.mode);
        PumpFor(500);
        const Advance advance = AdvanceOver(host_->m_video.Ticks(), 10, bytesPerSecond, s.speed);
        EXPECT_GT(advance.expected, 0.8 * 10 * s.speed);
        EXPECT_NEAR(advance.pictures, advance.expected, 2.0);
        std::printf("[ measure  ] %dX: %d pictures passed for %.1f expected\n", s.speed, advance.pictures,
                    advance.expected);
    }

    // Pause and resume while fast forwarding: the sound stays off.
    engine_->TogglePause();
    PumpFor(100);
    engine_->TogglePause();
    EXPECT_TRUE(sound.IsMuted());
    EXPECT_EQ(sound.GetAppliedVolume(), CDirectSoundPlayer::kSilentVolume);

    engine_->SetForwardSpeed(CPlayEngine::kSpeed1X);
    EXPECT_TRUE(host_->m_slider.IsWindowEnabled());
    EXPECT_FALSE(sound.IsMuted());
    EXPECT_EQ(sound.GetAppliedVolume(), 0);
    EXPECT_EQ(mode(), 0);
    host_->m_video.ClearTicks();
    PumpFor(1000);
    const auto ticks = host_->m_video.Ticks();
    ASSERT_GT(ticks.size(), 20u);
    const SyncHistogram histogram = PictureToClock(ticks, 10);
    EXPECT_GT(histogram.named, 20);
    ExpectClockOwnPicture(histogram);
    const Advance normal = AdvanceOver(ticks, 10, bytesPerSecond, 1);
    EXPECT_NEAR(normal.pictures, normal.expected, 2.0);
    engine_->StopAll();
    ASSERT_TRUE(WaitStopped(5000));
}

TEST_F(PlaybackTest, StoppingMidMovie)
{
    OpenHost(true);
    Play({Movie("six.amv"), Movie("a.amv")});
    ASSERT_TRUE(host_->WaitPlaying(1, 5000));
    PumpFor(500);
    engine_->StopAll();
    EXPECT_TRUE(WaitStopped(3000));
    EXPECT_FALSE(engine_->IsSupervisorRunning());
    EXPECT_FALSE(engine_->GetSoundPlayer().IsRunning());
    EXPECT_FALSE(host_->m_video.HasPicture());
    EXPECT_TRUE(engine_->GetQueue().empty());
    EXPECT_TRUE(engine_->WithStream([](CMovieStream* s) { return s == nullptr; }));
    const size_t ticks = host_->m_video.TickCount();
    PumpFor(1500);  // nothing plays on, nothing more is opened
    EXPECT_EQ(host_->m_video.TickCount(), ticks);
    EXPECT_EQ(host_->Count(kState, 1, 1), 1u);
}

// A file that cannot be opened is reported, and the rest of the queue plays
// in full afterwards: neither the box nor what its modal loop leaves behind
// on the supervisor thread skips or cuts a movie.
TEST_F(PlaybackTest, MissingFileIsReportedAndTheRestOfTheQueuePlaysInFull)
{
    OpenHost(false);
    const std::string missing = folder_.File("no such movie.amv");
    Play({missing, Movie("six.amv"), Movie("a.amv")});
    AnswerErrorBox("Can not open file " + missing + "!");
    ASSERT_TRUE(WaitStopped(30000));
    std::vector<HostMessage> playing;
    for (const HostMessage& m : host_->m_messages)
        if (m.message == kState && m.wParam == 1 && m.lParam == 1)
            playing.push_back(m);
    ASSERT_EQ(playing.size(), 2u);
    EXPECT_EQ(playing[0].currentFile, Movie("six.amv"));
    EXPECT_EQ(playing[1].currentFile, Movie("a.amv"));
    // Six seconds of movie and the pause between movies.
    EXPECT_GE(playing[1].tick - playing[0].tick, 6000u + 900u);
    // The last movie played to its end: its last second reached the clock.
    const auto ticks = host_->m_video.Ticks();
    ASSERT_FALSE(ticks.empty());
    EXPECT_GE(ticks.back().clockSecond, 1);
}

// A movie of solid pictures is painted at its own size, centred in the area
// above the scope bitmap, on black.
TEST_F(PlaybackTest, PicturePaintedCentred)
{
    OpenHost(false);
    // Idle ("HELLO"): the scope bitmap keeps its place from paint to paint.
    host_->m_video.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const int idleScopeTop = host_->m_video.GetScopeTop();
    EXPECT_GT(idleScopeTop, 0);
    for (int i = 0; i < 3; ++i) {
        host_->m_video.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        EXPECT_EQ(host_->m_video.GetScopeTop(), idleScopeTop);
    }
    Play({Movie("solid.amv")});
    ASSERT_TRUE(host_->WaitPlaying(1, 5000));
    ASSERT_TRUE(PumpUntil([&] { return host_->m_video.GetScopeTop() > 0 && host_->m_video.TickCount() > 10; }, 3000));
    host_->m_video.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PumpFor(100);

    // Screenshot of the dialog's area on the screen.
    int width = 0, height = 0;
    const std::vector<uint32_t> shot = CaptureWindow(host_->m_video.m_hWnd, &width, &height);
    ASSERT_FALSE(shot.empty());
    auto pixel = [&](int x, int y) { return shot[static_cast<size_t>(y) * width + x]; };
    auto close = [](uint32_t value, uint8_t b, uint8_t g, uint8_t r) {
        return std::abs(static_cast<int>(value & 0xFF) - b) <= 6 &&
               std::abs(static_cast<int>((value >> 8) & 0xFF) - g) <= 6 &&
               std::abs(static_cast<int>((value >> 16) & 0xFF) - r) <= 6;
    };
    // The whole picture fitted into the area above the scope bitmap, its
    // aspect kept.
    const int scopeTop = host_->m_video.GetScopeTop();
    const PictureRect fitted = FitPicture(240, scopeTop, 96, 64, 1.0f);
    ASSERT_EQ(width, 240);
    EXPECT_TRUE(fitted.width == 240 || fitted.height == scopeTop) << fitted.width << "x" << fitted.height;
    const int left = fitted.left, top = fitted.top, right = left + fitted.width, bottom = top + fitted.height;
    const int middleX = (left + right) / 2, middleY = (top + bottom) / 2;
    const struct {
        int x, y;
        bool picture;
    } points[] = {
        {middleX, middleY, true},       {left + 1, top + 1, true},       {right - 2, bottom - 2, true},
        {left + 1, bottom - 2, true},   {right - 2, top + 1, true},
        // Black beside a picture that fills the height, or above and below
        // one that fills the width.
        {left >= 3 ? left - 3 : middleX, left >= 3 ? middleY : top - 3, false},
        {left >= 3 ? right + 2 : middleX, left >= 3 ? middleY : bottom + 1, false},
    };
    for (const auto& p : points) {
        const uint32_t value = pixel(p.x, p.y);
        if (p.picture)
            EXPECT_TRUE(close(value, kSolidBgr[0], kSolidBgr[1], kSolidBgr[2]))
                << "(" << p.x << ", " << p.y << ") = " << std::hex << value;
        else
            EXPECT_EQ(value, 0u) << "(" << p.x << ", " << p.y << ") = " << std::hex << value;
    }
    // The green time line at the bottom right.
    int green = 0;
    for (int y = height - 25; y < height - 3; ++y)
        for (int x = width - 80; x < width - 3; ++x)
            green += pixel(x, y) == 0x00FF00u;
    EXPECT_GT(green, 10);
    engine_->StopAll();
    ASSERT_TRUE(WaitStopped(5000));
}

// What the screen shows of the video window while a movie plays, with
// nothing but the clock touching the window: each new picture reaches the
// screen (a picture larger than the area, shrunk to it), and the time line
// under it changes with the second.
TEST_F(PlaybackTest, PicturesAndTimeReachTheScreenAsTheyPlay)
{
    OpenHost(false);
    Play({Movie("large.amv")});
    ASSERT_TRUE(host_->WaitPlaying(1, 5000));
    ASSERT_TRUE(PumpUntil([&] { return host_->m_video.GetScopeTop() > 0; }, 3000));
    const RECT area = host_->m_video.GetWindowRect();
    const int width = area.right - area.left, height = area.bottom - area.top;
    const PictureRect fitted = FitPicture(width, host_->m_video.GetScopeTop(), 320, 240, 1.0f);
    ASSERT_LT(fitted.width, 320);  // shrunk
    // The window's pixels as the screen has them, 0x00RRGGBB.
    auto shot = [&] {
        int shotWidth = 0, shotHeight = 0;
        return CaptureWindow(host_->m_video.m_hWnd, &shotWidth, &shotHeight);
    };
    // The picture named by the colour at the fitted picture's middle, as
    // second * 100 + frame (-1: no naming colour there).
    auto shown = [&](const std::vector<uint32_t>& pixels) {
        const uint32_t value =
            pixels[static_cast<size_t>(fitted.top + fitted.height / 2) * width + fitted.left + fitted.width / 2];
        const uint8_t bgr[3] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                static_cast<uint8_t>(value >> 16)};
        int second = 0, frame = 0;
        return NameOfColour(bgr, &second, &frame) ? second * 100 + frame : -1;
    };
    // The time line's corner: bottom right, under the scope bitmap.
    auto timeLine = [&](const std::vector<uint32_t>& pixels) {
        std::vector<uint32_t> corner;
        for (int y = height - 25; y < height - 3; ++y)
            corner.insert(corner.end(), pixels.begin() + y * width + width - 80, pixels.begin() + y * width + width - 3);
        return corner;
    };
    std::vector<int> pictures;
    std::vector<std::vector<uint32_t>> timeLines;
    std::vector<int> timeSeconds;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 10000 && host_->m_video.GetClockSecond() < 3) {
        PumpFor(60);
        const int second = host_->m_video.GetClockSecond();
        const std::vector<uint32_t> pixels = shot();
        const int picture = shown(pixels);
        if (picture >= 0 && (pictures.empty() || picture != pictures.back()))
            pictures.push_back(picture);
        if (timeSeconds.empty() || second != timeSeconds.back()) {
            PumpFor(60);  // the second's first picture has come with its time
            if (host_->m_video.GetClockSecond() == second) {
                timeSeconds.push_back(second);
                timeLines.push_back(timeLine(shot()));
            }
        }
    }
    // Many pictures seen, in the order they play, over more than one second.
    ASSERT_GE(pictures.size(), 8u);
    EXPECT_TRUE(std::is_sorted(pictures.begin(), pictures.end()));
    EXPECT_GE(pictures.back() / 100, 1);
    // Each second's time line differs from the one before.
    ASSERT_GE(timeLines.size(), 2u);
    for (size_t i = 1; i < timeLines.size(); ++i)
        EXPECT_NE(timeLines[i], timeLines[i - 1]) << "seconds " << timeSeconds[i - 1] << " and " << timeSeconds[i];
    engine_->StopAll();
    ASSERT_TRUE(WaitStopped(5000));
}

// Zoom counts from the whole picture fitted into the area: Amplify and
// Reduce step from 1.0 up to their limits, Equal goes back, a resize keeps
// the zoom, and in full screen the zoom commands do nothing.
TEST_F(PlaybackTest, ZoomLimitsAndFullScreen)
{
    OpenHost(false);
    Play({Movie("six.amv")});
    ASSERT_TRUE(host_->WaitPlaying(1, 5000));
    ASSERT_TRUE(PumpUntil([&] { return host_->m_video.GetScopeTop() > 0; }, 3000));
    CVideoWnd& video = host_->m_video;
    for (int i = 0; i < 10; ++i)
        video.SendMessage(WM_COMMAND, ID_VIDEO_ZOOM_IN);
    EXPECT_LE(video.GetZoom(), kMaxZoom);
    EXPECT_GT(video.GetZoom() * 1.25f, kMaxZoom);
    for (int i = 0; i < 20; ++i)
        video.SendMessage(WM_COMMAND, ID_VIDEO_ZOOM_OUT);
    EXPECT_LT(video.GetZoom(), 1.0f);
    EXPECT_GE(video.GetZoom(), kMinZoom);
    video.SendMessage(WM_COMMAND, ID_VIDEO_ZOOM_EQUAL);
    EXPECT_EQ(video.GetZoom(), 1.0f);
    video.SendMessage(WM_COMMAND, ID_VIDEO_ZOOM_IN);
    EXPECT_EQ(video.GetZoom(), 1.25f);
    video.SendMessage(WM_COMMAND, ID_VIDEO_ZOOM_OUT);
    EXPECT_FLOAT_EQ(video.GetZoom(), 0.9375f);
    video.SendMessage(WM_COMMAND, ID_VIDEO_ZOOM_EQUAL);

    // A smaller area keeps the zoom: the picture is fitted again at paint.
    video.SendMessage(WM_COMMAND, ID_VIDEO_ZOOM_IN);
    video.MoveWindow(4, 4, 150, 180);
    EXPECT_EQ(video.GetZoom(), 1.25f);
    video.MoveWindow(4, 4, 240, 180);
    video.SendMessage(WM_COMMAND, ID_VIDEO_ZOOM_EQUAL);

    const RECT before = host_->GetWindowRect();
    video.SendMessage(WM_COMMAND, ID_VIDEO_FULL_SCREEN);
    PumpFor(100);
    EXPECT_TRUE(video.IsFullScreen());
    const RECT screenArea = video.GetClientRect();
    EXPECT_EQ(screenArea.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(screenArea.bottom, GetSystemMetrics(SM_CYSCREEN));
    video.SendMessage(WM_COMMAND, ID_VIDEO_ZOOM_IN);
    EXPECT_EQ(video.GetZoom(), 1.0f);
    video.SetZoom(2.0f);
    video.SendMessage(WM_COMMAND, ID_VIDEO_ZOOM_OUT);
    video.SendMessage(WM_COMMAND, ID_VIDEO_ZOOM_EQUAL);
    EXPECT_EQ(video.GetZoom(), 2.0f);
    video.LeaveFullScreen();
    EXPECT_FALSE(video.IsFullScreen());
    const RECT after = host_->GetWindowRect();
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    engine_->StopAll();
    ASSERT_TRUE(WaitStopped(5000));
}

// Attach from another thread hands the pictures over at once, but the
// window's own state (zoom, title) is reset only when the window's thread
// runs: while that thread is held, nothing of it changes.
TEST_F(PlaybackTest, AttachFromAWorkerResetsTheWindowOnItsOwnThread)
{
    OpenHost(false);
    CVideoWnd& video = host_->m_video;
    video.SetZoom(2.0f);
    const std::string titleBefore = video.GetTitle();
    const std::string path = Movie("six.amv");
    CStreamLock lock;
    CMovieStream stream(path, 0);
    ASSERT_GT(stream.GetPictureFormat().biWidth, 0);
    bool attached = false;
    std::thread supervisor([&] { attached = video.Attach(&stream, &lock); });
    supervisor.join();  // the window's thread (this one) pumps nothing meanwhile
    EXPECT_TRUE(attached);
    EXPECT_TRUE(video.HasPicture());
    EXPECT_EQ(video.GetPictureFormat().biWidth, stream.GetPictureFormat().biWidth);
    EXPECT_EQ(video.GetZoom(), 2.0f);
    EXPECT_EQ(video.GetTitle(), titleBefore);
    EXPECT_TRUE(PumpUntil([&] { return video.GetTitle() == path; }, 5000));
    EXPECT_EQ(video.GetZoom(), 1.0f);
    video.SetStream(nullptr);
    video.FreePicture();
}

// The popup menu's texts and check marks, and what its commands do.
TEST_F(PlaybackTest, PopupMenuTextsChecksAndCommands)
{
    OpenHost(true, false);
    CVideoWnd& video = host_->m_video;
    {
        CMenu loaded;
        CMenu popup = video.BuildContextMenu(loaded);
        ASSERT_TRUE(popup.GetSafeHmenu());
        EXPECT_EQ(popup.GetItemText(ID_VIDEO_ZOOM_IN), "Amplify");
        EXPECT_EQ(popup.GetItemText(ID_VIDEO_ZOOM_OUT), "Reduce");
        EXPECT_EQ(popup.GetItemText(ID_VIDEO_ZOOM_EQUAL), "Equal");
        EXPECT_EQ(popup.GetItemText(ID_VIDEO_PROPERTY), "Property");
        EXPECT_EQ(popup.GetItemText(ID_VIDEO_SAVE_PLAYLIST), "Save playlist...");
        EXPECT_EQ(popup.GetItemText(ID_VIDEO_SNAPSHOT), "Snapshot");
        EXPECT_EQ(popup.GetItemText(ID_VIDEO_FORWARD_4X), "4X");
        EXPECT_TRUE(popup.GetMenuState(ID_VIDEO_REPEAT) & MF_CHECKED);
        EXPECT_FALSE(popup.GetMenuState(ID_VIDEO_ADJUST) & MF_CHECKED);
        EXPECT_FALSE(popup.GetMenuState(ID_VIDEO_FULL_SCREEN) & MF_CHECKED);
        EXPECT_TRUE(popup.GetMenuState(ID_VIDEO_FORWARD_1X) & MF_CHECKED);
        EXPECT_FALSE(popup.GetMenuState(ID_VIDEO_FORWARD_2X) & MF_CHECKED);
        EXPECT_FALSE(popup.GetMenuState(ID_VIDEO_BACKWARD_1X) & MF_CHECKED);
        std::vector<std::string> submenus;
        for (int i = 0; i < popup.GetMenuItemCount(); ++i)
            if (popup.GetSubMenu(i).GetSafeHmenu())
                submenus.push_back(popup.GetItemText(static_cast<UINT>(i), true));
        EXPECT_EQ(submenus, (std::vector<std::string>{"Forward", "Backward"}));
    }

    const struct {
        UINT command;
        UINT posted;
    } forwards[] = {
        {ID_VIDEO_FORWARD_1X, WM_USER + 5}, {ID_VIDEO_FORWARD_2X, WM_USER + 6}, {ID_VIDEO_FORWARD_4X, WM_USER + 7},
        {ID_VIDEO_FORWARD_8X, WM_USER + 8}, {ID_VIDEO_PROPERTY, WM_USER + 13},
        {ID_VIDEO_SAVE_PLAYLIST, WM_USER + 16}, {ID_VIDEO_SNAPSHOT, WM_USER + 17},
    };
    for (const auto& f : forwards) {
        video.SendMessage(WM_COMMAND, f.command);
        PumpFor(10);
        EXPECT_EQ(host_->Count(f.posted, 0, 0), 1u) << f.command;
    }
    video.SendMessage(WM_COMMAND, ID_VIDEO_BACKWARD_2X);  // no handler: nothing
    video.SendMessage(WM_COMMAND, ID_VIDEO_REPEAT);
    video.SendMessage(WM_COMMAND, ID_VIDEO_ADJUST);
    EXPECT_FALSE(video.IsRepeatOn());
    EXPECT_TRUE(video.IsAdjustOn());
    CPlaySettings saved;
    saved.LoadSettings(folder_.Path());
    EXPECT_FALSE(saved.repeat);
    EXPECT_TRUE(saved.adjust);
}

// A right click in the display area tracks the popup menu, owned by the
// video window, and a chosen command reaches the window.
TEST_F(PlaybackTest, RightClickTracksThePopupMenu)
{
    OpenHost(true);
    static bool s_menuSeen;
    s_menuSeen = false;
    // Runs inside the menu's modal loop: picks the fourth item (Repeat).
    const UINT_PTR timer = SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR, DWORD) {
        HWND menu = FindWindowA("#32768", nullptr);
        if (!menu)
            return;
        s_menuSeen = true;
        for (int i = 0; i < 4; ++i)
            PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
    });
    host_->m_video.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20));
    KillTimer(nullptr, timer);
    EXPECT_TRUE(s_menuSeen);
    PumpFor(50);
    EXPECT_FALSE(host_->m_video.IsRepeatOn());
    EXPECT_EQ(FindWindowA("#32768", nullptr), nullptr);
}

// The property dialog is not reached without a stream, and is with one; it
// reads the engine's current stream whenever it needs it, so a stream
// replaced while it is open (a 1 s movie repeating) is never read.
TEST_F(PlaybackTest, PropertiesOnlyWithAStreamReadTheCurrentOne)
{
    OpenHost(true);
    int shown = 0;
    std::vector<std::string> paths;
    size_t replaced = 0;
    engine_->SetPropertyDialog([&](CPlayEngine& engine) {
        ++shown;
        // A stream is known by its decode thread: a new one may reuse the
        // address of the one deleted.
        const DWORD first = engine.WithStream([&](CMovieStream* stream) {
            paths.push_back(stream ? stream->GetPath() : std::string());
            return stream ? stream->GetDecodeThreadId() : 0;
        });
        // Modal: the dialog's own message loop runs while playback goes on.
        const size_t playing = host_->Count(kState, 1, 1);
        PumpUntil([&] { return host_->Count(kState, 1, 1) > playing; }, 5000);
        replaced = host_->Count(kState, 1, 1) - playing;
        engine.WithStream([&](CMovieStream* stream) {
            EXPECT_NE(stream ? stream->GetDecodeThreadId() : 0, first);
            paths.push_back(stream ? stream->GetPath() : std::string());
            return 0;
        });
    });
    engine_->ShowProperties();
    EXPECT_EQ(shown, 0);
    Play({Movie("one.amv")});
    ASSERT_TRUE(host_->WaitPlaying(1, 5000));
    engine_->ShowProperties();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(replaced, 1u);
    EXPECT_EQ(paths, (std::vector<std::string>{Movie("one.amv"), Movie("one.amv")}));
    engine_->StopAll();
    ASSERT_TRUE(WaitStopped(5000));
    engine_->ShowProperties();
    EXPECT_EQ(shown, 1);
}

TEST(SoundPlayerRefill, RegionArithmetic)
{
    const struct {
        DWORD fill, play, size, bytes;
    } cases[] = {{0, 0, 4000, 0}, {0, 100, 4000, 100}, {3900, 100, 4000, 200}, {100, 99, 4000, 3999}};
    for (const auto& c : cases)
        EXPECT_EQ(CDirectSoundPlayer::RefillBytes(c.fill, c.play, c.size), c.bytes);
}

// The notification count follows the frame rate above 40 per second.
TEST_F(PlaybackTest, NotificationCountIsAtLeastFortyAndTheFrameRate)
{
    const struct {
        int framesPerSecond;
        int expected;
    } cases[] = {{10, 40}, {50, 50}};
    for (const auto& c : cases) {
        MovieRecipe recipe;
        recipe.seconds = 1;
        recipe.framesPerSecond = c.framesPerSecond;
        const std::string path = folder_.File("fps" + std::to_string(c.framesPerSecond) + ".amv");
        ASSERT_TRUE(MakeMovie(path, recipe));
        CStreamLock lock;
        CMovieStream stream(path, 0);
        CDirectSoundPlayer player;
        HANDLE ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ASSERT_TRUE(player.Start(&stream, ended, nullptr, true, &lock, nullptr));
        EXPECT_EQ(player.GetNotificationCount(), c.expected);
        const DWORD blockAlign = stream.GetAudioFormat().nBlockAlign;
        EXPECT_EQ(player.GetChunkBytes() % blockAlign, 0u);
        EXPECT_EQ(player.GetBufferBytes(), player.GetChunkBytes() * static_cast<DWORD>(c.expected));
        EXPECT_LE(player.GetBufferBytes(), stream.GetAudioFormat().nAvgBytesPerSec);
        // The clock follows the sound card in real time.
        Sleep(700);
        EXPECT_GE(player.GetPlayedBytes(), stream.GetAudioFormat().nAvgBytesPerSec * 4 / 10);
        EXPECT_LE(player.GetPlayedBytes(), stream.GetAudioFormat().nAvgBytesPerSec);
        EXPECT_EQ(WaitForSingleObject(ended, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        // Stop ends the notification thread, which sets the ended event.
        player.Stop();
        EXPECT_EQ(WaitForSingleObject(ended, 0), WAIT_OBJECT_0);
        EXPECT_FALSE(player.IsRunning());
        CloseHandle(ended);
    }
}

// Without any sound device (the test is run a second time with Wine's audio
// drivers disabled) the failure is logged with its exact bytes and the
// pictures play, timed by the system clock: the queue plays through.
TEST_F(PlaybackTest, NoSoundDevicePlaysPicturesFromTheSystemClock)
{
    if (!std::getenv("CLIPDECK_NO_SOUND_DEVICE"))
        GTEST_SKIP() << "runs in the no-sound-device pass";
    const std::string log = TestProgramFolder() + "DirectSoundPlayer.txt";
    DeleteFileA(log.c_str());
    {
        CStreamLock lock;
        CMovieStream stream(Movie("one.amv"), 0);
        CDirectSoundPlayer player;
        HANDLE ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        EXPECT_TRUE(player.Start(&stream, ended, nullptr, true, &lock, nullptr));
        EXPECT_TRUE(player.IsSystemClock());
        EXPECT_TRUE(player.IsRunning());
        // The clock follows the system clock in real time.
        Sleep(600);
        const uint32_t bytesPerSecond = stream.GetAudioFormat().nAvgBytesPerSec;
        EXPECT_GE(player.GetPlayedBytes(), bytesPerSecond * 4 / 10);
        EXPECT_LE(player.GetPlayedBytes(), bytesPerSecond * 8 / 10);
        player.Stop();
        EXPECT_EQ(WaitForSingleObject(ended, 0), WAIT_OBJECT_0);
        CloseHandle(ended);
    }
    const std::vector<uint8_t> bytes = ReadFileBytes(log);
    const std::string text(bytes.begin(), bytes.end());
    // The log is a text file: each line feed is stored as CR LF.
    const std::regex entry("^\\[\\d{4}-\\d{1,2}-\\d{1,2}, \\d{1,2}:\\d{1,2}:\\d{1,2}\\]\r\n([^\r\n]*)\r\n$");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, entry)) << text;
    std::string message(kLogCreateDeviceFailed);
    message.pop_back();  // its line feed
    EXPECT_EQ(match[1].str(), message);
    EXPECT_EQ(message, "\xB4\xB4\xBD\xA8m_pDirectSound\xCA\xA7\xB0\xDC");

    // The engine plays both movies through, pictures on the clock, and ends.
    OpenHost(false);
    Play({Movie("one.amv"), Movie("a.amv")});
    ASSERT_TRUE(WaitStopped(15000));
    EXPECT_EQ(host_->Count(kState, 1, 1), 2u);
    EXPECT_EQ(host_->Count(kProgress, 0, 0), 2u);  // second 0 of each movie, once
    const SyncHistogram histogram = PictureToClock(host_->m_video.Ticks(), 10);
    EXPECT_GT(histogram.named, 80);  // three seconds of 40 ticks per second
    ExpectClockOwnPicture(histogram);
    PrintSync("no sound device, 1 s and 2 s movies at 10 pictures/s", histogram);
    DeleteFileA(log.c_str());
}

// Peak working set while 320 x 240 and then 1280 x 960 movies at 25 pictures
// per second play: printed, not judged. Run it alone (for example
// --gtest_filter=*PeakWorkingSet*) so that the peaks are these movies'.
TEST_F(PlaybackTest, MeasurePeakWorkingSetWhilePlaying)
{
    if (std::getenv("CLIPDECK_NO_SOUND_DEVICE"))
        GTEST_SKIP();
    OpenHost(false);
    for (const SIZE size : {SIZE{320, 240}, SIZE{1280, 960}}) {
        MovieRecipe recipe;
        recipe.seconds = 12;
        recipe.width = size.cx;
        recipe.height = size.cy;
        recipe.framesPerSecond = 25;
        recipe.repeatFirst = true;  // one second encoded, written twelve times
        const std::string path = folder_.File("peak" + std::to_string(size.cx) + ".amv");
        ASSERT_TRUE(MakeMovie(path, recipe));
        host_->m_messages.clear();
        Play({path});
        ASSERT_TRUE(host_->WaitPlaying(1, 15000));
        // Sampled while it plays: the process's own peak also holds what the
        // encoder took to make the movie.
        size_t largest = 0;
        const DWORD start = GetTickCount();
        PumpUntil(
            [&] {
                PROCESS_MEMORY_COUNTERS counters = {};
                counters.cb = sizeof counters;
                if (K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
                    largest = std::max<size_t>(largest, counters.WorkingSetSize);
                return GetTickCount() - start > 8000;
            },
            9000);
        std::printf("[ measure  ] %ldx%ld at 25 pictures/s: largest working set while playing %.1f MB\n", size.cx,
                    size.cy, largest / (1024.0 * 1024.0));
        engine_->StopAll();
        ASSERT_TRUE(WaitStopped(5000));
    }
}

// The player's processor time for a 320 x 240 movie at 25 pictures per
// second: printed, not judged.
TEST_F(PlaybackTest, MeasureProcessorTimePerSecondOfMovie)
{
    if (std::getenv("CLIPDECK_NO_SOUND_DEVICE"))
        GTEST_SKIP();
    MovieRecipe recipe;
    recipe.seconds = 4;
    recipe.width = 320;
    recipe.height = 240;
    recipe.framesPerSecond = 25;
    const std::string path = folder_.File("cpu.amv");
    ASSERT_TRUE(MakeMovie(path, recipe));
    OpenHost(false);
    auto processSeconds = [] {
        FILETIME created, exited, kernel, user;
        GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
        auto value = [](const FILETIME& t) {
            return ((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
        };
        return value(kernel) + value(user);
    };
    const double before = processSeconds();
    Play({path});
    ASSERT_TRUE(WaitStopped(15000));
    const double used = processSeconds() - before;
    std::printf("[ measure  ] 320x240 at 25 pictures/s: %.3f process CPU seconds per second of movie "
                "(%.2f s over %d s, open and the 1 s pause included)\n",
                used / recipe.seconds, used, recipe.seconds);
    const SyncHistogram histogram = PictureToClock(host_->m_video.Ticks(), 25);
    EXPECT_GT(histogram.named, 100);
    PrintSync("4 s movie, 320x240 at 25 pictures/s", histogram);
}

}  // namespace

namespace {

// The title enters from the right, 5 pixels per step, runs out at the left
// and starts again; short and long titles alike.
TEST(ScrollText, EntersFromTheRightRunsOutAtTheLeftAndStartsAgain)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    const RECT box = {10, 100, 110, 120};
    for (const std::string& text : {std::string("ab"), std::string(60, 'W')}) {
        CScrollText title;
        EXPECT_EQ(title.GetText(), "HELLO");
        title.SetText(box, text, dc);
        SIZE extent;
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        const RECT textRect = title.GetTextRect();
        EXPECT_EQ(textRect.right, box.left + extent.cx + 10);
        EXPECT_EQ(textRect.bottom, box.top + extent.cy + 2);
        EXPECT_TRUE(title.IsScrolling());
        EXPECT_EQ(title.GetDestinationX(), box.right);
        EXPECT_EQ(title.GetSourceX(), box.left);
        EXPECT_EQ(title.GetVisibleWidth(), 5);

        int steps = 0;
        while (title.GetDestinationX() > box.left) {  // entering
            const int before = title.GetDestinationX();
            title.Step();
            ++steps;
            EXPECT_EQ(title.GetDestinationX(), std::max(before - 5, static_cast<int>(box.left)));
            EXPECT_LE(title.GetVisibleWidth(), box.right - box.left);
            EXPECT_EQ(title.GetSourceX(), box.left);
        }
        EXPECT_EQ(steps, 20);
        EXPECT_EQ(title.GetVisibleWidth(), 100);
        int leaving = 0;
        while (title.GetDestinationX() == box.left && leaving < 1000) {  // running out
            const int source = title.GetSourceX();
            title.Step();
            ++leaving;
            if (title.GetDestinationX() == box.left) {
                EXPECT_EQ(title.GetSourceX(), source + 5);
                EXPECT_EQ(title.GetVisibleWidth(),
                          std::min(100, static_cast<int>(textRect.right) - title.GetSourceX()));
            }
        }
        // Started again once the source passed the text's right end.
        EXPECT_EQ(leaving, (textRect.right - box.left) / 5 + 1);
        EXPECT_EQ(title.GetDestinationX(), box.right);
        EXPECT_EQ(title.GetSourceX(), textRect.left);
        EXPECT_EQ(title.GetVisibleWidth(), 5);
    }
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

}  // namespace
