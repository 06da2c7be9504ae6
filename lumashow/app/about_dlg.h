// CAboutDlg: the player's About box, a small modal dialog with the program's
// icon, its title and version line and a notice line. It wears the skin's
// frame with "Dialog-d.bmp" as background; both lines are skinned labels and
// the OK button is an icon button. A missing skin leaves the platform's frame
// and plain labels, without a message. Closes with OK, the caption's close
// button, Enter and Escape.
#pragma once

#include "framework/dialog.h"
#include "skin/icon_button.h"
#include "skin/skin_frame.h"
#include "skin/skin_label.h"

class CAboutDlg : public CDialog {
public:
    // `owner` null: the application's main window.
    explicit CAboutDlg(CWnd* owner = nullptr);
    ~CAboutDlg() override;

protected:
    BOOL OnInitDialog() override;

private:
    CSkinFrame m_skinFrame;
    bool m_firstSkinApplication = true;
    CSkinLabel m_title;
    CSkinLabel m_notice;
    CIconButton m_okButton;
};
