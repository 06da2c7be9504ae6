// Application object (run, command line, registry profile) and worker threads.
#include "framework/text_parsing.h"
#include "framework/win_app.h"
#include "framework/worker_thread.h"
#include "framework/wnd.h"
#include "pump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

namespace {

constexpr const char* kRegistryKey = "Local AppWizard-Generated Applications";
constexpr const char* kAppName = "framework_window_test";

// Refuses to start: InitInstance returns FALSE, and the counters let the test see that Run still
// calls ExitInstance and skips the loop.
class CEarlyExitApp : public CWinApp {
public:
    int m_initCalls = 0;
    int m_exitCalls = 0;
    std::string m_cmdLineSeen;
    CEarlyExitApp() : CWinApp(kAppName) {}

    BOOL InitInstance() override
    {
        ++m_initCalls;
        // Copied while InitInstance runs, which shows that Run has filled in m_cmdLine before this
        // call.
        m_cmdLineSeen = m_cmdLine;
        return FALSE;
    }
    int ExitInstance() override
    {
        ++m_exitCalls;
        // A nonzero code, so that the result of Run can be traced to this return value.
        return 3;
    }
};

TEST(Application, FalseFromInitInstanceGoesStraightToExitInstance)
{
    CEarlyExitApp app;
    EXPECT_EQ(app.Run(nullptr, SW_SHOWNORMAL), 3);
    EXPECT_EQ(app.m_initCalls, 1);
    EXPECT_EQ(app.m_exitCalls, 1);
    // The expected text is derived from the live process command line, so the check holds whatever
    // arguments the test runner was given.
    EXPECT_EQ(app.m_cmdLineSeen, CommandLineAfterProgramName(::GetCommandLineA()));
    EXPECT_EQ(app.m_hInstance, ::GetModuleHandleA(nullptr));
}

// Runs the message loop until its main window is gone.
class CWindowedApp : public CWinApp {
public:
    CWnd m_window;
    CWindowedApp() : CWinApp(kAppName) {}

    BOOL InitInstance() override
    {
        if (!m_window.CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW, RECT{0, 0, 100, 100}, nullptr))
            return FALSE;
        m_pMainWnd = &m_window;
        // Posted, not sent: the close waits in the queue until InitInstance has returned and Run
        // is pumping messages. A direct call would destroy the window before the loop starts.
        m_window.PostMessage(WM_CLOSE);
        // Watchdog: a loop that fails to end leaves with another code.
        ::SetTimer(nullptr, 0, 10000, [](HWND, UINT, UINT_PTR, DWORD) { ::PostQuitMessage(99); });
        return TRUE;
    }
};

TEST(Application, DestroyingTheMainWindowEndsTheMessageLoop)
{
    CWindowedApp app;
    // Zero means the loop ended through the window's destruction; 99 would mean the ten-second
    // timer had to end it.
    EXPECT_EQ(app.Run(nullptr, SW_SHOWNORMAL), 0);
    EXPECT_EQ(app.m_window.m_hWnd, nullptr);
}

TEST(Application, RegistryProfileLivesUnderTheCompanyAndProgramKeys)
{
    CWinApp app(kAppName);
    EXPECT_FALSE(app.WriteProfileInt("Settings", "x", 1));  // no profile before SetRegistryKey
    app.SetRegistryKey(kRegistryKey);
    app.LoadStdProfileSettings(4);
    EXPECT_TRUE(app.RecentFiles().empty());

    const std::string base = std::string("Software\\") + kRegistryKey + "\\" + kAppName;
    HKEY key = nullptr;
    ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, (base + "\\Recent File List").c_str(), 0, KEY_READ, &key),
              ERROR_SUCCESS);
    ::RegCloseKey(key);

    EXPECT_TRUE(app.WriteProfileString("Recent File List", "File1", "C:\\a.amv"));
    EXPECT_TRUE(app.WriteProfileString("Recent File List", "File3", "C:\\c.amv"));
    EXPECT_TRUE(app.WriteProfileString("Recent File List", "File5", "C:\\e.amv"));  // beyond the 4 kept
    app.LoadStdProfileSettings(4);
    // Empty slots are skipped, not returned as blanks: with File1, File3 and File5 stored and a
    // limit of 4, slots 2 and 4 are missing and slot 5 is never read, which leaves two entries in
    // slot order.
    EXPECT_EQ(app.RecentFiles(), (std::vector<std::string>{"C:\\a.amv", "C:\\c.amv"}));

    EXPECT_TRUE(app.WriteProfileInt("Settings", "Volume", 70));
    EXPECT_EQ(app.GetProfileInt("Settings", "Volume", 5), 70u);
    EXPECT_EQ(app.GetProfileInt("Settings", "Missing", 5), 5u);
    EXPECT_EQ(app.GetProfileString("Settings", "Missing", "dflt"), "dflt");

    ::RegDeleteTreeA(HKEY_CURRENT_USER, (std::string("Software\\") + kRegistryKey).c_str());
}

