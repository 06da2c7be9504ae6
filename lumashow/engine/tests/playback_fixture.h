// Shared pieces of the playback tests: movies made with the encoder library
// (every picture one flat colour that names its second and frame), a host
// dialog with the video window and the seek bar that records the engine's
// messages, a video window that records every clock tick, and bounded waits
// that keep the UI thread's messages flowing. A watchdog ends the program if
// a test hangs.
#pragma once

#include "engine/play_engine.h"
#include "engine/video_wnd.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "playback_ids.h"
#include "pump.h"
#include "test_folder.h"
#include "test_movies.h"

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Runs the UI thread's messages until condition holds or timeoutMs passed
// (plain dispatch).
using test_support::PumpFor;
using test_support::PumpUntil;

struct HostMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string currentFile;  // the engine's current file when (1,1) arrived
    DWORD tick;
};

struct TickRecord {
    int clockSecond, clockFrame;      // what the clock named
    int shownSecond, shownFrame;      // tag of the picture held afterwards
    int pictureSecond, pictureFrame;  // what the picture's colour names (-1 when unknown)
    uint32_t playedBytes;             // the sound player's clock input at the tick (0 without a player)
};

// The video window with every clock tick recorded (on the notification thread).
class CRecordingVideoWnd : public CVideoWnd {
public:
    explicit CRecordingVideoWnd(const std::string& folder) : CVideoWnd(folder) {}
    void ShowFrame(int second, int frame) override;
    std::vector<TickRecord> Ticks() const;
    size_t TickCount() const;
    void ClearTicks();
    void SetSoundPlayer(const CDirectSoundPlayer* player) { m_player = player; }

private:
    const CDirectSoundPlayer* m_player = nullptr;
    mutable std::mutex m_lock;
    std::vector<TickRecord> m_ticks;
};

constexpr UINT WM_TEST_CALL = WM_APP + 1;

class CHostDialog : public CDialog {
public:
    explicit CHostDialog(const std::string& folder);
    CRecordingVideoWnd m_video;
    CSliderCtrl m_slider;
    CPlayEngine* m_engine = nullptr;
    std::vector<HostMessage> m_messages;  // UI thread
    std::function<void()> m_onTestCall;   // run when WM_TEST_CALL is sent to the dialog

    size_t Count(UINT message, WPARAM wParam = static_cast<WPARAM>(-1), LPARAM lParam = -1) const;
    // Waits for the n-th (1-based) "playing" message.
    bool WaitPlaying(size_t n, DWORD timeoutMs);
    // The engine's current file when the last "playing" message arrived.
    std::string LastPlayingFile() const;

protected:
    BOOL OnInitDialog() override;
    const DispatchTable* GetDispatchTable() const override;

private:
    LRESULT OnEngineMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnTestCall(WPARAM, LPARAM);
};

// The screen's pixels (0x00RRGGBB) under a window, row by row from the top.
std::vector<uint32_t> CaptureWindow(HWND window, int* width, int* height);
// Leftmost column holding pure green (the time and overlay texts) within the
// given rows of a capture; -1 when none.
int LeftmostGreen(const std::vector<uint32_t>& pixels, int width, int top, int bottom);

// Reads a whole file's bytes.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// The engine with its host dialog and the shared test movies; every test
// opens its own host.
inline constexpr UINT kStopped = WM_USER + 1, kProgress = WM_USER + 2, kState = WM_USER + 3;

class PlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_movies = new TestFolder("playback_movies");
        const struct {
            const char* name;
            int seconds;
            bool solid;
            int width = 96, height = 64;
        } movies[] = {{"a.amv", 2, false},       {"b.amv", 2, false},      {"one.amv", 1, false}, {"six.amv", 6, false},
                      {"twenty.amv", 20, false}, {"sixty.amv", 60, false}, {"solid.amv", 6, true},
                      {"large.amv", 4, false, 320, 240}};
        for (const auto& movie : movies) {
            MovieRecipe recipe;
            recipe.seconds = movie.seconds;
            recipe.solid = movie.solid;
            recipe.width = movie.width;
            recipe.height = movie.height;
            ASSERT_TRUE(MakeMovie(s_movies->File(movie.name), recipe));
        }
    }
    static void TearDownTestSuite()
    {
        delete s_movies;
        s_movies = nullptr;
    }

    void SetUp() override
    {
        CoInitialize(nullptr);
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    void TearDown() override
    {
        engine_.reset();
        if (host_ && host_->IsWindow())
            host_->DestroyWindow();
        host_.reset();
        CoUninitialize();
    }

    std::string Movie(const char* name) const { return s_movies->File(name); }

    // The host dialog with settings from this test's folder; repeat as given.
    void OpenHost(bool repeat, bool adjust = true)
    {
        folder_.WriteText("playsetup.ini", std::string("[setup]\r\nrepeat=") + (repeat ? "TRUE" : "FALSE") +
                                               "\r\nadjust=" + (adjust ? "TRUE" : "FALSE") + "\r\n");
        host_ = std::make_unique<CHostDialog>(folder_.Path());
        ASSERT_TRUE(host_->Create(IDD_PLAYBACK_HOST));
        host_->SetWindowPos(nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        host_->m_video.MoveWindow(4, 4, 240, 180);
        engine_ = std::make_unique<CPlayEngine>();
        host_->m_video.SetSoundPlayer(&engine_->GetSoundPlayer());
        engine_->SetSeekSlider(host_->m_slider.m_hWnd);
        host_->m_engine = engine_.get();
        PumpFor(20);
    }

    void Play(const std::vector<std::string>& files)
    {
        for (const std::string& file : files)
            engine_->AddFile(file);
        engine_->Start(host_->m_hWnd, &host_->m_video, true);
    }

    bool WaitStopped(DWORD timeoutMs)
    {
        return PumpUntil([&] { return host_->Count(kStopped) > 0 && host_->Count(kState, 1, 0) > 0; }, timeoutMs);
    }

    // Waits for the error box, checks its text and owner, and answers it.
    void AnswerErrorBox(const std::string& expectedText)
    {
        HWND box = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (box = FindWindowA("#32770", "Error")) != nullptr; }, 5000));
        char text[512] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        EXPECT_EQ(std::string(text), expectedText);
        EXPECT_EQ(GetWindow(box, GW_OWNER), host_->m_hWnd);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    }

    // Waits for a clock tick whose second is at least `second`.
    bool WaitClockSecond(int second, DWORD timeoutMs)
    {
        return PumpUntil(
            [&] {
                const auto ticks = host_->m_video.Ticks();
                return !ticks.empty() && ticks.back().clockSecond >= second;
            },
            timeoutMs);
    }

    TestFolder folder_{"playback"};
    std::unique_ptr<CHostDialog> host_;
    std::unique_ptr<CPlayEngine> engine_;
    inline static TestFolder* s_movies = nullptr;
};

// How the picture shown after each clock tick (as its colour names it) stands
// to the picture the clock names, in pictures: the signed difference per
// tick, counted. Also checks that every picture carries the tag its colour
// names.
struct SyncHistogram {
    int behind = 0;  // -1
    int same = 0;    // 0
    int ahead = 0;   // +1
    int beyond = 0;  // further than one picture either way
    int named = 0;   // ticks whose picture named itself
};
SyncHistogram PictureToClock(const std::vector<TickRecord>& ticks, int framesPerSecond);
void PrintSync(const char* what, const SyncHistogram& histogram);
// The clock's own picture on at least 95 % of the ticks, never more than
// one picture away: a constant lead or lag fails.
void ExpectClockOwnPicture(const SyncHistogram& histogram);
