#include "framework/worker_thread.h"

#include <process.h>

CWorkerThread::~CWorkerThread()
{
    if (m_thread && ::GetCurrentThreadId() == m_threadId)
        return;  // destroyed by its own thread: it cannot wait for itself; let it run out
    if (m_thread) {
        // A suspended thread would never see WM_QUIT.
        DWORD previousCount;
        do {
            previousCount = ::ResumeThread(m_thread);
        } while (previousCount != static_cast<DWORD>(-1) && previousCount > 1);
        PostQuit();
        Join();
    }
}

bool CWorkerThread::IsRunning() const
{
    return m_thread && ::WaitForSingleObject(m_thread, 0) == WAIT_TIMEOUT;
}

bool CWorkerThread::Create(Body body, int priority, unsigned stackBytes, bool startSuspended)
{
    if (m_thread || !body)
        return false;
    m_queueReady.Attach(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!m_queueReady)
        return false;
    m_body = std::move(body);
    m_exitCode = STILL_ACTIVE;
    unsigned id = 0;
    // _beginthreadex, not CreateThread: the thread uses the C run time.
    const uintptr_t handle = ::_beginthreadex(nullptr, stackBytes, &CWorkerThread::Start, this, CREATE_SUSPENDED, &id);
    if (!handle) {
        m_queueReady.Close();
        return false;
    }
    m_thread.Attach(reinterpret_cast<HANDLE>(handle));
    m_threadId = id;
    ::SetThreadPriority(m_thread, priority);
    if (!startSuspended)
        ::ResumeThread(m_thread);
    return true;
}

unsigned __stdcall CWorkerThread::Start(void* self)
{
    auto* thread = static_cast<CWorkerThread*>(self);
    MSG msg;
    ::PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // creates the message queue
    ::SetEvent(thread->m_queueReady);
    return thread->m_body();
}

bool CWorkerThread::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_thread)
        return false;
    // Wait until the queue exists, unless the thread has ended (or never runs).
    HANDLE waits[2] = {m_queueReady, m_thread};
    const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, 5000);
    if (woke != WAIT_OBJECT_0)
        return false;
    return ::PostThreadMessageA(m_threadId, message, wParam, lParam) != FALSE;
}

bool CWorkerThread::Join(DWORD timeoutMs)
{
    if (!m_thread)
        return true;
    if (::GetCurrentThreadId() == m_threadId)
        return false;  // a thread never ends while it waits for itself
    if (::WaitForSingleObject(m_thread, timeoutMs) != WAIT_OBJECT_0)
        return false;
    DWORD code = 0;
    ::GetExitCodeThread(m_thread, &code);
    m_exitCode = code;
    m_thread.Close();
    m_queueReady.Close();
    m_threadId = 0;
    return true;
}

void NameCurrentThread(const wchar_t* name)
{
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto setDescription = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "SetThreadDescription")));
    if (setDescription)
        setDescription(::GetCurrentThread(), name);
}
