/*
 * Wraps a thread's handle and id, which are set and cleared together. Create leaves the thread
 * suspended, so Resume must follow before its routine runs.
 */
#include "engine/worker_thread.h"

CWorkerThread::~CWorkerThread()
{
    Release();
}

bool CWorkerThread::Create(LPTHREAD_START_ROUTINE routine, void* argument, SIZE_T stackBytes, int priority)
{
    Release();
    m_handle = CreateThread(nullptr, stackBytes, routine, argument, CREATE_SUSPENDED, &m_id);
    if (!m_handle) {
        m_id = 0;
        return false;
    }
    // Set while suspended, so the routine starts at this priority.
    SetThreadPriority(m_handle, priority);
    return true;
}

void CWorkerThread::Resume()
{
    if (m_handle)
        ResumeThread(m_handle);
}

void CWorkerThread::SetPriority(int priority)
{
    if (m_handle)
        SetThreadPriority(m_handle, priority);
}

bool CWorkerThread::PostQuit()
{
    return m_id && PostThreadMessageA(m_id, WM_QUIT, 0, 0);
}

bool CWorkerThread::Join(DWORD timeoutMs)
{
    // A thread waiting for its own end would block for the whole timeout.
    if (!m_handle || IsCurrent())
        return false;
    return WaitForSingleObject(m_handle, timeoutMs) == WAIT_OBJECT_0;
}

// Closing the handle does not stop the thread; afterwards PostQuit and Join return false.
void CWorkerThread::Release()
{
    if (m_handle)
        CloseHandle(m_handle);
    m_handle = nullptr;
    m_id = 0;
}
