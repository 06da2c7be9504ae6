// CRecursiveLock: the owner may take it again, other threads wait until it is
// released as often as it was taken, and a lock that threads have waited for
// leaves no handle behind when it goes.
#include "framework/process_handles.h"
#include "framework/recursive_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace {

bool TryFromAnotherThread(CRecursiveLock& lock)
{
    bool taken = false;
    std::thread other([&] {
        taken = lock.try_lock();
        if (taken)
            lock.unlock();
    });
    other.join();
    return taken;
}

TEST(RecursiveLock, OwnerTakesItAgainOthersOnlyOnceItIsReleasedAsOftenAsTaken)
{
    CRecursiveLock lock;
    lock.lock();
    ASSERT_TRUE(lock.try_lock());
    {
        std::lock_guard<CRecursiveLock> third(lock);
        EXPECT_FALSE(TryFromAnotherThread(lock));
    }
    lock.unlock();
    EXPECT_FALSE(TryFromAnotherThread(lock));  // still held once
    lock.unlock();
    EXPECT_TRUE(TryFromAnotherThread(lock));
}

// The lock is a critical section and nothing else; its state can be read.
static_assert(sizeof(CRecursiveLock) == sizeof(CRITICAL_SECTION), "the lock holds one critical section");
const volatile CRITICAL_SECTION& SectionOf(CRecursiveLock& lock)
{
    return *reinterpret_cast<const volatile CRITICAL_SECTION*>(&lock);
}

// Each round a fresh lock is held while another thread blocks on it, then
// released and destroyed: whatever the system made for the waiter must go
// with it. Measured by object type, so that one kind growing cannot hide
// behind another shrinking.
TEST(RecursiveLock, LocksThatThreadsWaitedForLeaveNoHandleBehind)
{
    constexpr int kRounds = 30;
    constexpr int kMargin = 1;  // a handle the system may keep for its own reasons
    auto round = [] {
        auto lock = std::make_unique<CRecursiveLock>();
        std::atomic<bool> asking{false};
        std::atomic<bool> got{false};
        lock->lock();
        std::thread waiter([&] {
            asking = true;
            std::lock_guard<CRecursiveLock> guard(*lock);
            got = true;
        });
        while (!asking)
            std::this_thread::yield();
        // A thread that has to wait marks the section's lock count before it
        // blocks (the encoding differs between systems, the change does not),
        // so once the count moves the waiter is inside lock() and whatever
        // the system makes for waiters exists.
        const LONG heldAlone = SectionOf(*lock).LockCount;
        const DWORD start = ::GetTickCount();
        while (SectionOf(*lock).LockCount == heldAlone && !got && ::GetTickCount() - start < 20000)
            ::Sleep(1);
        EXPECT_NE(SectionOf(*lock).LockCount, heldAlone) << "the waiter never came to wait";
        EXPECT_FALSE(got.load());
        lock->unlock();
        waiter.join();
        EXPECT_TRUE(got.load());
    };
    round();  // whatever the first thread and the first wait set up once
    ProcessHandles before, after;
    ASSERT_TRUE(CountProcessHandles(::GetCurrentProcessId(), before));
    for (int i = 0; i < kRounds; ++i)
        round();
    ASSERT_TRUE(CountProcessHandles(::GetCurrentProcessId(), after));
    for (const auto& type : after.byType)
        EXPECT_LE(type.second, before.Of(type.first) + kMargin) << "handles of object type " << type.first;
}

}  // namespace
