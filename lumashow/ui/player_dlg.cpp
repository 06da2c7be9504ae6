#include "ui/player_dlg.h"

#include "engine/play_settings.h"
#include "engine/trace_log.h"
#include "framework/narrow_path.h"
#include "framework/win_app.h"
#include "lang/language_table.h"
#include "ui/movie_length.h"
#include "ui/movie_property_dlg.h"
#include "ui/player_resources.h"
#include "ui/snapshot_name.h"
#include "ui/snapshot_png.h"

#include <shellapi.h>

#include <cstring>

namespace {

constexpr UINT_PTR kTickTimer = 10;
constexpr UINT kTickPeriodMs = 150;

// Last release of the seek thumb, for the whole process.
CSeekGate g_seekGate;

// A key pressed without Alt. While no control has the keyboard focus (the
// focused one was disabled, as Play is on starting) such keys reach the
// window as WM_SYSKEYDOWN, with the Alt bit (29) of lParam clear.
bool IsPlainKeyDown(const MSG& msg)
{
    return msg.message == WM_KEYDOWN || (msg.message == WM_SYSKEYDOWN && !(msg.lParam & (1 << 29)));
}

}  // namespace

CPlayerDlg::CPlayerDlg(IPlayerHost& host, CWnd* owner)
    : CDialog(IDD_PLAYER, owner),
      m_host(host),
      m_video(host.ProgramFolder()),
      m_handOff(kSharedQueueName)
{
    SetSkinStyle(SkinStyle::Xp);
    BindControl(IDC_PREV, m_prevButton);
    BindControl(IDC_PLAY, m_playButton);
    BindControl(IDC_STOP, m_stopButton);
    BindControl(IDC_PAUSE, m_pauseButton);
    BindControl(IDC_NEXT, m_nextButton);
    BindControl(IDC_ADD, m_addButton);
    BindControl(IDC_SEEK, m_seekSlider);
    BindControl(IDC_PLAYLIST, m_playlist);
    // The video window's Property item: the engine shows the box while a movie is open.
    m_engine.SetPropertyDialog([](CPlayEngine& engine) {
        CMoviePropertyDlg dialog(engine);
        dialog.DoModal();
    });
}

CPlayerDlg::~CPlayerDlg() = default;

