// CWorkerThread: owns one Win32 worker thread and its handle. Created
// suspended with a given stack size and priority, stopped by posting WM_QUIT
// to its message queue and joined. The handle is closed by the destructor
// (which does not wait: join first).
#pragma once

#include <windows.h>

class CWorkerThread {
public:
    CWorkerThread() = default;
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Creates the thread suspended; stackBytes is the committed stack size.
    bool Create(LPTHREAD_START_ROUTINE routine, void* argument, SIZE_T stackBytes, int priority);
    void Resume();
    void SetPriority(int priority);
    // Posts WM_QUIT; false when the thread has no message queue yet.
    bool PostQuit();
    // Waits for the thread to end; true when it has ended.
    bool Join(DWORD timeoutMs = INFINITE);
    void Release();   // closes the handle

    bool Exists() const { return m_handle != nullptr; }
    bool IsCurrent() const { return m_handle && GetCurrentThreadId() == m_id; }
    DWORD GetId() const { return m_id; }

private:
    HANDLE m_handle = nullptr;
    DWORD m_id = 0;
};
