// The open dialog with multiple selection, driven from a thread timer that
// runs inside the dialog's own loop: the files are selected in the dialog's
// file list as a user would, then Open is pressed.
#include "window_test_support.h"

#include "controls/custom_file_dialog.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <dlgs.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The Help button that OFN_SHOWHELP adds is pressed by DriveHelp, so the help test depends on this
// flag as much as the selection tests depend on OFN_ALLOWMULTISELECT.
const DWORD kMultiSelectFlags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_SHOWHELP | OFN_ALLOWMULTISELECT |
                                OFN_EXPLORER | OFN_NODEREFERENCELINKS;

// Notes the help requests, then shows the help as the class does.
class CWatchedFileDialog : public CCustomFileDialog {
public:
    using CCustomFileDialog::CCustomFileDialog;
    // In order of arrival; the help test compares the whole sequence with the order in which
    // DriveHelp sends its requests.
    std::vector<DWORD> m_helpContexts;

protected:
    void ShowHelp(DWORD context) override
    {
        // Noted before the call below, which does not return while its message box is up.
        m_helpContexts.push_back(context);
        CCustomFileDialog::ShowHelp(context);
    }
};

// A folder of empty movie files, removed afterwards.
class CMovieFolder {
public:
    // `count` files "clip 000 xxx.amv"... of `nameLength` characters each.
    CMovieFolder(const std::wstring& name, int count, size_t nameLength) : m_folder(TempFolder() + name)
    {
        std::vector<std::wstring> names;
        for (int i = 0; i < count; ++i) {
            wchar_t number[8];
            wsprintfW(number, L"%03d", i);
            std::wstring file = L"clip " + std::wstring(number) + L" ";
            // Pads with x up to nameLength: "clip 000 " is 9 characters and ".amv" 4, so a length
            // of 80 gets 67 of them. The comparison comes first because the subtraction is
            // unsigned and would wrap for a short nameLength.
            file += std::wstring(nameLength > file.size() + 4 ? nameLength - file.size() - 4 : 0, L'x') + L".amv";
            names.push_back(file);
        }
        Create(names);
    }
    CMovieFolder(const std::wstring& name, const std::vector<std::wstring>& names) : m_folder(TempFolder() + name)
    {
        Create(names);
    }
    // The files go first, since RemoveDirectoryW removes only an empty folder.
    ~CMovieFolder()
    {
        for (const std::wstring& path : m_paths)
            ::DeleteFileW(path.c_str());
        ::RemoveDirectoryW(m_folder.c_str());
    }
    const std::wstring& Folder() const { return m_folder; }
    const std::vector<std::wstring>& Paths() const { return m_paths; }
    size_t TotalChars() const
    {
        size_t total = 0;
        for (const std::wstring& path : m_paths)
            total += path.size();
        return total;
    }

private:
    std::wstring m_folder;
    std::vector<std::wstring> m_paths;

