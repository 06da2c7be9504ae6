#include "app/player_app.h"

#include "app/about_dlg.h"
#include "app/file_association.h"

#include "app/command_line.h"
#include "engine/trace_log.h"
#include "framework/narrow_path.h"
#include "framework/text_parsing.h"
#include "lang/language_table.h"
#include "skin/skin_theme.h"
#include "ui/player_dlg.h"

#include <cstdio>

#include <vector>

namespace {

// Second starts whose player keeps vanishing under them give up looking for
// one after this many tries and become the player.
constexpr int kHandOverAttempts = 5;

constexpr int kTextNoShortName = 62;  // UIInfo62
constexpr int kTextTooLong = 63;      // UIInfo63

// The system folder at its full length ("" when the system gives none).
std::string SystemFolder()
{
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const UINT length = ::GetSystemDirectoryA(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length == 0)
            return std::string();
        if (length < buffer.size())
            return std::string(buffer.data(), length);
        buffer.resize(length + 1);  // too small: the result is the size needed
    }
}

BOOL CALLBACK MatchPlayerWindow(HWND window, LPARAM lParam)
{
    if (!::GetPropA(window, kPlayerWindowProperty) || ::GetWindow(window, GW_OWNER))
        return TRUE;
    *reinterpret_cast<HWND*>(lParam) = window;
    return FALSE;
}

