// CFileDialog: the system's open/save file dialog, in its wide form: a name
// with letters the system code page lacks (Cyrillic or CJK on a Western
// system) comes back whole, where the narrow dialog would give '?' for each.
// The caller turns the paths into what its file functions take
// (NarrowFilePath in narrow_path.h).
//
//   CFileDialog dlg(true, "amv", "", OFN_ALLOWMULTISELECT | OFN_EXPLORER, "amv file(*.amv)|*.amv|");
//   // optional: a bigger name buffer for many selected files
//   dlg.m_ofn.lpstrFile = myBuffer;  dlg.m_ofn.nMaxFile = 10000;  // wchar_t
//   if (dlg.DoModal() == IDOK)
//       for (const std::wstring& path : dlg.GetPathNames()) ...
//
// Multiple selection needs OFN_EXPLORER (the zero-separated result form).
// While the dialog is shown the object is bound to the dialog window, so a
// derived class can handle its messages (WM_HELP, WM_CONTEXTMENU, ...) in a
// dispatch table; the Help button (OFN_SHOWHELP) arrives as the command
// ID_HELP, and goes on to the dialog's own help handling when no entry takes it.
#pragma once

#include "framework/wnd.h"

#include <commdlg.h>

#include <string>
#include <vector>

// Command id of the Help button in the platform's standard numbering.
constexpr UINT ID_HELP = 0xE146;

class CFileDialog : public CWnd {
public:
    // The platform record; adjust before DoModal. lpstrFile points at the
    // object's own MAX_PATH buffer holding `fileName` until replaced.
    OPENFILENAMEW m_ofn{};

    // `filter` uses '|' between texts and patterns ("Text|*.ext|...|"). The
    // texts are in the system code page.
    CFileDialog(bool openDialog, const char* defaultExt = nullptr, const char* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                CWnd* parent = nullptr);

    // IDOK when the user chose files, IDCANCEL otherwise.
    virtual INT_PTR DoModal();
    // Every selected path in the order the dialog lists them.
    std::vector<std::wstring> GetPathNames() const;
    // The first selected path ("" when none).
    std::wstring GetPathName() const;
    // CommDlgExtendedError after DoModal (FNERR_BUFFERTOOSMALL, ...), 0 for none.
    DWORD LastError() const { return m_lastError; }

protected:
    const DispatchTable* GetDispatchTable() const override;

private:
    static UINT_PTR CALLBACK HookProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    bool m_openDialog;
    std::wstring m_defaultExt;
    std::wstring m_filter;  // zero-separated form
    wchar_t m_fileName[MAX_PATH] = {};
    DWORD m_lastError = 0;

    void OnHelpButton();
};
