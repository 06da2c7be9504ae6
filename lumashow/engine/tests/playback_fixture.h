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
#include "test_folder.h"
#include "test_movies.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Runs the UI thread's messages until condition holds or timeoutMs passed.
bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs);
void PumpFor(DWORD ms);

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
};

// The video window with every clock tick recorded (on the notification thread).
class CRecordingVideoWnd : public CVideoWnd {
public:
    explicit CRecordingVideoWnd(const std::string& folder) : CVideoWnd(folder) {}
    void ShowFrame(int second, int frame) override;
    std::vector<TickRecord> Ticks() const;
    size_t TickCount() const;
    void ClearTicks();

private:
    mutable std::mutex m_lock;
    std::vector<TickRecord> m_ticks;
};

class CHostDialog : public CDialog {
public:
    explicit CHostDialog(const std::string& folder);
    CRecordingVideoWnd m_video;
    CSliderCtrl m_slider;
    CPlayEngine* m_engine = nullptr;
    std::vector<HostMessage> m_messages;  // UI thread

    size_t Count(UINT message, WPARAM wParam = static_cast<WPARAM>(-1), LPARAM lParam = -1) const;
    // Waits for the n-th (1-based) "playing" message and returns its file.
    bool WaitPlaying(size_t n, DWORD timeoutMs);

protected:
    BOOL OnInitDialog() override;
    const DispatchTable* GetDispatchTable() const override;

private:
    LRESULT OnEngineMessage(WPARAM wParam, LPARAM lParam);
};

// Reads a whole file's bytes.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
