// CRecursiveLock: a recursive mutex that gives back everything it holds when
// it goes. Meets the standard Lockable requirements, so std::lock_guard and
// std::unique_lock take it:
//
//   CRecursiveLock m_decodeLock;
//   std::lock_guard<CRecursiveLock> guard(m_decodeLock);
//
// Why not std::recursive_mutex: with this tool chain (libstdc++ over
// winpthreads) the thread library gives such a mutex an event the first time
// a thread has to wait for it, and the mutex's destructor never destroys it,
// so every contended std::recursive_mutex that is destroyed leaves one event
// handle behind. Objects made per movie would leak one now and then for as
// long as the program runs. A critical section is deleted by its owner, with
// whatever the system made for its waiters.
//
// Elsewhere the standard mutex, which leaves nothing behind there. Portable.
#pragma once

#ifdef _WIN32

#include <windows.h>

class CRecursiveLock {
public:
    CRecursiveLock() { ::InitializeCriticalSection(&m_section); }
    ~CRecursiveLock() { ::DeleteCriticalSection(&m_section); }
    CRecursiveLock(const CRecursiveLock&) = delete;
    CRecursiveLock& operator=(const CRecursiveLock&) = delete;

    void lock() { ::EnterCriticalSection(&m_section); }
    bool try_lock() { return ::TryEnterCriticalSection(&m_section) != FALSE; }
    void unlock() { ::LeaveCriticalSection(&m_section); }

private:
    CRITICAL_SECTION m_section;
};

#else

#include <mutex>

using CRecursiveLock = std::recursive_mutex;

#endif
