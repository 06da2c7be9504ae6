/*
 * Shows the system's open and save dialogs from a wide OPENFILENAMEW record kept in the object.
 * The constructor fills the record, DoModal refreshes its pointers and runs the dialog, and the
 * hook binds the object to the dialog window meanwhile, so dispatch tables work there too.
 * Afterwards the path getters read the choice from the record's buffer.
 */
#include "framework/file_dialog.h"

#include "framework/narrow_path.h"
#include "framework/system_library.h"
#include "framework/text_parsing.h"

#include <cderr.h>
#include <dlgs.h>

namespace {

}  // namespace

CFileDialog::CFileDialog(bool openDialog, const char* defaultExt, const char* fileName, DWORD flags, const char* filter,
                         CWnd* parent)
    : m_openDialog(openDialog), m_defaultExt(WidenText(defaultExt ? defaultExt : "")),
      m_filter(filter ? WidenText(FilterToDialogForm(filter)) : std::wstring())
{
    // Copies at most MAX_PATH - 1 characters (259) plus the terminating zero; a longer name is
    // cut.
    if (fileName)
        lstrcpynW(m_fileName, WidenText(fileName).c_str(), MAX_PATH);
    m_ofn.lStructSize = sizeof(m_ofn);
    m_ofn.hwndOwner = parent ? parent->m_hWnd : nullptr;
    m_ofn.lpstrFile = m_fileName;
    m_ofn.nMaxFile = MAX_PATH;
    m_ofn.Flags = flags | OFN_ENABLEHOOK;
    m_ofn.lpfnHook = &CFileDialog::HookProcedure;
    // The hook is a static function and finds its object through this value.
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
}

INT_PTR CFileDialog::DoModal()
{
    // The strings may have moved since construction: point at them now.
    m_ofn.lpstrFilter = m_filter.empty() ? nullptr : m_filter.c_str();
    m_ofn.lpstrDefExt = m_defaultExt.empty() ? nullptr : m_defaultExt.c_str();
    m_ofn.lpfnHook = &CFileDialog::HookProcedure;
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
    m_ofn.Flags |= OFN_ENABLEHOOK;
    // The parent may be a child window, but the owner should be the top-level window around it.
    if (m_ofn.hwndOwner && ::IsWindow(m_ofn.hwndOwner))
        m_ofn.hwndOwner = ::GetAncestor(m_ofn.hwndOwner, GA_ROOT);
    // The dialog library is loaded the first time a dialog opens.
    static const auto getOpenFileName = SystemProc<decltype(&::GetOpenFileNameW)>("comdlg32.dll", "GetOpenFileNameW");
    static const auto getSaveFileName = SystemProc<decltype(&::GetSaveFileNameW)>("comdlg32.dll", "GetSaveFileNameW");
    static const auto extendedError = SystemProc<decltype(&::CommDlgExtendedError)>("comdlg32.dll", "CommDlgExtendedError");
    const auto run = m_openDialog ? getOpenFileName : getSaveFileName;
    // Reported as a cancel to the caller; only m_lastError shows that no dialog was opened.
    if (run == nullptr || extendedError == nullptr) {
        m_lastError = CDERR_INITIALIZATION;
        return IDCANCEL;
    }
    const BOOL chosen = run(&m_ofn);
    // The call returns FALSE both for a cancel and for a failure. The extended error is 0 after a
    // plain cancel, which tells them apart.
    m_lastError = chosen ? 0 : extendedError();
    // The hook attaches only while m_hWnd is null, so a binding left over would keep the next
    // DoModal from attaching.
    if (m_hWnd)
        UnsubclassWindow();
    return chosen ? IDOK : IDCANCEL;
}

std::vector<std::wstring> CFileDialog::GetPathNames() const
{
    if (!m_ofn.lpstrFile)
        return {};
    // Without multiple selection the buffer is one string, and wcsnlen keeps the read within
    // nMaxFile even if no zero is found.
    if (!(m_ofn.Flags & OFN_ALLOWMULTISELECT)) {
        std::wstring path(m_ofn.lpstrFile, wcsnlen(m_ofn.lpstrFile, m_ofn.nMaxFile));
        return path.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{path};
    }
    // Several files come as a folder followed by bare names, each ending in a zero, so the buffer
    // is passed on whole with its size.
    return SplitSelectedPaths(m_ofn.lpstrFile, m_ofn.nMaxFile);
}

std::wstring CFileDialog::GetPathName() const
{
    const std::vector<std::wstring> paths = GetPathNames();
    return paths.empty() ? std::wstring() : paths.front();
}

UINT_PTR CALLBACK CFileDialog::HookProcedure(HWND hwnd, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // For the hook's WM_INITDIALOG, lParam points to the record given to the dialog call.
        const auto* ofn = reinterpret_cast<const OPENFILENAMEW*>(lParam);
        auto* dialog = reinterpret_cast<CFileDialog*>(ofn->lCustData);
        // Explorer style: the hook is a child of the real dialog window.
        HWND target = (ofn->Flags & OFN_EXPLORER) ? ::GetParent(hwnd) : hwnd;
        if (dialog && target && !dialog->m_hWnd)
            dialog->SubclassWindow(target);
        // Zero leaves the message to the dialog's own procedure.
        return 0;
    }
    return 0;
}

const DispatchTable* CFileDialog::GetDispatchTable() const
{
    static const DispatchTable table{CWnd::GetDispatchTable(),
                                     {
                                         dispatch::Control<&CFileDialog::OnHelpButton>(BN_CLICKED, pshHelp),
                                     }};
    return &table;
}

// Code 0 makes this look like a menu command, so a derived class can handle Help with a Command
// entry for ID_HELP.
void CFileDialog::OnHelpButton()
{
    // The window we are bound to sees the click before the dialog's own
    // code; without an ID_HELP handler the dialog does its usual.
    if (!OnCmdMsg(ID_HELP, 0))
        Default();
}
