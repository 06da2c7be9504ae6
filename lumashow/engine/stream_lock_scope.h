// Holds the engine's stream lock for a scope when an object has been lent
// one; the sound player and the video window run without it before the
// engine attaches them. Lock order: the stream lock comes before the sound
// player's buffer lock. Portable.
#pragma once

#include <mutex>

class CStreamLockScope {
public:
    explicit CStreamLockScope(std::recursive_mutex* lock) : m_lock(lock)
    {
        if (m_lock)
            m_lock->lock();
    }
    ~CStreamLockScope()
    {
        if (m_lock)
            m_lock->unlock();
    }
    CStreamLockScope(const CStreamLockScope&) = delete;
    CStreamLockScope& operator=(const CStreamLockScope&) = delete;

private:
    std::recursive_mutex* m_lock;
};
