#include "ui/movie_property_dlg.h"

#include "engine/play_engine.h"
#include "lang/language_table.h"
#include "skin/skin_theme.h"
#include "ui/main_skin.h"
#include "ui/player_resources.h"
#include "ui/player_rules.h"

#include <cstdio>

namespace {

// Language table slots of the box.
constexpr int kTitleText = 59;      // "Movie property"
constexpr int kFrameRateText = 55;  // "Vedio frames per second:   "
constexpr int kSoundText = 56;      // "Audio sample rate:         "
constexpr int kSizeText = 57;       // "Video size:                "
constexpr int kLengthText = 58;     // "Movie time:                "
constexpr int kExitText = 7;        // "Exit"
constexpr UINT kExitIcon = 146;

}  // namespace

CMoviePropertyDlg::CMoviePropertyDlg(CPlayEngine& engine, CWnd* owner)
    : CDialog(IDD_MOVIE_PROPERTY, owner), m_engine(engine)
{
    // Labels paint their own text from the start (none until it is set),
    // never the template's; the close button is taken over with the skin.
    BindControl(IDC_PROPERTY_FRAME_RATE, m_frameRate);
    BindControl(IDC_PROPERTY_PICTURE_SIZE, m_pictureSize);
    BindControl(IDC_PROPERTY_SOUND_FORMAT, m_soundFormat);
    BindControl(IDC_PROPERTY_LENGTH, m_length);
    // Without its skin the close button keeps its Chinese template caption.
    KeepTemplateTextsWide();
}

CMoviePropertyDlg::~CMoviePropertyDlg() = default;

const DispatchTable* CMoviePropertyDlg::GetDispatchTable() const
{
    static const DispatchTable table{
        CDialog::GetDispatchTable(),
        {
            dispatch::Control<&CMoviePropertyDlg::OnCloseButton>(BN_CLICKED, IDC_PROPERTY_CLOSE),
        }};
    return &table;
}

BOOL CMoviePropertyDlg::OnInitDialog()
{
    CDialog::OnInitDialog();  // binds the four labels
    const CLanguageTable& texts = TheLanguageTable();

    CentreOnScreen();
    m_programFolder = ::ProgramFolder();
    SetWindowText(texts.UIInfo[kTitleText]);

    const std::string skinFolder = SkinFolder();
    const std::string themePath = skinFolder + "theme.ini";
    const std::string background = skinFolder + "Dialog-d.bmp";
    // Without its theme file the box stays a plain dialog that still shows
    // the movie's facts.
    std::FILE* theme = std::fopen(themePath.c_str(), "r");
    const bool skinned = theme != nullptr;
    if (theme) {
        std::fclose(theme);
        ApplyFrameSkin(*this, m_skinFrame, m_firstSkinApplication, themePath, background, false);
        SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
    } else {
        MessageBox(FormatWithPath(texts.DebugInfo[1], themePath), texts.TitleInfo[0], MB_ICONERROR);
    }

    MovieFacts facts;
    m_hadStream = ReadMovieFacts(facts);
    if (m_hadStream) {
        const std::array<std::string, 4> labelTexts = {texts.UIInfo[kFrameRateText], texts.UIInfo[kSizeText],
                                                       texts.UIInfo[kSoundText], texts.UIInfo[kLengthText]};
        const std::array<std::string, 4> lines = MoviePropertyLines(labelTexts, facts);
        // The box's font is proportional: padding by characters leaves the
        // values ragged, so the painted lines are padded to one pixel column.
        CClientDC dc(m_hWnd);
        CSelectObject font(dc, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
        const std::array<std::string, 4> aligned = AlignPropertyLabels(
            labelTexts, [&dc](const std::string& text) { return dc.GetTextExtent(text).cx; });
        const std::array<std::string, 4> values = MoviePropertyValues(facts);
        CSkinLabel* labels[] = {&m_frameRate, &m_pictureSize, &m_soundFormat, &m_length};
        for (size_t i = 0; i < lines.size(); ++i) {
            labels[i]->SetText(aligned[i] + values[i]);
            labels[i]->SetWindowText(lines[i]);  // for screen readers; the label paints its own copy
        }
    }
    if (!skinned)
        return TRUE;
    for (CSkinLabel* label : {&m_frameRate, &m_pictureSize, &m_soundFormat, &m_length})
        label->SetBackground(background.c_str(), true);

    m_closeButton.SubclassDlgItem(IDC_PROPERTY_CLOSE, m_hWnd);
    m_closeButton.SetIcon(kExitIcon);
    m_closeButton.SetWindowText(texts.UIInfo[kExitText]);
    m_closeButton.SetAlign(CIconButton::kIconAbove);
    m_closeButton.SetDrawTransparent(true);
    return TRUE;
}

// Centred on the screen at the window's current size; a window larger than
// the screen keeps its top-left corner on it. The z-order is left alone.
void CMoviePropertyDlg::CentreOnScreen()
{
    const RECT window = GetWindowRect();
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    int x = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int y = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CMoviePropertyDlg::ReadMovieFacts(MovieFacts& facts)
{
    // Stream lock, then the stream's own consumer lock (GetDuration): the
    // order every reader of the stream keeps.
    return m_engine.WithStream([&facts](CMovieStream* stream) {
        if (!stream)
            return false;
        const BITMAPINFOHEADER& picture = stream->GetPictureFormat();
        const WAVEFORMATEX& sound = stream->GetAudioFormat();
        facts.framesPerSecond = stream->GetFramesPerSecond();
        facts.width = picture.biWidth;
        facts.height = picture.biHeight;
        facts.samplesPerSecond = static_cast<int>(sound.nSamplesPerSec);
        facts.channels = sound.nChannels;
        facts.durationSeconds = stream->GetDuration();
        return true;
    });
}

void CMoviePropertyDlg::OnCloseButton()
{
    SendMessage(WM_CLOSE);
}
