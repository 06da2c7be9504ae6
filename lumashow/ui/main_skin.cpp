// The main window's skin: control layout from the theme file, the playlist's
// background, the frame, the transport buttons' pictures and tooltips and the
// seek bar's folder. The layout pass runs again after every WM_SIZE; its
// positions are absolute client pixels, so a resize never moves a control
// that is already in place.
#include "ui/main_skin.h"

#include "ui/player_dlg.h"

#include "engine/trace_log.h"
#include "lang/language_table.h"
#include "ui/player_resources.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr COLORREF kPlaylistBackground = 0xEFEBDE;
// Room kept right of and below the outermost control when the window is
// fitted to its controls (client pixels).
constexpr LONG kControlMargin = 4;

// A window size cut to the desktop's work area.
SIZE FitSizeToWorkArea(int width, int height)
{
    RECT work{};
    if (!::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
        return SIZE{width, height};
    return SIZE{std::min<LONG>(width, work.right - work.left), std::min<LONG>(height, work.bottom - work.top)};
}

}  // namespace

// The transport buttons' pictures and tooltips, in the order of the set-up.
struct CPlayerDlg::TransportSkin {
    CImageButton CPlayerDlg::*button;
    const char* normal;
    const char* pressed;
    const char* disabled;
    int tooltip;  // UIInfo slot
};

const CPlayerDlg::TransportSkin* CPlayerDlg::TransportSkins(std::size_t* count)
{
    static const TransportSkin skins[] = {
        {&CPlayerDlg::m_prevButton, "prev_normal.bmp", "prev_click.bmp", "prev_disable.bmp", 47},
        {&CPlayerDlg::m_playButton, "play_normal_p.bmp", "play_click_p.bmp", "play_disable_p.bmp", 20},
        {&CPlayerDlg::m_stopButton, "stop_normal_p.bmp", "stop_click_p.bmp", "stop_disable_p.bmp", 21},
        {&CPlayerDlg::m_pauseButton, "pause_normal_p.bmp", "pause_click_p.bmp", "pause_disable_p.bmp", 46},
        {&CPlayerDlg::m_nextButton, "next_normal.bmp", "next_click.bmp", "next_disable.bmp", 48},
        {&CPlayerDlg::m_addButton, "open_normal.bmp", "open_click.bmp", "open_disable.bmp", 25},
    };
    *count = sizeof skins / sizeof skins[0];
    return skins;
}

bool ApplyFrameSkin(CWnd& window, CSkinFrame& frame, bool& firstApplication, const std::string& themePath,
                    const std::string& backgroundPath, bool fitToBackground, std::string* failedFile)
{
    LoadSkinDescription(frame.Description(), themePath.c_str(), backgroundPath.c_str(), failedFile);
    if (!firstApplication)
        return false;
    firstApplication = false;  // a second set-up never installs again
    return frame.Install(&window, fitToBackground);
}

const std::string& CPlayerDlg::SkinProgramFolder()
{
    if (m_programFolder.empty())
        m_programFolder = ::ProgramFolder();
    return m_programFolder;
}

