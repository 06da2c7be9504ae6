#include "app/about_dlg.h"

#include "app/about_dlg_ids.h"
#include "lang/language_table.h"
#include "skin/skin_theme.h"
#include "ui/main_skin.h"

namespace {

// Language table slots of the box.
constexpr int kProgramTitle = 0;   // "Clipdeck"
constexpr int kVersionLine = 18;   // "Clipdeck V1.3"
constexpr int kNoticeLine = 19;
constexpr int kOkText = 13;        // "OK"
constexpr UINT kOkIcon = 147;

}  // namespace

CAboutDlg::CAboutDlg(CWnd* owner) : CDialog(IDD_ABOUTBOX, owner)
{
    // The labels paint their own texts, never the template's.
    BindControl(IDC_ABOUT_TITLE, m_title);
    BindControl(IDC_ABOUT_NOTICE, m_notice);
    BindControl(IDOK, m_okButton);
}

CAboutDlg::~CAboutDlg() = default;

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();  // binds the labels and the button
    const CLanguageTable& texts = TheLanguageTable();
    // Over the player, as this platform's modal boxes open when their
    // initialisation does not place them.
    CenterWindow();

    // A theme that does not load leaves the platform frame; no message.
    const std::string skinFolder = SkinFolder();
    const std::string background = skinFolder + "Dialog-d.bmp";
    ApplyFrameSkin(*this, m_skinFrame, m_firstSkinApplication, skinFolder + "theme.ini", background, false);
    SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);

    SetWindowText(texts.UIInfo[kProgramTitle]);
    m_title.SetText(texts.UIInfo[kVersionLine]);
    m_notice.SetText(texts.UIInfo[kNoticeLine]);
    // The same texts as the labels' window texts, for screen readers.
    m_title.SetWindowText(texts.UIInfo[kVersionLine]);
    m_notice.SetWindowText(texts.UIInfo[kNoticeLine]);
    m_title.SetBackground(background.c_str(), true);
    m_notice.SetBackground(background.c_str(), true);

    m_okButton.SetIcon(kOkIcon);
    // Drawn over the box's background picture, as the labels are, instead
    // of on a face of the system's button colour.
    m_okButton.SetDrawTransparent(true);
    m_okButton.SetWindowText(texts.UIInfo[kOkText]);
    m_okButton.SetTooltipText(texts.UIInfo[kOkText].c_str(), true);
    return TRUE;
}