    static std::wstring TempFolder()
    {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        return temp;
    }
    // A folder left by an earlier run does no harm: the result of CreateDirectoryW is ignored and
    // CREATE_ALWAYS empties a file that already exists.
    void Create(const std::vector<std::wstring>& names)
    {
        ::CreateDirectoryW(m_folder.c_str(), nullptr);
        for (const std::wstring& file : names) {
            m_paths.push_back(m_folder + L"\\" + file);
            HANDLE handle = ::CreateFileW(m_paths.back().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            ::CloseHandle(handle);
        }
    }
};

// ---- driving the dialog from inside its loop

struct Driver {
    CWatchedFileDialog* dialog = nullptr;
    size_t files = 0;   // to select once the list shows them all
    bool help = false;  // ask for help instead of choosing files
    int ticks = 0;
    // The next help request to send: 0 to 2 are requests, anything later cancels the dialog.
    int step = 0;
    bool sending = false;  // a help request is being handled (its box is up)
    // Set once the files have been selected; from then on DriveSelection does nothing.
    HWND drivenDialog = nullptr;
    std::vector<std::string> helpBoxTexts;
};
// Global because a timer callback receives no pointer of ours. RunDriven resets it before each run
// and leaves the results here for the test to read.
Driver g_driver;

// EnumChildWindows also visits nested children, so the list is found however deep it sits. FALSE
// ends the search at the first match; without one the caller's handle stays null.
BOOL CALLBACK FindListView(HWND hwnd, LPARAM found)
{
    char name[64] = {};
    ::GetClassNameA(hwnd, name, sizeof(name));
    if (lstrcmpiA(name, WC_LISTVIEWA) == 0) {
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectText(HWND hwnd, LPARAM text)
{
    char buffer[2048] = {};
    ::GetWindowTextA(hwnd, buffer, sizeof(buffer));
    *reinterpret_cast<std::string*>(text) += std::string(buffer) + "\n";
    return TRUE;
}

// A message box over the file dialog.
BOOL CALLBACK FindBox(HWND hwnd, LPARAM found)
{
    // A message box is an owned window, not a child, so it is recognised by its owner.
    if (::IsWindowVisible(hwnd) && ::GetWindow(hwnd, GW_OWNER) == g_driver.dialog->m_hWnd) {
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Returns TRUE to reach every top-level window of the thread, so that a box over the dialog is
// cancelled along with it.
BOOL CALLBACK CancelWindow(HWND hwnd, LPARAM)
{
    ::PostMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

// Sends one help request at a time. SendMessageA does not return while the help box is up, but the
// box's own message loop keeps the timer running, so a nested call of this function finds the box,
// records its text and presses OK. That lets the outer call finish and a later tick go on to the
// next step.
void DriveHelp(HWND hwnd)
{
    HWND box = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
    if (box) {
        std::string text;
        // EnumChildWindows leaves out the box itself, whose window text is the caption the test
        // looks for.
        CollectText(box, reinterpret_cast<LPARAM>(&text));
        ::EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&text));
        g_driver.helpBoxTexts.push_back(text);
        ::PostMessageA(box, WM_COMMAND, IDOK, 0);
        return;
    }
    // A nested tick may come before the box is visible or after it has closed; it must not start
    // the next request inside the current one.
    if (g_driver.sending)
        return;
    g_driver.sending = true;
    const int step = g_driver.step++;
    if (step == 0) {
        HELPINFO info{};
        info.cbSize = sizeof(info);
        info.iContextType = HELPINFO_WINDOW;
        info.iCtrlId = IDOK;
        info.hItemHandle = ::GetDlgItem(hwnd, IDOK);
        ::SendMessageA(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    } else if (step == 1) {
        HWND button = ::GetDlgItem(hwnd, pshHelp);
        ::SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(pshHelp, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    } else if (step == 2) {
        // A right click on the Cancel button, as the dialog passes it on.
        ::SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(::GetDlgItem(hwnd, IDCANCEL)),
                       MAKELPARAM(-1, -1));
    } else {
        ::PostMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
    }
    g_driver.sending = false;
}

void DriveSelection(HWND hwnd)
{
    if (g_driver.drivenDialog)
        return;  // only the first showing: a second one must confirm itself
    HWND list = nullptr;
    ::EnumChildWindows(hwnd, FindListView, reinterpret_cast<LPARAM>(&list));
    // The list may not exist yet or still be filling. Nothing has been marked as done at this
    // point, so the next tick tries again.
    if (!list || static_cast<size_t>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)) < g_driver.files)
        return;
    g_driver.drivenDialog = hwnd;
    // Item index -1 applies the state to all items at once, and the mask limits the change to the
    // selection bit. Open is then posted rather than sent, so this callback returns before the
    // dialog acts on it.
    LVITEMA state{};
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    ::SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
    ::PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(hwnd, IDOK)));
}

void CALLBACK DriveDialog(HWND, UINT, UINT_PTR, DWORD)
{
    // 30000 / 50 is 600 ticks; from the 601st on, every tick cancels again until DoModal returns,
    // so a stuck dialog fails the test instead of hanging it.
    if (++g_driver.ticks > 30000 / 50) {  // watchdog: about 30 s
        ::EnumThreadWindows(::GetCurrentThreadId(), CancelWindow, 0);
        return;
    }
    HWND hwnd = g_driver.dialog->m_hWnd;
    if (!hwnd || !::IsWindowVisible(hwnd))
        return;
    if (g_driver.help)
        DriveHelp(hwnd);
    else
        DriveSelection(hwnd);
}

INT_PTR RunDriven(CWatchedFileDialog& dialog, size_t files, bool help)
{
    g_driver = Driver{};
    g_driver.dialog = &dialog;
    g_driver.files = files;
    g_driver.help = help;
    // Without a window the timer's messages go to the thread, and whichever loop is running there
    // dispatches them, the dialog's or a message box's. The returned id is what KillTimer needs.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, DriveDialog);
    const INT_PTR result = dialog.DoModal();
    ::KillTimer(nullptr, timer);
    return result;
}

std::vector<std::wstring> Sorted(std::vector<std::wstring> paths)
{
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The names alone decide the cases: 5 * 80 = 400 characters against 260, and 110 * 100 = 11000
// against 10000.
TEST(CustomFileDialog, SelectionsBeyondMaxPathAndBeyondTheAreaReturnEveryFile)
{
    struct Case {
        const wchar_t* folder;
        int files;
        size_t nameLength;
        int expectedShows;
    };
    // 5 names of 80 characters: past 260 but inside 10000. 110 names of 100:
    // past 10000, so the area grows and the dialog is shown again.
    for (const Case& c :
         {Case{L"controls dialog past max path", 5, 80, 1}, Case{L"controls dialog past the area", 110, 100, 2}}) {
        SCOPED_TRACE(c.expectedShows);
        const CMovieFolder movies(c.folder, c.files, c.nameLength);
        CWatchedFileDialog dialog(true, "tla", "", kMultiSelectFlags, "amv file(*.amv)|*.amv|");
        EXPECT_EQ(dialog.GetNameAreaChars(), CCustomFileDialog::kNameAreaChars);
        // Only the pointer is stored here, so movies has to outlive the run.
        dialog.m_ofn.lpstrInitialDir = movies.Folder().c_str();

        const INT_PTR result = RunDriven(dialog, movies.Paths().size(), false);
        ASSERT_EQ(result, IDOK) << "extended error " << dialog.LastError() << " after " << g_driver.ticks << " ticks";
        const std::vector<std::wstring> returned = Sorted(dialog.GetPathNames());
        EXPECT_EQ(returned.size(), movies.Paths().size());
        // Paths() needs no sorting here, because the three-digit numbers make creation order the
        // sorted order.
        EXPECT_TRUE(returned == movies.Paths()) << "first returned: " << (returned.empty() ? L"" : returned.front());
        EXPECT_EQ(dialog.GetShowCount(), c.expectedShows);
        // Confirms that the files made really are long enough for the case they stand for.
        if (c.expectedShows > 1) {
            EXPECT_GT(movies.TotalChars(), CCustomFileDialog::kNameAreaChars);
            EXPECT_GT(dialog.GetNameAreaChars(), CCustomFileDialog::kNameAreaChars);
        } else {
            EXPECT_GT(movies.TotalChars(), static_cast<size_t>(MAX_PATH));
        }
    }
}

TEST(CustomFileDialog, SingleSelectionUsesAMaxPathArea)
{
    CCustomFileDialog dialog(true, "tla", "C:\\movies\\first.amv", OFN_EXPLORER, "amv file(*.amv)|*.amv|");
    EXPECT_EQ(dialog.GetNameAreaChars(), CCustomFileDialog::kSingleNameChars);
    EXPECT_STREQ(dialog.m_ofn.lpstrFile, L"C:\\movies\\first.amv");
    // The larger area for multiple selection must start with the given name as well.
    CCustomFileDialog multiple(true, "tla", "C:\\movies\\first.amv", kMultiSelectFlags, "amv file(*.amv)|*.amv|");
    EXPECT_STREQ(multiple.m_ofn.lpstrFile, L"C:\\movies\\first.amv");
}

TEST(CustomFileDialog, NamesOutsideTheCodePageComeBackWhole)
{
    // Cyrillic and CJK letters, which a Western code page lacks: the narrow
    // dialog gives '?' for each, and no file has such a name.
    const CMovieFolder movies(L"controls dialog \u0444\u0438\u043b\u044c\u043c\u044b",
                              {L"\u0424\u0438\u043b\u044c\u043c.amv", L"\u96fb\u5f71.amv", L"plain.amv"});
    CWatchedFileDialog dialog(true, "amv", "", kMultiSelectFlags, "amv file(*.amv)|*.amv|");
    dialog.m_ofn.lpstrInitialDir = movies.Folder().c_str();
    ASSERT_EQ(RunDriven(dialog, movies.Paths().size(), false), IDOK) << "extended error " << dialog.LastError();
    // Both sides are sorted: the files were created as Cyrillic, CJK, plain, but by character
    // value "plain" comes first.
    EXPECT_TRUE(Sorted(dialog.GetPathNames()) == Sorted(movies.Paths()));
    for (const std::wstring& path : dialog.GetPathNames())
        EXPECT_NE(::GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(CustomFileDialog, HelpRequestsShowOurHelpText)
{
    CWatchedFileDialog dialog(true, "tla", "", kMultiSelectFlags, "amv file(*.amv)|*.amv|");
    // The three requests leave the dialog open; the step after them cancels it, hence IDCANCEL.
    EXPECT_EQ(RunDriven(dialog, 0, true), IDCANCEL);
    EXPECT_EQ(dialog.m_helpContexts,
              (std::vector<DWORD>{IDOK + CCustomFileDialog::kControlHelpBase, CCustomFileDialog::kHelpButtonContext,
                                  IDCANCEL + CCustomFileDialog::kControlHelpBase}));
    // One box for each request; a missing or doubled one stops the test here.
    ASSERT_EQ(g_driver.helpBoxTexts.size(), 3u);
    for (const std::string& text : g_driver.helpBoxTexts) {
        EXPECT_NE(text.find(dialog.GetHelpCaption()), std::string::npos) << text;
        EXPECT_NE(text.find("AMV movies"), std::string::npos) << text;
        EXPECT_NE(text.find("To add movies"), std::string::npos) << text;
        EXPECT_NE(text.find("double-click a movie"), std::string::npos) << text;
    }
}

}  // namespace
