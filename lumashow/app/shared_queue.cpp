#include "app/shared_queue.h"

CSharedQueue::CSharedQueue()
{
    m_mutex = ::OpenMutexA(MUTEX_ALL_ACCESS, TRUE, kStartupMutexName);
    if (!m_mutex)
        m_mutex = ::CreateMutexA(nullptr, FALSE, kStartupMutexName);
}

CSharedQueue::~CSharedQueue()
{
    if (m_mutex)
        ::CloseHandle(m_mutex);
}

void CSharedQueue::SetView(void* view)
{
    m_header = static_cast<SharedQueueHeader*>(view);
    m_data = view ? static_cast<uint8_t*>(view) + sizeof(SharedQueueHeader) : nullptr;
}

CSharedQueueCreator::CSharedQueueCreator(const char* name, DWORD blockBytes)
{
    if (blockBytes == 0)
        blockBytes = kSharedQueueBytes;
    m_mapping = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, blockBytes, name);
    if (!m_mapping)
        return;
    void* view = ::MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!view)
        return;
    SetView(view);
    const int32_t capacity = static_cast<int32_t>(blockBytes - sizeof(SharedQueueHeader));
    if (m_header->capacity != capacity) {
        m_header->used = 0;
        m_header->readPosition = -1;
        m_header->writePosition = -1;
        m_header->capacity = capacity;
    }
}

CSharedQueueCreator::~CSharedQueueCreator()
{
    if (View())
        ::UnmapViewOfFile(View());
    if (m_mapping)
        ::CloseHandle(m_mapping);
}

CSharedQueueOpener::CSharedQueueOpener(const char* name)
{
    m_mapping = ::OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, TRUE, name);
    if (!m_mapping)
        return;
    if (void* view = ::MapViewOfFile(m_mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0))
        SetView(view);
}

CSharedQueueOpener::~CSharedQueueOpener()
{
    if (View())
        ::UnmapViewOfFile(View());
    if (m_mapping)
        ::CloseHandle(m_mapping);
}

CQueueLock::CQueueLock(HANDLE mutex) : m_mutex(mutex)
{
    if (m_mutex) {
        const DWORD result = ::WaitForSingleObject(m_mutex, INFINITE);
        m_held = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    }
}

void CQueueLock::Release()
{
    if (m_held)
        ::ReleaseMutex(m_mutex);
    m_held = false;
}