const DispatchTable* CPlayerDlg::GetDispatchTable() const
{
    static const DispatchTable table{
        CDialog::GetDispatchTable(),
        {
            dispatch::Control<&CPlayerDlg::OnPlayButton>(BN_CLICKED, IDC_PLAY),
            dispatch::Control<&CPlayerDlg::OnPauseButton>(BN_CLICKED, IDC_PAUSE),
            dispatch::Control<&CPlayerDlg::OnStopButton>(BN_CLICKED, IDC_STOP),
            dispatch::Control<&CPlayerDlg::OnAddButton>(BN_CLICKED, IDC_ADD),
            dispatch::Control<&CPlayerDlg::OnPrevButton>(BN_CLICKED, IDC_PREV),
            dispatch::Control<&CPlayerDlg::OnNextButton>(BN_CLICKED, IDC_NEXT),
            dispatch::Notify<&CPlayerDlg::OnListRightClick>(NM_RCLICK, IDC_PLAYLIST),
            dispatch::Notify<&CPlayerDlg::OnListDoubleClick>(NM_DBLCLK, IDC_PLAYLIST),
            dispatch::Command<&CPlayerDlg::OnDeleteRows>(ID_PLAYLIST_DELETE),
            dispatch::Message<&CPlayerDlg::OnHScroll>(WM_HSCROLL),
            dispatch::Message<&CPlayerDlg::OnTimer>(WM_TIMER),
            dispatch::Message<&CPlayerDlg::OnSize>(WM_SIZE),
            dispatch::Message<&CPlayerDlg::OnRButtonDown>(WM_RBUTTONDOWN),
            dispatch::Message<&CPlayerDlg::OnLButtonDown>(WM_LBUTTONDOWN),
            dispatch::Message<&CPlayerDlg::OnLButtonDblClk>(WM_LBUTTONDBLCLK),
            dispatch::Message<&CPlayerDlg::OnDropFiles>(WM_DROPFILES),
            dispatch::Message<&CPlayerDlg::OnSysCommand>(WM_SYSCOMMAND),
            dispatch::Message<&CPlayerDlg::OnClose>(WM_CLOSE),
            dispatch::Message<&CPlayerDlg::OnEndSession>(WM_ENDSESSION),
            dispatch::Message<&CPlayerDlg::OnDestroy>(WM_DESTROY),
            dispatch::Message<&CPlayerDlg::OnEngineStopped>(WM_PLAYER_STOPPED),
            dispatch::Message<&CPlayerDlg::OnEngineSkipped>(WM_PLAYER_SKIPPED),
            dispatch::Message<&CPlayerDlg::OnEnginePosition>(WM_PLAYER_POSITION),
            dispatch::Message<&CPlayerDlg::OnEngineState>(WM_PLAYER_STATE),
            dispatch::Message<&CPlayerDlg::OnForwardSpeed>(WM_VIDEO_FORWARD_1X),
            dispatch::Message<&CPlayerDlg::OnForwardSpeed>(WM_VIDEO_FORWARD_2X),
            dispatch::Message<&CPlayerDlg::OnForwardSpeed>(WM_VIDEO_FORWARD_4X),
            dispatch::Message<&CPlayerDlg::OnForwardSpeed>(WM_VIDEO_FORWARD_8X),
            dispatch::Message<&CPlayerDlg::OnProperties>(WM_VIDEO_PROPERTY),
            dispatch::Message<&CPlayerDlg::OnSavePlaylist>(WM_VIDEO_SAVE_PLAYLIST),
            dispatch::Message<&CPlayerDlg::OnSnapshot>(WM_VIDEO_SNAPSHOT),
            dispatch::Message<&CPlayerDlg::OnHandOff>(WM_PLAYER_HANDOFF),
            dispatch::Message<&CPlayerDlg::OnHandOffWork>(WM_PLAYER_HANDOFF_WORK),
            dispatch::Message<&CPlayerDlg::OnStartWork>(WM_PLAYER_START_WORK),
        }};
    return &table;
}

BOOL CPlayerDlg::OnInitDialog()
{
    trace::Event("start.dialog");
    CDialog::OnInitDialog();  // binds the buttons, the slider and the list
    const CLanguageTable& texts = TheLanguageTable();

    if (!texts.UIInfo[24].empty()) {
        if (HMENU systemMenu = GetSystemMenu()) {
            ::AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuA(systemMenu, MF_STRING, IDM_ABOUTBOX, texts.UIInfo[24].c_str());
        }
    }
    ModifyStyle(0, WS_MINIMIZEBOX);
    SetProgramIcon();
    SetTimer(kTickTimer, kTickPeriodMs);

    m_playlist.InsertColumn(0, texts.UIInfo[27], LVCFMT_LEFT, 200);
    m_playlist.InsertColumn(1, texts.UIInfo[49], LVCFMT_LEFT, 80);
    m_playlist.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    m_playlist.DeleteAllItems();

    m_programFolder = m_host.ProgramFolder();
    m_volume = LoadVolumeSettings(m_programFolder);
    m_engine.GetSoundPlayer().SetVolume(m_volume.Attenuation());

    // The seek bar's own keys step as the player's seek keys do: arrows 10 s,
    // Page Up and Page Down 60 s.
    m_seekSlider.SendMessage(TBM_SETLINESIZE, 0, 10);
    m_seekSlider.SendMessage(TBM_SETPAGESIZE, 0, 60);

    m_video.SubclassDlgItem(IDC_VIDEO, m_hWnd);
    SetWindowText(PlayerWindowTitle(texts));
    // What a second start looks for; taken off again in OnDestroy.
    ::SetPropA(m_hWnd, kPlayerWindowProperty, reinterpret_cast<HANDLE>(1));

    // The kept list first; a file on the command line is added to it and
    // plays (a list's first entry, for a list).
    const bool restored = RestoreKeptList();
    LeftOut& leftOut = m_startLeftOut;
    if (!m_host.CommandLineText().empty()) {
        const std::string movie = m_host.CommandLineMovie();
        std::vector<std::string> given;
        if (IsPlaylistFileName(movie)) {
            given = ExpandLists({movie}, &leftOut);
            leftOut.notMovies = AddFiles(given);
        } else if (!movie.empty()) {
            given.push_back(movie);
            AddFile(movie);  // silently, as a movie that is none always was
        }
        int first = -1;
        for (std::size_t i = 0; i < given.size() && first < 0; ++i)
            first = FindRow(given[i]);
        if (!restored)
            Play();
        else if (first >= 0)
            m_startAt = m_playlist.GetItemText(first, 0);  // the kept rows may be gone: told once the window is up
    }
    trace::Event("start.play");

    SetUpMainSkin();
    RestorePlacement();  // the skin has given the window its size
    trace::Event("start.skin");

    // Paths left in the queue by second starts whose player went away before
    // taking them (this process may be one of those starts): take them over.
    if (m_handOff.BytesWaiting() > 0)
        PostMessage(WM_PLAYER_HANDOFF, 0, 0);

    m_host.ReleaseStartupMutex();  // from now on a second start can hand files over
    const std::string refusal = m_host.CommandLineRefusal();
    if (!refusal.empty())
        MessageBox(refusal, texts.TitleInfo[1], MB_ICONWARNING);
    PostMessage(WM_PLAYER_START_WORK, 0, 0);
    trace::Event("start.ready");
    return TRUE;
}

