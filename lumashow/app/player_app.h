// CPlayerApp: the player's application object. Prepares the process (COM,
// registry profile, program folder, language texts), takes the command line,
// decides whether this process becomes the player, runs the main window
// modally and tidies up at exit.
//
// Start-ups are ordered by the named mutex of the shared queue: InitInstance
// waits for it first thing and keeps it until the main window has finished
// its initialisation (ReleaseStartupMutex), so a second start waits until the
// first one's window exists with its title.
#pragma once

#include "app/shared_queue.h"
#include "framework/ole.h"
#include "framework/win_app.h"
#include "ui/player_host.h"

#include <memory>
#include <string>

class CPlayerApp : public CWinApp, public IPlayerHost {
public:
    // Opens or creates the start-up mutex and the shared queue mapping.
    CPlayerApp();

    // Queries
    // The folder of the program file, ending with a backslash.
    const std::string& ProgramFolder() const override { return m_programFolder; }
    // The text after the program name, exactly as the system delivered it.
    const std::string& CommandLineText() const override { return m_commandLine; }
    // The movie path the command line names ("" for none).
    std::string CommandLineMovie() const override { return m_movie; }
    std::string CommandLineRefusal() const override { return m_refusal; }
    CSharedQueueCreator& SharedQueue() { return m_sharedQueue; }

    // Operations
    // Gives the start-up mutex back (once; later calls do nothing).
    void ReleaseStartupMutex() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

protected:
    const DispatchTable* GetDispatchTable() const override;

private:
    // The About command (also the main window's system-menu item).
    void OnAppAbout();
    void ImportLanguageFile() const;
    // Waits without time limit for the start-up mutex.
    void TakeStartupMutex();
    // Start-up of a second process: the path goes to the running player.
    // False when no player took it (its window went away).
    bool HandOver();
    // Reads the movie's path from the wide command line into m_movie, or
    // the reason it cannot be opened into m_refusal.
    void ResolveCommandLineMovie();

    CSharedQueueCreator m_sharedQueue;  // its mutex is the start-up mutex
    bool m_holdsStartupMutex = false;
    std::unique_ptr<COleInitializer> m_ole;  // from start-up step 3 to ExitInstance
    std::string m_commandLine;
    std::string m_movie;    // absolute, in the code page or its short form
    std::string m_refusal;  // the notice for a movie that cannot be opened
};

// The process's application object.
CPlayerApp& ThePlayerApp();