// Receives what the worker posts.
class CPostTarget : public CWnd {
public:
    std::atomic<int> m_received{0};
    LPARAM m_lastPayload = 0;
    DWORD m_senderThread = 0;

protected:
    const DispatchTable* GetDispatchTable() const override
    {
        static const DispatchTable table{CWnd::GetDispatchTable(),
                                         {
                                             dispatch::Message<&CPostTarget::OnWorkerReport>(WM_APP + 20),
                                         }};
        return &table;
    }

private:
    LRESULT OnWorkerReport(WPARAM senderThread, LPARAM payload)
    {
        m_senderThread = static_cast<DWORD>(senderThread);
        m_lastPayload = payload;
        // Raised last, so that a waiter who sees the count change finds the sender and payload
        // already stored.
        ++m_received;
        return 0;
    }
};

TEST(WorkerThread, CreatedSuspendedWithPriorityPostsToAWindowAndEndsOnQuit)
{
    CPostTarget target;
    ASSERT_TRUE(target.CreateEx(0, nullptr, "", WS_POPUP, RECT{0, 0, 10, 10}, nullptr));
    // The worker gets the bare handle and reaches the window only by posting to it, so the handler
    // runs on the test's thread and the CPostTarget object is not touched from the worker.
    HWND window = target.m_hWnd;

    // Declared before the thread object and therefore destroyed after it, because the thread body
    // writes to it by reference.
    std::atomic<bool> started{false};
    CWorkerThread thread;
    ASSERT_TRUE(thread.Create(
        [&started, window] {
            started = true;
            MSG msg;
            // Relay every thread message to the window until WM_QUIT.
            while (::GetMessageA(&msg, nullptr, 0, 0) > 0)
                ::PostMessageA(window, WM_APP + 20, ::GetCurrentThreadId(), static_cast<LPARAM>(msg.lParam));
            // GetMessage returns 0 on WM_QUIT and leaves the quit code in wParam. Adding 100
            // proves that the exit code is the body's own return value: PostQuit(7) must give 107.
            return static_cast<unsigned>(msg.wParam) + 100;
        },
        THREAD_PRIORITY_BELOW_NORMAL, 20000, true));
    ASSERT_NE(thread.Handle(), nullptr);
    ASSERT_NE(thread.Id(), 0u);
    EXPECT_EQ(::GetThreadPriority(thread.Handle()), THREAD_PRIORITY_BELOW_NORMAL);
    // Still suspended: a suspend count of one, and the body not run. A thread
    // made running would give back a count of zero here.
    EXPECT_EQ(::SuspendThread(thread.Handle()), 1u);
    // ResumeThread also returns the previous count: SuspendThread took it from 1 to 2, so this
    // reports 2 and leaves 1, and the body still has not run.
    EXPECT_EQ(::ResumeThread(thread.Handle()), 2u);
    EXPECT_FALSE(started);
    EXPECT_TRUE(thread.SetPriority(THREAD_PRIORITY_ABOVE_NORMAL));
    EXPECT_EQ(::GetThreadPriority(thread.Handle()), THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_TRUE(thread.Resume());

    // Posted at once: the queue exists before the body runs, nothing is lost.
    EXPECT_TRUE(thread.Post(WM_APP, 0, 1234));
    // The report lands in this thread's queue, so the test has to pump messages while it waits; a
    // plain sleep would never deliver it.
    test_support::PumpUntil([&] { return target.m_received == 1; }, 5000, test_support::PumpDispatch::Framework);
    EXPECT_EQ(target.m_received, 1);
    EXPECT_EQ(target.m_lastPayload, 1234);
    EXPECT_EQ(target.m_senderThread, thread.Id());

    EXPECT_TRUE(thread.IsRunning());
    EXPECT_TRUE(thread.PostQuit(7));
    EXPECT_TRUE(thread.Join(5000));
    EXPECT_EQ(thread.ExitCode(), 107u);
    EXPECT_EQ(thread.Handle(), nullptr);
    EXPECT_FALSE(thread.Post(WM_APP));  // nothing left to post to
}

TEST(WorkerThread, JoiningItselfReturnsAtOnceInsteadOfDeadlocking)
{
    CWorkerThread thread;
    // Three outcomes stay apart: -1 if the body never ran, 0 if Join refused, 1 if it claimed
    // success.
    std::atomic<int> selfJoin{-1};
    ASSERT_TRUE(thread.Create([&thread, &selfJoin] {
        selfJoin = thread.Join(INFINITE) ? 1 : 0;
        return 0u;
    }));
    // This join comes from another thread, so it is a real wait, bounded to five seconds in case
    // the inner one blocks.
    EXPECT_TRUE(thread.Join(5000));
    EXPECT_EQ(selfJoin, 0);
}

TEST(WorkerThread, DestructorEndsARunningThread)
{
    std::atomic<bool> ended{false};
    {
        // The inner scope runs the destructor before the check. The body leaves its loop only when
        // GetMessage stops returning a positive value, so a true flag means the destructor both
        // told the thread to quit and waited for it.
        CWorkerThread thread;
        ASSERT_TRUE(thread.Create([&ended] {
            MSG msg;
            while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
            }
            ended = true;
            return 0u;
        }));
    }
    EXPECT_TRUE(ended);
}

}  // namespace
