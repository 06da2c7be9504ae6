// The main window's skin: control layout from the theme file, the playlist's
// background, the frame, the transport buttons' pictures and tooltips and the
// seek bar's folder. The layout pass runs again after every WM_SIZE; its
// positions are absolute client pixels, so a resize never moves a control
// that is already in place.
#include "ui/main_skin.h"

#include "ui/player_dlg.h"

#include "lang/language_table.h"
#include "ui/player_resources.h"

#include <cstdio>

namespace {

constexpr COLORREF kPlaylistBackground = 0xEFEBDE;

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
                    const std::string& backgroundPath, bool fitToBackground)
{
    LoadSkinDescription(frame.Description(), themePath.c_str(), backgroundPath.c_str());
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
    m_playlist.SetBkColor(kPlaylistBackground);

    const std::string skinFolder = SkinFolder();
    const std::string themePath = skinFolder + "theme.ini";
    if (std::FILE* theme = std::fopen(themePath.c_str(), "r")) {
        std::fclose(theme);
        // The window takes the size of the background plus the skin's borders.
        ApplyFrameSkin(*this, m_skinFrame, m_firstSkinApplication, themePath, skinFolder + "dialog-p.bmp", true);
    } else {
        const CLanguageTable& errorTexts = TheLanguageTable();
        MessageBox(FormatWithPath(errorTexts.DebugInfo[1], themePath), errorTexts.TitleInfo[0], MB_ICONERROR);
    }

    LayoutMainWindow();

    // Transport buttons take their pictures (and with them their sizes); the
    // seek bar cuts its background where it now stands.
    const std::string background = skinFolder + "dialog-p.bmp";
    std::size_t count = 0;
    const TransportSkin* skins = TransportSkins(&count);
    for (std::size_t i = 0; i < count; ++i) {
        CImageButton& button = this->*skins[i].button;
        button.SetImages((skinFolder + skins[i].normal).c_str(), (skinFolder + skins[i].pressed).c_str(),
                         (skinFolder + skins[i].disabled).c_str(), background.c_str());
        button.SetWindowText("");
    }
    m_seekSlider.SetSkin(skinFolder);
    // Six tooltip controls take a while to make (tens of milliseconds each
    // under Wine), time the first picture of a movie given at start should
    // not wait for: they are made a moment after the window is up, or as soon
    // as the mouse comes to a transport button if that is sooner.
    m_tooltipsPending = true;
    SetTimer(kTooltipTimer, kTooltipDelayMs);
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
