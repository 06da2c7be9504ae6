// CCustomFileDialog: the open dialog through which movies are added. It gives
// the platform dialog a 10000-character name area, so a multiple selection
// returns many long paths, and answers help requests with a short help text
// of its own. The paths come wide, every letter of a name kept; the caller
// turns them into the form its file functions take.
//
// A selection that does not fit even 10000 characters is not lost. When OK is
// pressed on names that may not fit (or the platform dialog reports the area
// too small), the dialog closes, grows the area, shows itself again in the
// same folder with the same names typed in and confirms them at once: the
// user sees the dialog flicker and gets every file.
//
//   CCustomFileDialog dialog(true, "tla", "", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_SHOWHELP |
//                                OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_NODEREFERENCELINKS,
//                            "amv file(*.amv)|*.amv|");
//   if (dialog.DoModal() == IDOK)
//       for (const std::wstring& path : dialog.GetPathNames()) AddOneFile(NarrowFilePath(path));
// SetHelpText puts the help into the user's language.
#pragma once

#include "framework/file_dialog.h"

#include <string>
#include <vector>

class CCustomFileDialog : public CFileDialog {
public:
    static constexpr DWORD kNameAreaChars = 10000;  // with multiple selection
    static constexpr DWORD kSingleNameChars = 260;  // without it
    // Context numbers of the help requests: the Help button, and a control's
    // id plus kControlHelpBase for a request about a control.
    static constexpr DWORD kHelpButtonContext = 1;
    static constexpr DWORD kControlHelpBase = 0x50000;

    CCustomFileDialog(bool openDialog, const char* defaultExt = nullptr, const char* fileName = nullptr,
                      DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                      CWnd* parent = nullptr);

    // Queries
    // Characters the platform dialog may use now (the area may have grown).
    DWORD GetNameAreaChars() const { return m_ofn.nMaxFile; }
    // How often the last DoModal showed the dialog (more than once when the
    // selection outgrew the area).
    int GetShowCount() const { return m_showCount; }
    const std::string& GetHelpCaption() const { return m_helpCaption; }
    const std::string& GetHelpText() const { return m_helpText; }

    // Operations
    INT_PTR DoModal() override;
    void SetHelpText(const std::string& caption, const std::string& text);

protected:
    const DispatchTable* GetDispatchTable() const override;
    // Shows the help text as a message box over the dialog; `context` says
    // what was asked about (kHelpButtonContext or a control's context).
    virtual void ShowHelp(DWORD context);

private:
    std::vector<wchar_t> m_nameArea;  // the platform dialog's name buffer
    std::string m_helpCaption;
    std::string m_helpText;
    // What the dialog showed when OK was pressed, to show it again.
    std::wstring m_okFolder;
    std::wstring m_okNames;
    bool m_selectionOutgrewArea = false;  // OK was pressed on more than the area holds
    bool m_confirmWhenShown = false;
    int m_showCount = 0;

    // Grows the name area after a selection did not fit; false when it cannot.
    bool GrowForLastSelection();
    // Characters the result of the names typed at OK can take at most.
    size_t SelectionBound() const;
    std::wstring DialogText(UINT message) const;

    // Message handlers
    LRESULT OnHelp(WPARAM, LPARAM info);
    LRESULT OnContextMenu(WPARAM window, LPARAM);
    LRESULT OnShowWindow(WPARAM shown, LPARAM);
    void OnHelpButton();
    void OnOK();
};
