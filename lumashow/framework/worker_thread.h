// CWorkerThread: one worker thread with a message queue.
//
//   CWorkerThread thread;
//   thread.Create([this] { return SupervisorLoop(); },   // returns the exit code
//                 THREAD_PRIORITY_BELOW_NORMAL, 20000);  // created suspended, priority set, resumed
//   thread.SetPriority(THREAD_PRIORITY_ABOVE_NORMAL);
//   ...
//   thread.PostQuit();   // WM_QUIT into the thread's queue
//   thread.Join();       // waits for the end and closes the handle
//
// The thread's message queue exists before the body runs, and Post/PostQuit
// wait for it, so a message posted right after Create is never lost. The body
// must end when it receives WM_QUIT (GetMessage returning 0, or a
// MsgWaitForMultipleObjects loop that sees WM_QUIT). The destructor posts
// WM_QUIT and joins a thread that still runs. Post waits at most 5 s for
// the queue, so posting to a thread that was never resumed fails.
#pragma once

#include "framework/handles.h"

#include <windows.h>

#include <functional>

// Gives the calling thread a name that debuggers and profilers show (Wine
// passes it on to the Linux thread, where /proc and top show it). Does
// nothing on systems without SetThreadDescription (before Windows 10 1607).
void NameCurrentThread(const wchar_t* name);

class CWorkerThread {
public:
    using Body = std::function<unsigned()>;

    CWorkerThread() = default;
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Queries
    HANDLE Handle() const { return m_thread.Get(); }
    DWORD Id() const { return m_threadId; }
    bool IsRunning() const;
    // The body's result once the thread has ended (STILL_ACTIVE before).
    DWORD ExitCode() const { return m_exitCode; }

    // Operations
    // Creates the thread suspended with `stackBytes` (0: the default) and
    // `priority`, then resumes it unless `startSuspended`.
    bool Create(Body body, int priority = THREAD_PRIORITY_NORMAL, unsigned stackBytes = 0, bool startSuspended = false);
    bool Resume() { return m_thread && ::ResumeThread(m_thread) != static_cast<DWORD>(-1); }
    bool SetPriority(int priority) { return m_thread && ::SetThreadPriority(m_thread, priority) != FALSE; }
    bool Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    bool PostQuit(int exitCode = 0) { return Post(WM_QUIT, static_cast<WPARAM>(exitCode)); }
    // Waits up to `timeoutMs` for the thread to end; true when it has ended
    // (the handle is then closed and the object can create a new thread).
    // Called on the thread itself it returns false at once.
    bool Join(DWORD timeoutMs = INFINITE);

private:
    static unsigned __stdcall Start(void* self);

    CHandle m_thread;
    DWORD m_threadId = 0;
    CHandle m_queueReady;  // set by the thread once its message queue exists
    Body m_body;           // set before the thread starts, read only by it
    DWORD m_exitCode = STILL_ACTIVE;
};
