// CPlayerDlg: the player's main window, a modal dialog on template 136. Owns
// the playback engine, the video window, the playlist, the six transport
// buttons and the seek slider; turns clicks, menu commands, mouse actions,
// dropped files and the engine's posted messages into engine calls and
// control updates. Closes only through WM_CLOSE (Enter and Escape do nothing).
//
// Everything here runs on the UI thread; the engine's threads only post
// WM_USER+1..+3 and work the seek slider directly.
#pragma once

#include "app/shared_queue.h"
#include "controls/playlist_ctrl.h"
#include "controls/skin_slider.h"
#include "engine/play_engine.h"
#include "engine/volume_level.h"
#include "engine/video_wnd.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "skin/image_button.h"
#include "skin/skin_frame.h"
#include "skin/skin_theme.h"
#include "ui/listed_paths.h"
#include "ui/player_host.h"
#include "ui/player_rules.h"

#include <string>
#include <vector>

// Engine reports (the engine posts these to the main window).
constexpr UINT WM_PLAYER_POSITION = WM_USER + 2;
// A second start of the program has queued file paths (sent, not posted).
constexpr UINT WM_PLAYER_HANDOFF = WM_USER + 14;
// Posted to itself: add the handed-over paths and play when idle, once the
// UI thread is back in its own message loop (never while the engine waits
// for its threads and answers sent messages).
constexpr UINT WM_PLAYER_HANDOFF_WORK = WM_APP + 14;

// The one-shot timer that makes the transport buttons' tooltips after start.
constexpr UINT_PTR kTooltipTimer = 11;
constexpr UINT kTooltipDelayMs = 2000;

class CPlayerDlg : public CDialog {
public:
    // Builds the engine and the video window, opens the shared-queue reader
    // and selects the skin style.
    explicit CPlayerDlg(IPlayerHost& host, CWnd* owner = nullptr);
    ~CPlayerDlg() override;

    // Queries
    bool IsPlaying() const { return m_playing; }
    bool IsBusy() const { return m_busy; }
    bool IsDragging() const { return m_dragging; }

    // Operations (also used by the hand-off)
    // Rebuilds the engine's queue from the playlist and starts from its first file.
    void Play();
    // The control-state handler applied with (0, 0): transport buttons off.
    void EnterBusyState();
    // Adds one movie to the playlist (and to the engine's queue while
    // playing); false when it is already listed or is not a movie of at
    // least one second (silently: a batch of additions says so once).
    bool AddFile(const std::string& path);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL PreTranslateMessage(MSG* msg) override;
    const DispatchTable* GetDispatchTable() const override;

private:
    // Playlist (player_playlist.cpp)
    enum class AddResult { Added, Listed, NotAMovie };
    AddResult TryAddFile(const std::string& path);
    // Tells the user once which files of a batch were left out.
    void ShowLeftOut(const std::vector<std::string>& paths);
    static CListedPaths MakeListedPaths();
    int FindRow(const std::string& path) const;
    // Adds each path in turn, the list redrawn once at the end; returns the
    // files left out as not movies, for ShowLeftOut.
    std::vector<std::string> AddFiles(const std::vector<std::string>& paths);
    // The rows whose file opens, in order; returns the missing ones not told yet.
    std::vector<std::string> RebuildEngineQueue();
    void AddFilesFromDialog();
    void MarkNowPlaying(const std::string& path);
    void StartEngine(bool rewind);
    // One box naming every path given (nothing for none).
    void ShowCannotOpen(const std::vector<std::string>& paths);

    // Skin (main_skin.cpp)
    struct TransportSkin;
    static const TransportSkin* TransportSkins(std::size_t* count);
    void SetUpMainSkin();
    void FitWindowToControls();
    void SetUpTooltips();
    bool IsTransportButton(HWND window) const;
    void LayoutMainWindow();
    const std::string& SkinProgramFolder();

    void ShowCredits();
    void SetProgramIcon();

    // Placement (player_place.cpp): the window where it was closed, boxes over it.
    void RestorePlacement();
    void SavePlacement();

    // Keys and volume (player_keys.cpp)
    bool OnPlayerKey(const MSG& msg);
    bool OnVideoWheel(const MSG& msg);
    bool KeyboardTakenByTextOrMenu() const;
    FocusedControl FocusedControlKind() const;
    void SeekBy(int seconds);
    void SetVolume(const CVolumeLevel& volume);
    void SaveSnapshotOfPicture();

    // Message handlers
    void OnPlayButton();
    void OnPauseButton();
    void OnStopButton();
    void OnAddButton();
    void OnPrevButton();
    void OnNextButton();
    LRESULT OnListRightClick(NMHDR* header);
    LRESULT OnListDoubleClick(NMHDR* header);
    void OnDeleteRows();
    LRESULT OnHScroll(WPARAM wParam, LPARAM lParam);
    LRESULT OnTimer(WPARAM wParam, LPARAM lParam);
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnRButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonDblClk(WPARAM wParam, LPARAM lParam);
    LRESULT OnDropFiles(WPARAM wParam, LPARAM lParam);
    LRESULT OnSysCommand(WPARAM wParam, LPARAM lParam);
    LRESULT OnClose(WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroy(WPARAM wParam, LPARAM lParam);
    LRESULT OnEngineStopped(WPARAM wParam, LPARAM lParam);
    // The engine passed over listed files with nothing to play: one notice.
    LRESULT OnEngineSkipped(WPARAM wParam, LPARAM lParam);
    LRESULT OnEnginePosition(WPARAM wParam, LPARAM lParam);
    LRESULT OnEngineState(WPARAM wParam, LPARAM lParam);
    LRESULT OnForwardSpeed(WPARAM, LPARAM);
    LRESULT OnProperties(WPARAM, LPARAM);
    LRESULT OnSnapshot(WPARAM, LPARAM);
    LRESULT OnHandOff(WPARAM, LPARAM);
    LRESULT OnHandOffWork(WPARAM, LPARAM);
    void BringForward();
    static HWND OwnedBox(HWND owner);
    bool PointInVideo(LPARAM clientPoint) const;

    // Data
    IPlayerHost& m_host;
    std::string m_programFolder;  // ends with a backslash
    CPlayEngine m_engine;
    CVideoWnd m_video;
    CSharedQueueOpener m_handOff;
    std::vector<std::string> m_handedOver;  // read from the queue, not yet added
    CImageButton m_prevButton, m_playButton, m_stopButton, m_pauseButton, m_nextButton, m_addButton;
    CSkinSlider m_seekSlider;
    CPlaylistCtrl m_playlist;
    CListedPaths m_listedPaths = MakeListedPaths();      // column 0 of every row
    CListedPaths m_reportedMissing = MakeListedPaths();  // rows told missing at Play, until they open again
    CSkinFrame m_skinFrame;
    bool m_firstSkinApplication = true;
    bool m_tooltipsPending = false;  // set up by the skin, made once the window is up
    MainLayout m_layout;
    bool m_playing = false;
    bool m_busy = false;
    bool m_dragging = false;
    CKeyWatch m_keyWatch;
    CVolumeLevel m_volume;  // read from the settings at start, saved on every change
    int m_wheelDelta = 0;   // wheel turns not yet a whole step
    bool m_seekBarMovedByKey = false;  // the seek bar's own keys moved its thumb; seek when they end
};
