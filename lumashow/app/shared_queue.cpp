/*
 * Opens or creates the named mutex and mapping, and runs each queue operation under that mutex. A
 * derived constructor maps the block and passes the view to SetView, which works out the header,
 * data area and size. Each operation then takes the lock and builds a temporary ring over these,
 * so the queue's state lives in the mapped block alone.
 */
#include "app/shared_queue.h"

CSharedQueue::CSharedQueue()
{
    m_mutex.Attach(::OpenMutexA(MUTEX_ALL_ACCESS, TRUE, kStartupMutexName));
    if (!m_mutex)
        m_mutex.Attach(::CreateMutexA(nullptr, FALSE, kStartupMutexName));
}

void CSharedQueue::SetView(void* view)
{
    m_view.Attach(view);
    m_header = static_cast<SharedQueueHeader*>(view);
    m_data = view ? static_cast<uint8_t*>(view) + sizeof(SharedQueueHeader) : nullptr;
    m_dataBytes = 0;
    // The size comes from the system, not from the shared header, which another process can write.
    // It is capped to fit the ring's 32-bit count.
    MEMORY_BASIC_INFORMATION region{};
    if (view && ::VirtualQuery(view, &region, sizeof region) && region.RegionSize > sizeof(SharedQueueHeader)) {
        const SIZE_T dataBytes = region.RegionSize - sizeof(SharedQueueHeader);
        m_dataBytes = dataBytes > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(dataBytes);
    }
}

CQueueRing CSharedQueue::Ring() const
{
    return CQueueRing(m_header, m_data, m_dataBytes);
}

bool CSharedQueue::HasRoom(int32_t length)
{
    // A thread that already owns the mutex passes this wait at once. The lock ends with this call,
    // so Write checks for room again.
    CQueueLock lock(Mutex());
    return Ring().HasRoom(length);
}

bool CSharedQueue::Write(const void* bytes, int32_t length)
{
    CQueueLock lock(Mutex());
    return Ring().Write(bytes, length);
}

int32_t CSharedQueue::BytesWaiting()
{
    CQueueLock lock(Mutex());
    return Ring().BytesWaiting();
}

bool CSharedQueue::Read(void* buffer, int32_t& length)
{
    CQueueLock lock(Mutex());
    return Ring().Read(buffer, length);
}

CSharedQueueCreator::CSharedQueueCreator(const char* name, DWORD blockBytes)
{
    if (blockBytes == 0)
        blockBytes = kSharedQueueBytes;
    m_mapping.Attach(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, blockBytes, name));
    if (!m_mapping)
        return;
    SetView(::MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (!m_header)
        return;
    // A block that another process set up already keeps its queue.
    const int32_t capacity = static_cast<int32_t>(blockBytes - sizeof(SharedQueueHeader));
    // A new mapping backed by the paging file is zero-filled, so its capacity of 0 differs and the
    // queue is set up. For the default block the expected value is 65536 - 16 = 65520.
    if (m_header->capacity != capacity) {
        m_header->used = 0;
        m_header->readPosition = -1;
        m_header->writePosition = -1;
        m_header->capacity = capacity;
    }
}

CSharedQueueOpener::CSharedQueueOpener(const char* name)
{
    m_mapping.Attach(::OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, TRUE, name));
    if (m_mapping)
        SetView(::MapViewOfFile(m_mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
}

CQueueLock::CQueueLock(HANDLE mutex) : m_mutex(mutex)
{
    if (m_mutex) {
        const DWORD result = ::WaitForSingleObject(m_mutex, INFINITE);
        // An abandoned mutex also passes to the waiter, so it counts as held and must be released.
        m_held = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    }
}

void CQueueLock::Release()
{
    if (m_held)
        ::ReleaseMutex(m_mutex);
    // Cleared so that the destructor does not release a second time after an early Release.
    m_held = false;
}
