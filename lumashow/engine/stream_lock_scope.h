// The engine's stream lock and a scope that holds it when an object has been
// lent one. The sound player and the video window run without it before the
// engine attaches them. Lock order: the stream lock comes before the sound
// player's buffer lock and before the stream's consumer lock. Portable.
#pragma once

#include "engine/trace_log.h"
#include "framework/recursive_lock.h"

#include <atomic>
#include <mutex>
#include <thread>

// A recursive mutex that knows its owner, so that code relying on the caller
// holding it can assert so. Meets the standard Lockable requirements.
class CStreamLock {
public:
    void lock()
    {
        if (trace::Enabled()) {
            const int64_t asked = trace::NowUs();
            m_mutex.lock();
            const int64_t got = trace::NowUs();
            if (got - asked >= kTraceWaitUs)
                trace::Event("slock.wait", got - asked);
            if (m_depth == 0)
                m_heldSinceUs = got;
        } else {
            m_mutex.lock();
        }
        if (m_depth++ == 0)
            m_owner.store(std::this_thread::get_id());
    }
    bool try_lock()
    {
        if (!m_mutex.try_lock())
            return false;
        if (m_depth == 0 && trace::Enabled())
            m_heldSinceUs = trace::NowUs();
        if (m_depth++ == 0)
            m_owner.store(std::this_thread::get_id());
        return true;
    }
    void unlock()
    {
        if (--m_depth == 0) {
            m_owner.store(std::thread::id());
            if (trace::Enabled()) {
                const int64_t held = trace::NowUs() - m_heldSinceUs;
                if (held >= kTraceHoldUs)
                    trace::Event("slock.hold", held);
            }
        }
        m_mutex.unlock();
    }
    bool IsHeldByCurrentThread() const { return m_owner.load() == std::this_thread::get_id(); }

private:
    CRecursiveLock m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int m_depth = 0;  // written only by the owner
    // Traced waits and holds (only with the trace on): the longer ones.
    static constexpr int64_t kTraceWaitUs = 2000, kTraceHoldUs = 5000;
    int64_t m_heldSinceUs = 0;  // written only by the owner
};

class CStreamLockScope {
public:
    explicit CStreamLockScope(CStreamLock* lock) : m_lock(lock)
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
    CStreamLock* m_lock;
};