void CPlayerDlg::SetUpMainSkin()
{
    // The background goes to the frame, to every transport button and to the
    // seek bar: each picture file is read and decoded once.
    CPictureFileCache pictures;
    LoadMainLayout(m_layout, SkinProgramFolder().c_str());
    // A layout that places a control beyond any window the desktop can hold
    // counts as malformed: the controls keep their template places.
    const SIZE work = FitSizeToWorkArea(kMaxWindowCoordinate, kMaxWindowCoordinate);
    for (const POINT& point : m_layout.points) {
        if (point.x > work.cx || point.y > work.cy)
            m_layout.valid = false;
    }
    m_playlist.SetBkColor(kPlaylistBackground);

    // A skin is a user's download and may be missing or damaged in part:
    // whatever does not load leaves its control in the platform's look, and
    // the user hears once about the first file that failed.
    std::string failedFile;
    const std::string skinFolder = SkinFolder();
    const std::string themePath = skinFolder + "theme.ini";
    const std::string background = skinFolder + "dialog-p.bmp";
    if (std::FILE* theme = std::fopen(themePath.c_str(), "r")) {
        std::fclose(theme);
        // The window takes the size of the background plus the skin's borders.
        ApplyFrameSkin(*this, m_skinFrame, m_firstSkinApplication, themePath, background, true, &failedFile);
    } else {
        failedFile = themePath;
    }
    trace::Event("skin.frame");

    LayoutMainWindow();
    trace::Event("skin.layout");

    // Transport buttons take their pictures (and with them their sizes); the
    // seek bar cuts its background where it now stands. A button whose
    // pictures fail becomes a plain push button and keeps its text.
    std::size_t count = 0;
    const TransportSkin* skins = TransportSkins(&count);
    for (std::size_t i = 0; i < count; ++i) {
        CImageButton& button = this->*skins[i].button;
        const std::string paths[] = {skinFolder + skins[i].normal, background, skinFolder + skins[i].pressed,
                                     skinFolder + skins[i].disabled};
        if (button.SetImages(paths[0].c_str(), paths[2].c_str(), paths[3].c_str(), paths[1].c_str())) {
            button.SetWindowText("");
            continue;
        }
        button.SendMessage(BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        for (const std::string& path : paths) {
            if (failedFile.empty() && !CanLoadPictureFile(path.c_str()))
                failedFile = path;
        }
    }
    trace::Event("skin.buttons");
    if (!m_seekSlider.SetSkin(skinFolder) && failedFile.empty())
        failedFile = CanLoadPictureFile(background.c_str()) ? skinFolder + "thumb-p.bmp" : background;
    trace::Event("skin.slider");
    FitWindowToControls();
    trace::Event("skin.fitted");
    // Six tooltip controls take a while to make (tens of milliseconds each
    // under Wine), time the first picture of a movie given at start should
    // not wait for: they are made a moment after the window is up, or as soon
    // as the mouse comes to a transport button if that is sooner.
    m_tooltipsPending = true;
    SetTimer(kTooltipTimer, kTooltipDelayMs);

    if (!failedFile.empty()) {
        const CLanguageTable& errorTexts = TheLanguageTable();
        MessageBox(FormatWithPath(errorTexts.DebugInfo[1], failedFile), errorTexts.TitleInfo[0], MB_ICONERROR);
    }
}

// A skin whose background did not load leaves the window at its template
// size while its layout may place controls further out: the window grows
// until every control is inside its client area (never beyond the work
// area), so no control is cut off.
void CPlayerDlg::FitWindowToControls()
{
    // The skinned frame's borders count only once the platform has asked
    // for them again (otherwise not before the window is first shown).
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    const RECT client = GetClientRect();
    LONG right = client.right;
    LONG bottom = client.bottom;
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        RECT rect{};
        ::GetWindowRect(child, &rect);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        if (rect.right > client.right)
            right = std::max(right, rect.right + kControlMargin);
        if (rect.bottom > client.bottom)
            bottom = std::max(bottom, rect.bottom + kControlMargin);
    }
    if (right == client.right && bottom == client.bottom)
        return;
    const RECT window = GetWindowRect();
    const int width = static_cast<int>(window.right - window.left + right - client.right);
    const int height = static_cast<int>(window.bottom - window.top + bottom - client.bottom);
    const SIZE fitted = FitSizeToWorkArea(width, height);
    SetWindowPos(nullptr, 0, 0, fitted.cx, fitted.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CPlayerDlg::IsTransportButton(HWND window) const
{
    std::size_t count = 0;
    const TransportSkin* skins = TransportSkins(&count);
    for (std::size_t i = 0; i < count; ++i) {
        if (window && (this->*skins[i].button).m_hWnd == window)
            return true;
    }
    return false;
}

void CPlayerDlg::SetUpTooltips()
{
    if (!m_tooltipsPending)
        return;
    m_tooltipsPending = false;
    KillTimer(kTooltipTimer);
    const CLanguageTable& texts = TheLanguageTable();
    std::size_t count = 0;
    const TransportSkin* skins = TransportSkins(&count);
    for (std::size_t i = 0; i < count; ++i)
        (this->*skins[i].button).SetTooltipText(texts.UIInfo[skins[i].tooltip].c_str(), true);
}

void CPlayerDlg::LayoutMainWindow()
{
    if (!m_layout.valid || !m_hWnd)
        return;
    const POINT* points = m_layout.points;
    const std::pair<int, MainLayout::Point> buttons[] = {
        {IDC_PREV, MainLayout::PrevButton}, {IDC_PLAY, MainLayout::PlayButton}, {IDC_STOP, MainLayout::StopButton},
        {IDC_PAUSE, MainLayout::PauseButton}, {IDC_NEXT, MainLayout::NextButton}, {IDC_ADD, MainLayout::AddButton},
    };
    for (const auto& [id, point] : buttons) {
        HWND button = GetDlgItem(id);
        RECT rect;
        ::GetWindowRect(button, &rect);
        ::MoveWindow(button, points[point].x, points[point].y, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    }
    const std::pair<int, MainLayout::Point> areas[] = {
        {IDC_SEEK, MainLayout::Slider1}, {IDC_PLAYLIST, MainLayout::List1}, {IDC_VIDEO, MainLayout::Display1}};
    for (const auto& [id, first] : areas) {
        const POINT& topLeft = points[first];
        const POINT& bottomRight = points[first + 1];
        ::MoveWindow(GetDlgItem(id), topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y, TRUE);
    }
}
