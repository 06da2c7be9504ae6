// The open-file dialog with multiple selection and a caller-supplied name
// buffer, driven by a thread timer that runs inside the dialog's own loop.
#include "framework/file_dialog.h"

#include <gtest/gtest.h>

#include <dlgs.h>

#include <string>
#include <vector>

namespace {

// Handles the help requests of the dialog window it is bound to.
class CHelpWatchingDialog : public CFileDialog {
public:
    using CFileDialog::CFileDialog;
    // Counted apart because help arrives by two routes: WM_HELP as a message and the Help button
    // as a command.
    int m_helpMessages = 0;
    int m_helpCommands = 0;

protected:
    const DispatchTable* GetDispatchTable() const override
    {
        static const DispatchTable table{CFileDialog::GetDispatchTable(),
                                         {
                                             dispatch::Message<&CHelpWatchingDialog::OnHelp>(WM_HELP),
                                             dispatch::Command<&CHelpWatchingDialog::OnHelpButton>(ID_HELP),
                                         }};
        return &table;
    }

private:
    LRESULT OnHelp(WPARAM, LPARAM)
    {
        ++m_helpMessages;
        // TRUE reports the request as handled.
        return TRUE;
    }
    // The driver clicks pshHelp while the table lists ID_HELP, so this count shows that the button
    // arrives as that command.
    void OnHelpButton() { ++m_helpCommands; }
};

// What the timer does inside the dialog: set by the test, read by the timer.
struct Driver {
    CHelpWatchingDialog* dialog = nullptr;
    std::string typedNames;
    int ticks = 0;
    bool drove = false;
};
// Global because a timer callback has no parameter for caller data.
Driver g_driver;

// Posts a cancel to each top-level window of the thread, which also reaches a message box the
// dialog may have opened. TRUE keeps the enumeration going.
BOOL CALLBACK CancelThreadWindow(HWND hwnd, LPARAM)
{
    ::PostMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

void CALLBACK DriveDialog(HWND, UINT, UINT_PTR, DWORD)
{
    // Counted before anything else, so the watchdog works even if the dialog never gets a window.
    ++g_driver.ticks;
    HWND hwnd = g_driver.dialog->m_hWnd;
    // 50 ticks of 200 ms make the 10 s. Later ticks cancel again, in case closing one window
    // reveals another.
    if (g_driver.ticks > 50) {  // watchdog: 10 s without success
        ::EnumThreadWindows(::GetCurrentThreadId(), CancelThreadWindow, 0);
        return;
    }
    // Waits for the binding to supply a handle, then lets the steps below run once only.
    if (!hwnd || g_driver.drove)
        return;
    // Set before the sends, since a message loop inside one of them could fire the timer again and
    // repeat the steps.
    g_driver.drove = true;
    HELPINFO help{};
    help.cbSize = sizeof(help);
    help.iContextType = HELPINFO_WINDOW;
    ::SendMessageA(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
    ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(pshHelp, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(hwnd, pshHelp)));
    // Explorer-style dialogs keep the name in combo box cmb13, older ones in edt1.
    for (int id : {cmb13, edt1}) {
        // An id that this dialog style lacks is skipped.
        if (HWND field = ::GetDlgItem(hwnd, id))
            ::SetWindowTextA(field, g_driver.typedNames.c_str());
    }
    ::PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(hwnd, IDOK)));
}

TEST(FileDialog, MultipleSelectionReturnsEveryPathFromACallerBuffer)
{
    wchar_t tempPath[MAX_PATH] = {};
    ASSERT_GT(::GetTempPathW(MAX_PATH, tempPath), 0u);
    const std::wstring folder = std::wstring(tempPath) + L"framework file dialog test";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    // Five long names: together far more than 260 characters.
    std::vector<std::string> names;
    std::vector<std::wstring> expected;
    for (int i = 0; i < 5; ++i) {
        // Each name has 79 characters, so five need 395 even without quotes. The spaces make
        // quoting necessary when they are typed.
        names.push_back("movie " + std::to_string(i) + " with a name long enough to need room " + std::string(30, 'x') +
                        ".amv");
        // Widening char by char is enough because the names are plain ASCII.
        expected.push_back(folder + L"\\" + std::wstring(names.back().begin(), names.back().end()));
        // CREATE_ALWAYS replaces a file left by an earlier run. The handle check also catches a
        // folder that could not be created.
        HANDLE file = ::CreateFileW(expected.back().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        ::CloseHandle(file);
    }

    // Starts zeroed, which means no preset name, and must outlive DoModal because the dialog
    // writes its result here.
    std::vector<wchar_t> names10000(10000, L'\0');
    CHelpWatchingDialog dialog(true, "tla", "",
                               OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_SHOWHELP | OFN_ALLOWMULTISELECT |
                                   OFN_EXPLORER | OFN_NODEREFERENCELINKS,
                               "amv file(*.amv)|*.amv|");
    dialog.m_ofn.lpstrFile = names10000.data();
    // Counts characters, not bytes: 10000, although the buffer takes 20000 bytes.
    dialog.m_ofn.nMaxFile = static_cast<DWORD>(names10000.size());
    dialog.m_ofn.lpstrInitialDir = folder.c_str();

    // Clears the state of an earlier run; a leftover drove flag would keep the timer from acting.
    g_driver = Driver{};
    g_driver.dialog = &dialog;
    for (const std::string& name : names)
        g_driver.typedNames += "\"" + name + "\" ";
    // With no window the id argument is ignored, so the returned id is the one KillTimer needs.
    // The dialog's own message loop dispatches the ticks.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 200, DriveDialog);
    const INT_PTR result = dialog.DoModal();
    ::KillTimer(nullptr, timer);

    EXPECT_EQ(result, IDOK) << "extended error " << dialog.LastError();
    // The full paths must come back in the order in which the names were typed.
    EXPECT_EQ(dialog.GetPathNames(), expected);
    EXPECT_EQ(dialog.GetPathName(), expected.front());
    EXPECT_EQ(dialog.m_helpMessages, 1);
    EXPECT_EQ(dialog.m_helpCommands, 1);
    EXPECT_EQ(dialog.m_hWnd, nullptr);  // the binding ends with the dialog

    // The files go first, because only an empty folder can be removed.
    for (const std::wstring& path : expected)
        ::DeleteFileW(path.c_str());
    ::RemoveDirectoryW(folder.c_str());
}

}  // namespace
