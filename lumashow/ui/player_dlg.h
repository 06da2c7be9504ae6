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
#include "ui/playlist_file.h"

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
// Posted to itself at start: play the command line's file within the kept
// list and tell what its list left out, once the window is up and a second
// start can hand files over (a box then no longer holds them up).
constexpr UINT WM_PLAYER_START_WORK = WM_APP + 15;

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
    // What a batch of additions left out, and why.
    struct LeftOut {
        std::vector<std::string> cannotOpen;   // lists that do not open
        std::vector<std::string> notLists;     // lists that are no lists
        std::vector<std::string> notMovies;    // files that are no movies of a second or more
        std::vector<std::string> tooLong;      // entries over kLongestPath characters
        std::vector<std::string> noShortName;  // entries the code page cannot name
    };
    // Tells the user once which files of a batch were left out, and why.
    void ShowLeftOut(const LeftOut& leftOut);
    static CListedPaths MakeListedPaths();
    int FindRow(const std::string& path) const;
    // Adds each path in turn, the list redrawn once at the end; returns the
    // files left out as not movies, for ShowLeftOut.
    std::vector<std::string> AddFiles(const std::vector<std::string>& paths);
    // The rows whose file opens, in order; returns the missing ones not told yet.
    std::vector<std::string> RebuildEngineQueue();
    void AddFilesFromDialog();
    void MarkNowPlaying(const std::string& path);
    // Starts the engine at the listed file `path` (the window is idle).
    void PlayFrom(const std::string& path);

    // Playlist files and the kept list (player_lists.cpp)
    // The paths, each M3U or M3U8 list among them replaced by its entries,
    // in order; a list that cannot be read adds nothing and is named in
    // leftOut, as are its entries that cannot be named.
    std::vector<std::string> ExpandLists(const std::vector<std::string>& paths, LeftOut* leftOut) const;
    bool ReadListFile(const std::string& listPath, std::vector<std::string>* paths, LeftOut* leftOut) const;
    std::vector<ListEntry> RowsAsListEntries() const;
    std::string KeptListPath() const;
    void SaveKeptList();
    // Lists the kept playlist with its current entry selected; false when
    // nothing was listed.
    bool RestoreKeptList();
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
    // The session ends (log-off, shut-down): no WM_CLOSE comes.
    LRESULT OnEndSession(WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroy(WPARAM wParam, LPARAM lParam);
    LRESULT OnEngineStopped(WPARAM wParam, LPARAM lParam);
    // The engine passed over listed files with nothing to play: one notice.
    LRESULT OnEngineSkipped(WPARAM wParam, LPARAM lParam);
    LRESULT OnEnginePosition(WPARAM wParam, LPARAM lParam);
    LRESULT OnEngineState(WPARAM wParam, LPARAM lParam);
    LRESULT OnForwardSpeed(WPARAM, LPARAM);
    LRESULT OnProperties(WPARAM, LPARAM);
    LRESULT OnSavePlaylist(WPARAM, LPARAM);
    LRESULT OnSnapshot(WPARAM, LPARAM);
    LRESULT OnHandOff(WPARAM, LPARAM);
    LRESULT OnHandOffWork(WPARAM, LPARAM);
    LRESULT OnStartWork(WPARAM, LPARAM);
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
    // The kept list: whether it is kept, the entry played last (or restored
    // as current) and its second; the first Play after a restore resumes it
    // there, once that file has started (m_resumeSecond).
    bool m_keepList = false;
    std::string m_lastPlayed;
    int m_lastPlayedSecond = 0;
    bool m_resumePending = false;
    int m_resumeSecond = 0;
    std::string m_startAt;   // the command line's file, to play once the window is up
    LeftOut m_startLeftOut;  // what the command line's list left out, told then
};
