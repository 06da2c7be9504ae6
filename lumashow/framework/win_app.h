// CWinApp: the process's application object.
//
//   class CPlayerApp : public CWinApp {
//       BOOL InitInstance() override;   // FALSE: the process ends (after ExitInstance)
//       int ExitInstance() override;    // call CWinApp::ExitInstance() last
//       const DispatchTable* GetDispatchTable() const override;  // e.g. Command<&CPlayerApp::OnAppAbout>(ID_APP_ABOUT)
//   };
//   CPlayerApp theApp;                  // static construction, before WinMain
//   int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) { return theApp.Run(instance, show); }
//
// Run() keeps the raw command-line text after the program name in m_cmdLine,
// calls InitInstance, runs the message loop until WM_QUIT when InitInstance
// returned TRUE (destroying m_pMainWnd's window posts WM_QUIT), and returns
// ExitInstance's exit code.
//
// Commands that a dialog does not handle itself go on to the application's
// dispatch table (the About command of a dialog-based program lives there).
//
// Program folder: m_programFolder is the folder of the program file, whole at
// any length and ending with a backslash ("C:\\Clipdeck\\"); it is set when
// the object is constructed. ProgramFolder() gives the same text from
// anywhere (also in a process without an application object, such as a
// test), so every reader builds its paths on one value.
//
// Help: WinHelp(data, command) asks the platform's help for m_helpFilePath
// (the program folder + the program name + ".hlp") on behalf of the main
// window, WinHelpFor(window, ...) on behalf of another window (context-menu
// help wants the window the menu is for). Both end in ShowHelp, which a
// program overrides to show something else when it has no help file:
//   app->WinHelp(controlId + 0x50000, HELP_CONTEXTPOPUP);   // WM_HELP for a control
//   app->WinHelpFor(window, HELP_CONTEXTMENU, 0);            // WM_CONTEXTMENU
//   app->WinHelp(1, HELP_CONTEXTPOPUP);                      // the Help button
//
// Registry profile: SetRegistryKey("Company") puts the profile under
// HKEY_CURRENT_USER\Software\Company\<m_appName>; LoadStdProfileSettings(n)
// reads the recent-file list ("Recent File List", File1..Filen) from it.
#pragma once

#include "framework/dispatch.h"

#include <string>
#include <vector>

class CWnd;

// The full path of `module`'s file (null: the program), at any length; "" on failure.
std::string ModuleFileName(HMODULE module = nullptr);

// The folder of the program file ending with a backslash: the application
// object's m_programFolder, or the same computed afresh without one.
std::string ProgramFolder();

// Command id of "About <program>" in the platform's standard numbering.
constexpr UINT ID_APP_ABOUT = 0xE140;

class CWinApp : public CCmdTarget {
public:
    // Set by Run (m_hInstance, m_cmdLine, m_nCmdShow) or by the program (m_pMainWnd).
    HINSTANCE m_hInstance = nullptr;
    std::string m_cmdLine;  // after the program name, unsplit, quotes kept
    int m_nCmdShow = SW_SHOWNORMAL;
    CWnd* m_pMainWnd = nullptr;   // the main window; its destruction ends Run's message loop
    std::string m_appName;        // program name: message box captions, profile key
    std::string m_registryKey;    // empty until SetRegistryKey
    std::string m_programFolder;  // folder of the program file, ending with a backslash
    std::string m_helpFilePath;   // m_programFolder + m_appName + ".hlp"

    // `appName` null: the module file name without folder and extension.
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    // The application object of this process, or null.
    static CWinApp* Current();

    int Run(HINSTANCE instance, int showCommand);
    bool IsRunningMessageLoop() const { return m_runningLoop; }

    virtual BOOL InitInstance() { return TRUE; }
    // Returns the process exit code.
    virtual int ExitInstance() { return m_exitCode; }

    // Help
    // The platform's help for the help file, on behalf of the main window.
    bool WinHelp(ULONG_PTR data, UINT command = HELP_CONTEXT);
    bool WinHelpFor(HWND window, UINT command, ULONG_PTR data);
    // Where every help request ends; the base asks WinHelp for m_helpFilePath.
    virtual bool ShowHelp(HWND window, UINT command, ULONG_PTR data);

    // Registry profile
    void SetRegistryKey(const char* company);
    void LoadStdProfileSettings(UINT maxRecentFiles = 4);
    const std::vector<std::string>& RecentFiles() const { return m_recentFiles; }
    std::string GetProfileString(const char* section, const char* entry, const char* defaultValue = "") const;
    bool WriteProfileString(const char* section, const char* entry, const char* value);
    UINT GetProfileInt(const char* section, const char* entry, UINT defaultValue) const;
    bool WriteProfileInt(const char* section, const char* entry, UINT value);

protected:
    int m_exitCode = 0;  // the WM_QUIT code of Run's message loop

private:
    // Opens (creating) HKCU\Software\<key>\<app>\<section>; null without a registry key.
    HKEY OpenSectionKey(const char* section, bool create) const;

    std::vector<std::string> m_recentFiles;
    bool m_runningLoop = false;
};
