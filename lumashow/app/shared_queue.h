// The named kernel objects that every start of the player shares: the mutex
// "_TARNO_SHARE_MUTEX_OBJ_" (it orders start-ups and guards the queue) and
// the 64 KiB mapping "_SFM_OBJ_" holding a byte queue of file paths that a
// second start hands to the running player.
//
// Shared block (little-endian 32-bit fields): read position, write position
// (-1 both when empty), bytes used, capacity (block size - 16), then the
// data area of `capacity` bytes used as a circular buffer.
//
//   CSharedQueueCreator queue(kSharedQueueName);   // every process, for its whole life
//   { CQueueLock lock(queue.Mutex()); ... }        // waits without time limit
#pragma once

#include "app/queue_ring.h"
#include "framework/handles.h"

#include <windows.h>

#include <cstdint>

constexpr const char* kStartupMutexName = "_TARNO_SHARE_MUTEX_OBJ_";
constexpr const char* kSharedQueueName = "_SFM_OBJ_";
// Window property that marks the running player's main window: a second
// start looks for it rather than for a title, which a language file may
// leave empty or give to another program's window.
constexpr const char* kPlayerWindowProperty = "Clipdeck.PlayerWindow";
constexpr DWORD kSharedQueueBytes = 0x10000;

using SharedQueueHeader = QueueRingHeader;

// The mutex and the mapped block (both views null until a derived class maps it).
class CSharedQueue {
public:
    // Opens the named mutex with full access (inheritable handle) or creates
    // it, not owned, when it does not exist yet.
    CSharedQueue();
    virtual ~CSharedQueue() = default;
    CSharedQueue(const CSharedQueue&) = delete;
    CSharedQueue& operator=(const CSharedQueue&) = delete;

    HANDLE Mutex() const { return m_mutex.Get(); }
    bool IsMapped() const { return m_header != nullptr; }
    const SharedQueueHeader* Header() const { return m_header; }

    // The queue operations, each under the mutex; all fail on an unmapped
    // block or a header that does not fit the mapped block.
    bool HasRoom(int32_t length);
    // Refused when used + length >= capacity - 1.
    bool Write(const void* bytes, int32_t length);
    int32_t BytesWaiting();
    // Reads up to `length` bytes and stores the count read in `length`.
    bool Read(void* buffer, int32_t& length);

protected:
    // Takes over a mapped view of the whole block (null: unmapped).
    void SetView(void* view);
    // The ring over the mapped block, sized by what is really mapped.
    CQueueRing Ring() const;

    CHandle m_mutex;
    CHandle m_mapping;
    CMappedView m_view;  // released before the mapping (members go in reverse order)
    SharedQueueHeader* m_header = nullptr;
    uint8_t* m_data = nullptr;
    int32_t m_dataBytes = 0;  // data area of the mapped view
};

// Creates the mapping (or joins it) and maps it whole. A header whose
// capacity is not block size - 16 is initialised (empty queue); otherwise it
// is left alone, so a later process does not disturb a queue in use.
class CSharedQueueCreator : public CSharedQueue {
public:
    // `blockBytes` 0 means kSharedQueueBytes.
    explicit CSharedQueueCreator(const char* name, DWORD blockBytes = kSharedQueueBytes);
};

// Opens an existing mapping for reading and writing; never initialises it.
// Without the mapping the queue stays unmapped.
class CSharedQueueOpener : public CSharedQueue {
public:
    explicit CSharedQueueOpener(const char* name);
};

// Holds the mutex for its lifetime or until Release; nothing for a null handle.
class CQueueLock {
public:
    explicit CQueueLock(HANDLE mutex);
    ~CQueueLock() { Release(); }
    CQueueLock(const CQueueLock&) = delete;
    CQueueLock& operator=(const CQueueLock&) = delete;

    void Release();
    bool IsHeld() const { return m_held; }

private:
    HANDLE m_mutex;
    bool m_held = false;
};