BOOL CPlayerDlg::PreTranslateMessage(MSG* msg)
{
    // Typing "author" anywhere in the window shows the credits; the key then
    // goes on to the player's keys and the dialog's own keyboard handling.
    if (m_hWnd && (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) {
        // The mouse may reach a button before the tooltips' timer.
        if (m_tooltipsPending && msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST &&
            IsTransportButton(msg->hwnd))
            SetUpTooltips();
        if (IsPlainKeyDown(*msg)) {
            if (m_keyWatch.OnKeyDown(static_cast<unsigned>(msg->wParam)))
                ShowCredits();
            if (OnPlayerKey(*msg))
                return TRUE;
        } else if (msg->message == WM_MOUSEWHEEL && OnVideoWheel(*msg)) {
            return TRUE;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

// The program's icon (128) in both sizes: the small one for the caption (the
// skinned frame draws what WM_GETICON gives) and the big one for the task
// bar and Alt+Tab. Shared icons: the system keeps them, nothing to free.
void CPlayerDlg::SetProgramIcon()
{
    const HINSTANCE instance = ::GetModuleHandleA(nullptr);
    const struct {
        WPARAM which;
        int width, height;
    } sizes[] = {{ICON_BIG, SM_CXICON, SM_CYICON}, {ICON_SMALL, SM_CXSMICON, SM_CYSMICON}};
    for (const auto& size : sizes) {
        const HANDLE icon = ::LoadImageA(instance, MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON,
                                         ::GetSystemMetrics(size.width), ::GetSystemMetrics(size.height), LR_SHARED);
        if (icon)
            SendMessage(WM_SETICON, size.which, reinterpret_cast<LPARAM>(icon));
    }
}

void CPlayerDlg::ShowCredits()
{
    const std::wstring caption = ::GetSystemDefaultLangID() == 0x0804 ? L"\u4FE1\u606F" : L"Information";
    const std::wstring credits =
        WidenText(TheLanguageTable().UIInfo[18]) + L"\n\nA player for AMV movies.\nWritten by the Clipdeck team.";
    ::MessageBoxW(m_hWnd, credits.c_str(), caption.c_str(), MB_OK);
}

void CPlayerDlg::Play()
{
    m_resumePending = false;
    const std::vector<std::string> missing = RebuildEngineQueue();
    m_playButton.EnableWindow(false);
    StartEngine(true);
    ShowCannotOpen(missing);  // while the rows that open already play
}

void CPlayerDlg::StartEngine(bool rewind)
{
    m_engine.SetSeekSlider(m_seekSlider.m_hWnd);
    m_engine.Start(m_hWnd, &m_video, rewind);  // always 1
    m_playing = true;
    m_dragging = false;
}

void CPlayerDlg::EnterBusyState()
{
    OnEngineState(0, 0);
}

// The first Play after a restored list goes on with its current entry, at
// the second it had reached.
void CPlayerDlg::OnPlayButton()
{
    if (m_resumePending && FindRow(m_lastPlayed) >= 0) {
        m_resumeSecond = m_lastPlayedSecond;
        PlayFrom(m_playlist.GetItemText(FindRow(m_lastPlayed), 0));
        return;
    }
    Play();
}

void CPlayerDlg::OnPauseButton()
{
    m_engine.TogglePause();
}

void CPlayerDlg::OnStopButton()
{
    m_engine.StopAll();
}

void CPlayerDlg::OnAddButton()
{
    AddFilesFromDialog();
}

void CPlayerDlg::OnPrevButton()
{
    if (!m_playing)
        return;
    EnterBusyState();
    m_engine.Previous();
}

void CPlayerDlg::OnNextButton()
{
    if (!m_playing)
        return;
    EnterBusyState();
    m_engine.Next();
}

LRESULT CPlayerDlg::OnHScroll(WPARAM wParam, LPARAM lParam)
{
    if (reinterpret_cast<HWND>(lParam) != m_seekSlider.m_hWnd || !m_seekSlider.m_hWnd)
        return Default();
    if (!m_playing)
        return 0;  // swallowed: nothing to seek in
    const int position = m_seekSlider.GetPos();
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", position / 60, position % 60);
    switch (LOWORD(wParam)) {
    case SB_THUMBTRACK:
        m_video.SetSeekText(text);
        m_dragging = true;
        break;
    case TB_LINEUP:
    case TB_LINEDOWN:
    case TB_PAGEUP:
    case TB_PAGEDOWN:
    case TB_TOP:
    case TB_BOTTOM:
        // The focused seek bar's own keys: the thumb shows the target while
        // they are held, and the seek happens when they end (TB_ENDTRACK).
        m_video.SetSeekText(text);
        m_dragging = true;
        m_seekBarMovedByKey = true;
        break;
    case TB_ENDTRACK:
        if (m_seekBarMovedByKey && m_engine.Seek(position))
            m_seekSlider.EnableWindow(false);
        m_seekBarMovedByKey = false;
        m_video.SetSeekText("");
        m_dragging = false;
        break;
    case SB_THUMBPOSITION:
        if (g_seekGate.OnRelease(::GetTickCount())) {
            // The engine enables the slider again once the seek is carried out.
            if (m_engine.Seek(position))
                m_seekSlider.EnableWindow(false);
        }
        m_video.SetSeekText("");
        m_dragging = false;
        break;
    default:
        m_video.SetSeekText("");
        m_dragging = false;
        break;
    }
    return Default();
}

LRESULT CPlayerDlg::OnTimer(WPARAM wParam, LPARAM)
{
    if (wParam == kTooltipTimer) {
        SetUpTooltips();
        return 0;
    }
    if (m_video.m_hWnd)
        m_video.Tick();
    return Default();
}

LRESULT CPlayerDlg::OnSize(WPARAM, LPARAM)
{
    const LRESULT result = Default();
    LayoutMainWindow();
    return result;
}

bool CPlayerDlg::PointInVideo(LPARAM clientPoint) const
{
    if (!m_video.m_hWnd)
        return false;
    const POINT point = {static_cast<short>(LOWORD(clientPoint)), static_cast<short>(HIWORD(clientPoint))};
    const RECT video = m_video.GetRectInParent();
    return ::PtInRect(&video, point) != FALSE;
}

LRESULT CPlayerDlg::OnRButtonDown(WPARAM, LPARAM lParam)
{
    if (PointInVideo(lParam))
        m_video.ShowContextMenu();
    return Default();
}

// A click on the picture takes the keyboard from the list, the seek bar or
// a button, so that the player's own keys act again.
LRESULT CPlayerDlg::OnLButtonDown(WPARAM, LPARAM lParam)
{
    if (PointInVideo(lParam))
        ::SetFocus(m_video.m_hWnd);
    return Default();
}

LRESULT CPlayerDlg::OnLButtonDblClk(WPARAM, LPARAM lParam)
{
    if (!m_playing)
        return 0;
    if (PointInVideo(lParam))
        m_video.ToggleFullScreen();
    return Default();
}

LRESULT CPlayerDlg::OnSysCommand(WPARAM wParam, LPARAM)
{
    if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
        // The About box is the application's command.
        if (CWinApp* app = CWinApp::Current())
            app->OnCmdMsg(ID_APP_ABOUT, 0);
        return 0;
    }
    return Default();
}

LRESULT CPlayerDlg::OnClose(WPARAM, LPARAM)
{
    SavePlacement();
    SaveKeptList();  // before the stop, while the current entry plays
    m_engine.StopAll();
    EndDialog(IDOK);
    // The window leaves the screen now, as the platform's own dialogs do
    // when they end: a WM_CLOSE that arrives while a box's loop runs (from
    // the task bar, say) cannot end ours before that box closes too, and
    // meanwhile a stopped player must not stay on the screen.
    ShowWindow(SW_HIDE);
    return 0;
}

LRESULT CPlayerDlg::OnEndSession(WPARAM wParam, LPARAM)
{
    if (wParam)
        SaveKeptList();
    return 0;
}

LRESULT CPlayerDlg::OnDestroy(WPARAM, LPARAM)
{
    ::RemovePropA(m_hWnd, kPlayerWindowProperty);
    const LRESULT result = Default();
    m_engine.Shutdown();
    return result;
}

LRESULT CPlayerDlg::OnEngineStopped(WPARAM, LPARAM)
{
    m_playButton.EnableWindow(true);
    m_playing = false;
    m_playlist.SetNowPlaying(-1);
    m_dragging = false;
    m_video.LeaveFullScreen();
    return 1;
}

LRESULT CPlayerDlg::OnEnginePosition(WPARAM wParam, LPARAM)
{
    if (!m_dragging)
        m_seekSlider.SetPos(static_cast<int>(wParam), true);
    if (m_playing && m_resumeSecond == 0)
        m_lastPlayedSecond = static_cast<int>(wParam);
    return 1;
}

LRESULT CPlayerDlg::OnEngineState(WPARAM wParam, LPARAM lParam)
{
    const bool enable = wParam != 0;
    for (CImageButton* button : {&m_pauseButton, &m_stopButton, &m_addButton, &m_nextButton, &m_prevButton})
        button->EnableWindow(enable);
    m_busy = !enable;
    if (lParam == 1) {
        const std::string current = m_engine.GetCurrentFile();
        MarkNowPlaying(current);
        const bool resumed = ::lstrcmpiA(current.c_str(), m_lastPlayed.c_str()) == 0;
        m_lastPlayed = current;
        m_lastPlayedSecond = 0;
        const int second = m_resumeSecond;
        m_resumeSecond = 0;
        if (resumed && second > 0 && m_engine.Seek(second))
            m_seekSlider.EnableWindow(false);  // the engine enables it again when the seek is done
    }
    return 1;
}

LRESULT CPlayerDlg::OnForwardSpeed(WPARAM, LPARAM)
{
    // WM_USER+5 .. WM_USER+8 ask for 1X, 2X, 4X and 8X.
    static_assert(WM_VIDEO_FORWARD_8X - WM_VIDEO_FORWARD_1X == CPlayEngine::kSpeed8X, "speed messages in a row");
    m_engine.SetForwardSpeed(static_cast<int>(CurrentMessage().message - WM_VIDEO_FORWARD_1X));
    return 1;
}

LRESULT CPlayerDlg::OnProperties(WPARAM, LPARAM)
{
    m_engine.ShowProperties();
    return 1;
}

LRESULT CPlayerDlg::OnSnapshot(WPARAM, LPARAM)
{
    SaveSnapshotOfPicture();
    return 1;
}

// The picture shown, at the movie's own size (not as zoomed on the screen),
// named after the movie and the picture's time; how it went is shown over
// the picture for a second.
void CPlayerDlg::SaveSnapshotOfPicture()
{
    constexpr int kTextSaved = 68, kTextNotSaved = 69;  // UIInfo68 "Saved: %s", UIInfo69 "Snapshot not saved: %s"
    const CLanguageTable& texts = TheLanguageTable();
    const BITMAPINFOHEADER format = m_video.GetPictureFormat();
    std::vector<uint8_t> picture(format.biSizeImage);
    SnapshotResult result;
    if (picture.empty() || !m_video.CopyPicture(picture.data(), picture.size())) {
        result.error = "no picture";
    } else {
        const std::string stem = SnapshotStem(m_engine.GetCurrentFile(), m_video.GetShownSecond());
        result = SaveSnapshot(stem, format, picture.data(), picture.size());
    }
    m_video.ShowNotice(result.saved ? FormatWithPath(texts.UIInfo[kTextSaved], result.name)
                                    : FormatWithPath(texts.UIInfo[kTextNotSaved], result.error));
}

// Another start of the program has written paths into the shared queue and
// waits in SendMessage: take all of them now, bring the window forward, and
// add and play from a posted message, so the sender is never held up by the
// engine and the engine is never entered from inside one of its own waits.
LRESULT CPlayerDlg::OnHandOff(WPARAM, LPARAM)
{
    const int32_t waiting = m_handOff.BytesWaiting();
    if (waiting > 0) {
        std::vector<char> bytes(static_cast<size_t>(waiting) + 100, '\0');
        int32_t length = waiting;
        if (m_handOff.Read(bytes.data(), length)) {
            for (const std::string& path : SplitHandedOverPaths(bytes.data(), static_cast<size_t>(length)))
                m_handedOver.push_back(path);
            PostMessage(WM_PLAYER_HANDOFF_WORK, 0, 0);
        }
    }
    BringForward();
    return 1;
}

LRESULT CPlayerDlg::OnHandOffWork(WPARAM, LPARAM)
{
    std::vector<std::string> handed;
    handed.swap(m_handedOver);
    LeftOut leftOut;
    const std::vector<std::string> paths = ExpandLists(handed, &leftOut);
    leftOut.notMovies = AddFiles(paths);
    if (!m_playing)
        Play();
    ShowLeftOut(leftOut);
    return 0;
}

LRESULT CPlayerDlg::OnStartWork(WPARAM, LPARAM)
{
    std::string startAt;
    startAt.swap(m_startAt);
    if (!startAt.empty() && !m_playing && FindRow(startAt) >= 0)
        PlayFrom(startAt);
    LeftOut leftOut;
    std::swap(leftOut, m_startLeftOut);
    ShowLeftOut(leftOut);
    return 0;
}

void CPlayerDlg::BringForward()
{
    if (IsIconic()) {
        ShowWindow(SW_RESTORE);
        return;
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    // A modal box (About, property, the add dialog, an error) keeps this
    // window disabled. Raising the window alone puts it over its own box,
    // where nothing can reach the box any more: the boxes it owns (and the
    // boxes they own) come forward above it, and the last one takes the
    // keyboard.
    HWND front = m_hWnd;
    for (HWND box = OwnedBox(m_hWnd); box; box = OwnedBox(box)) {
        ::SetWindowPos(box, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        front = box;
    }
    if (front != m_hWnd)
        ::SetForegroundWindow(front);
}

namespace {

struct OwnedBoxSearch {
    HWND owner;
    HWND found;
};

// A lambda would not do: the 32-bit callback is stdcall.
BOOL CALLBACK MatchOwnedBox(HWND window, LPARAM lParam)
{
    auto& search = *reinterpret_cast<OwnedBoxSearch*>(lParam);
    char className[16] = {};
    ::GetClassNameA(window, className, sizeof className);
    if (::GetWindow(window, GW_OWNER) != search.owner || !::IsWindowVisible(window) ||
        std::strcmp(className, "#32770") != 0)
        return TRUE;
    search.found = window;
    return FALSE;
}

}  // namespace

// A visible window of this thread that `owner` owns: a box it opened.
HWND CPlayerDlg::OwnedBox(HWND owner)
{
    OwnedBoxSearch search{owner, nullptr};
    ::EnumThreadWindows(::GetCurrentThreadId(), MatchOwnedBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}
