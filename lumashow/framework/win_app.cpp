/*
 * Holds the process-wide application object and what hangs on it: program paths, the start-up and
 * message-loop sequence, help requests and settings in the registry. Construction fixes the name,
 * folder and help path, and the first object becomes the current one that other framework code
 * looks up. Run then fills the start-up fields, calls InitInstance, pumps messages and finishes in
 * ExitInstance. The profile methods build on OpenSectionKey, so SetRegistryKey has to come before
 * them; until then reads give defaults and writes return false.
 */
#include "framework/win_app.h"

#include "framework/text_parsing.h"
#include "framework/wnd.h"

#include <commctrl.h>
#include <cstring>

namespace {

CWinApp* g_application = nullptr;  // set while the application object exists

// The folder goes first, so a dot in a folder name can't be taken for the extension:
// "C:\my.dir\show.v2.exe" becomes "show.v2.exe", then "show.v2".
std::string ModuleBaseName()
{
    std::string name = ModuleFileName(nullptr);
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string ModuleFileName(HMODULE module)
{
    // GetModuleFileName cuts the path to the buffer and says so only by
    // filling it: grow until the path fits with room to spare.
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameA(module, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::string();
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        // Tested after the call, so the sizes tried are 260, 520 and so on up to 66560, the first
        // one past this limit.
        if (path.size() >= 0x10000)  // beyond the longest path the platform has
            return std::string();
        path.resize(path.size() * 2);
    }
}

std::string ProgramFolder()
{
    if (CWinApp* app = CWinApp::Current())
        return app->m_programFolder;
    return FolderOf(ModuleFileName(nullptr));
}

// The help path is built from the two members before it. Members are initialized in the order the
// class declares them, so m_helpFilePath must stay declared after m_appName and m_programFolder.
CWinApp::CWinApp(const char* appName)
    : m_appName(appName ? appName : ModuleBaseName()), m_programFolder(FolderOf(ModuleFileName(nullptr))),
      m_helpFilePath(m_programFolder + m_appName + ".hlp")
{
    if (!g_application)
        g_application = this;
}

CWinApp::~CWinApp()
{
    // A second object never took the slot, so its destruction must leave the first one registered.
    if (g_application == this)
        g_application = nullptr;
}

CWinApp* CWinApp::Current()
{
    return g_application;
}

int CWinApp::Run(HINSTANCE instance, int showCommand)
{
    m_hInstance = instance ? instance : ::GetModuleHandleA(nullptr);
    m_nCmdShow = showCommand;
    m_cmdLine = CommandLineAfterProgramName(::GetCommandLineA());
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    if (InitInstance()) {
        // CWnd::WindowProcedure reads this flag when the main window is destroyed and posts
        // WM_QUIT only while it is set, so a window destroyed during ExitInstance leaves no stray
        // quit message.
        m_runningLoop = true;
        int quitCode = 0;
        // The body is empty because PumpMessage does the work. It returns false on WM_QUIT, and
        // also when GetMessage fails, with -1 as the code.
        while (PumpMessage(&quitCode)) {
        }
        m_runningLoop = false;
        m_exitCode = quitCode;
    }
    // Reached also when InitInstance refused to start; the loop was then skipped and has not
    // touched m_exitCode.
    return ExitInstance();
}

bool CWinApp::WinHelp(ULONG_PTR data, UINT command)
{
    return WinHelpFor(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, command, data);
}

bool CWinApp::WinHelpFor(HWND window, UINT command, ULONG_PTR data)
{
    return ShowHelp(window, command, data);
}

bool CWinApp::ShowHelp(HWND window, UINT command, ULONG_PTR data)
{
    return ::WinHelpA(window, m_helpFilePath.c_str(), command, data) != FALSE;
}

void CWinApp::SetRegistryKey(const char* company)
{
    m_registryKey = company ? company : "";
}

// The caller owns the returned key and must close it. With create set, missing levels of the path
// are made too; without it, a missing section gives null.
HKEY CWinApp::OpenSectionKey(const char* section, bool create) const
{
    if (m_registryKey.empty() || !section)
        return nullptr;
    const std::string path = "Software\\" + m_registryKey + "\\" + m_appName + "\\" + section;
    HKEY key = nullptr;
    LONG status;
    if (create) {
        status = ::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
    } else {
        status = ::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key);
    }
    return status == ERROR_SUCCESS ? key : nullptr;
}

void CWinApp::LoadStdProfileSettings(UINT maxRecentFiles)
{
    m_recentFiles.clear();
    // Creating the section is what makes the profile exist for the program.
    if (HKEY key = OpenSectionKey("Recent File List", true))
        ::RegCloseKey(key);
    for (UINT i = 1; i <= maxRecentFiles; ++i) {
        const std::string entry = "File" + std::to_string(i);
        std::string path = GetProfileString("Recent File List", entry.c_str(), "");
        // Gaps are closed up: with File1 and File3 stored, they become elements 0 and 1.
        if (!path.empty())
            m_recentFiles.push_back(std::move(path));
    }
}

std::string CWinApp::GetProfileString(const char* section, const char* entry, const char* defaultValue) const
{
    std::string value = defaultValue ? defaultValue : "";
    HKEY key = OpenSectionKey(section, false);
    if (!key)
        return value;
    DWORD type = 0;
    DWORD bytes = 0;
    // The first query fetches just type and size; a value of another type leaves the default in
    // place.
    if (::RegQueryValueExA(key, entry, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS && type == REG_SZ) {
        std::string data(bytes + 1, '\0');
        if (::RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &bytes) ==
            ERROR_SUCCESS) {
            data.resize(bytes);
            // The stored size usually counts the terminating zero: "abc" comes back as 4 bytes and
            // is trimmed to 3. A stored empty string replaces the default.
            while (!data.empty() && data.back() == '\0')
                data.pop_back();
            value = data;
        }
    }
    ::RegCloseKey(key);
    return value;
}

bool CWinApp::WriteProfileString(const char* section, const char* entry, const char* value)
{
    HKEY key = OpenSectionKey(section, true);
    if (!key)
        return false;
    LONG status;
    if (value) {
        status = ::RegSetValueExA(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                  static_cast<DWORD>(strlen(value) + 1));
    } else {
        // A null value deletes the entry; if there was none, the result is false.
        status = ::RegDeleteValueA(key, entry);
    }
    ::RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

UINT CWinApp::GetProfileInt(const char* section, const char* entry, UINT defaultValue) const
{
    HKEY key = OpenSectionKey(section, false);
    if (!key)
        return defaultValue;
    DWORD type = 0;
    DWORD value = 0;
    // Room for exactly one DWORD: larger data makes the query fail, which yields the default.
    DWORD bytes = sizeof(value);
    const LONG status = ::RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes);
    ::RegCloseKey(key);
    return (status == ERROR_SUCCESS && type == REG_DWORD) ? value : defaultValue;
}

bool CWinApp::WriteProfileInt(const char* section, const char* entry, UINT value)
{
    HKEY key = OpenSectionKey(section, true);
    if (!key)
        return false;
    const DWORD data = value;
    const LONG status = ::RegSetValueExA(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
    ::RegCloseKey(key);
    return status == ERROR_SUCCESS;
}