// The running player's main window: the top-level window that carries the
// player's mark and that no other window owns. Found by its mark, never by
// its title: a language file may leave the title empty, and an empty title
// is every untitled window's.
HWND FindPlayerWindow()
{
    HWND found = nullptr;
    ::EnumWindows(MatchPlayerWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

}  // namespace

CPlayerApp::CPlayerApp() : CWinApp("lumashow"), m_sharedQueue(kSharedQueueName) {}

const DispatchTable* CPlayerApp::GetDispatchTable() const
{
    static const DispatchTable table{CWinApp::GetDispatchTable(),
                                     {
                                         dispatch::Command<&CPlayerApp::OnAppAbout>(ID_APP_ABOUT),
                                     }};
    return &table;
}

void CPlayerApp::OnAppAbout()
{
    CAboutDlg about;
    about.DoModal();
}

// Made absolute here, where it enters: a relative path means the folder this
// process was started in, which is neither the running player's (a second
// start hands it over) nor, later, necessarily this process's own. Read from
// the wide command line: the narrow one has '?' for every letter the code
// page lacks, and such a name is opened by its short form.
void CPlayerApp::ResolveCommandLineMovie()
{
    m_movie.clear();
    m_refusal.clear();
    const std::wstring given = MoviePathFromCommandLine(std::wstring(CommandLineAfterProgramName(::GetCommandLineW())));
    if (given.empty())
        return;
    const CheckedPath checked = CheckGivenPath(given);
    const CLanguageTable& texts = TheLanguageTable();
    m_movie = checked.path;
    if (checked.refusal == CheckedPath::TooLong)
        m_refusal = texts.UIInfo[kTextTooLong] + "\n" + checked.shown;
    else if (checked.refusal == CheckedPath::NoShortName)
        m_refusal = texts.UIInfo[kTextNoShortName] + "\n" + checked.shown;
}

void CPlayerApp::TakeStartupMutex()
{
    if (HANDLE mutex = m_sharedQueue.Mutex()) {
        const DWORD waited = ::WaitForSingleObject(mutex, INFINITE);
        m_holdsStartupMutex = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
}

void CPlayerApp::ReleaseStartupMutex()
{
    if (m_holdsStartupMutex && m_sharedQueue.Mutex())
        ::ReleaseMutex(m_sharedQueue.Mutex());
    m_holdsStartupMutex = false;
}

void CPlayerApp::ImportLanguageFile() const
{
    // A language file put into the system folder (by an installer, say) moves
    // to the program folder, replacing the one there. Failures are silent.
    const std::string system = SystemFolder();
    if (system.empty())
        return;
    const std::string source = system + "\\Clipdeck.ini";
    if (FILE* probe = std::fopen(source.c_str(), "r"))
        std::fclose(probe);
    else
        return;
    const std::string target = m_programFolder + "Clipdeck.ini";
    if (::CopyFileA(source.c_str(), target.c_str(), FALSE))
        ::DeleteFileA(source.c_str());
}

BOOL CPlayerApp::InitInstance()
{
    // 1. Wait for the earlier start-up to have its window ready.
    TakeStartupMutex();
    trace::Event("start.init");

    // 2. The control container and 3-D controls of older platforms need
    //    nothing here: common controls are initialised by CWinApp::Run.

    // 3. COM, apartment-threaded, before any window exists. The language file
    //    is not read yet, so a failure shows the built-in English text.
    CLanguageTable& texts = TheLanguageTable();
    // OLE initialisation sets up COM apartment-threaded and also OLE, which
    // the playlist's drag of a row needs.
    m_ole = std::make_unique<COleInitializer>();
    if (!m_ole->Succeeded()) {
        m_ole.reset();
        ::MessageBoxA(nullptr, texts.DebugInfo[0].c_str(), texts.TitleInfo[0].c_str(), MB_ICONERROR);
        return FALSE;
    }

    trace::Event("start.ole");
    // 4. The platform's registry profile (nothing reads it afterwards).
    SetRegistryKey("Local AppWizard-Generated Applications");
    LoadStdProfileSettings(4);

    // 5. The program folder (m_programFolder) was taken whole, at any length,
    //    when the application object was constructed.

    // 6, 7. Language file: import from the system folder, then load.
    ImportLanguageFile();
    texts.Load(m_programFolder);

    trace::Event("start.texts");
    // 8. The ".amv" association, under the machine's classes or else the user's.
    if (!RegisterFileAssociation())
        ::MessageBoxA(nullptr, "failed to reg", m_appName.c_str(), MB_OK | MB_ICONEXCLAMATION);

    trace::Event("start.association");
    // 9, 10. The raw command-line text; "" alone ends the program.
    m_commandLine = m_cmdLine;
    if (IsEmptyQuotedArgument(m_commandLine))
        return FALSE;
    ResolveCommandLineMovie();

    // 11. A player runs already: this process opens no second window. A
    //     player that goes away before it has taken the path (it was just
    //     closing) does not lose the movie: look again under the start-up
    //     mutex, and with no player left this process becomes the player.
    for (int attempt = 0; attempt < kHandOverAttempts && FindPlayerWindow(); ++attempt) {
        if (HandOver())
            return FALSE;
        TakeStartupMutex();
    }

    // 12. This process is the player.
    {
        CPlayerDlg dialog(*this);
        m_pMainWnd = &dialog;
        dialog.DoModal();
        m_pMainWnd = nullptr;
    }
    return FALSE;
}

// Gives the command-line path to the running player through the shared
// queue and wakes it; SendMessage returns once the player has taken it.
// False when the player's window went away before it took the message: the
// caller then decides again. A path that finds the queue full is dropped
// (the player is not reading it), which counts as handed over.
bool CPlayerApp::HandOver()
{
    ReleaseStartupMutex();
    HWND player = FindPlayerWindow();
    if (!player)
        return false;
    // This process tells why its movie is not handed over, once, and still
    // brings the player forward.
    if (!m_refusal.empty()) {
        ::MessageBoxA(nullptr, m_refusal.c_str(), TheLanguageTable().TitleInfo[1].c_str(),
                      MB_ICONWARNING | MB_SETFOREGROUND);
        m_refusal.clear();
    }
    const std::string& path = m_movie;
    if (!path.empty()) {
        if (path.size() > 0x7FFFFFF0)
            return true;
        const int32_t length = static_cast<int32_t>(path.size());
        if (!m_sharedQueue.HasRoom(length))
            return true;
        m_sharedQueue.Write(path.c_str(), length + 1);  // with its zero; a refusal is ignored
    }
    // The player answers 1; a window destroyed before it answered gives 0.
    // A record left in the queue is taken by whichever player starts next.
    return ::SendMessageA(player, WM_USER + 14, 0, 0) != 0 || ::IsWindow(player);
}

int CPlayerApp::ExitInstance()
{
    m_ole.reset();
    return CWinApp::ExitInstance();
}
