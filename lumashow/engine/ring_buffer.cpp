/*
 * Keeps the bytes in a circular array, described by a read index, a write index and a count. A
 * write checks its arguments, takes the lock, makes room for everything and only then copies; a
 * read copies out up to two runs and moves the read index on. The count tells full from empty, and
 * both indexes return to -1 when the ring drains. GrowFor and CopyIn take no lock themselves,
 * because the mutex is not recursive and Write already holds it.
 */
#include "engine/ring_buffer.h"

#include <cstring>
#include <limits>
#include <new>

bool CRingBuffer::Allocate(int32_t capacity)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_storage.reset();
    m_readIndex = m_writeIndex = -1;
    m_count = 0;
    m_capacity = capacity > 0 ? capacity : 0;
    if (m_capacity == 0)
        return false;
    // A failed allocation leaves the capacity set but the storage null, which is why the other
    // methods test the storage as well.
    m_storage.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_capacity)]);
    return m_storage != nullptr;
}

void CRingBuffer::FreeStorage()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_storage.reset();
    m_readIndex = m_writeIndex = -1;
    m_count = 0;
}

bool CRingBuffer::GrowFor(int32_t length)
{
    // Doubling once is always enough for the stream's sizes, but a single
    // large write must still never run past the storage: keep doubling.
    int64_t needed = static_cast<int64_t>(m_count) + length;
    int64_t capacity = m_capacity;
    // With capacity 16 and 10 bytes held, 4 more fit, but 5 more make 15, which reaches 16 - 1 and
    // doubles the storage to 32. The capacity must be positive here, or doubling would never end
    // the loop; Write checks that first.
    while (needed >= capacity - 1) {
        capacity *= 2;
        if (capacity > std::numeric_limits<int32_t>::max())
            return false;
    }
    if (capacity == m_capacity)
        return true;
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[static_cast<size_t>(capacity)]);
    if (!grown)
        return false;
    // Held bytes move to the front of the new storage, oldest first.
    if (m_count > 0) {
        // The held bytes may wrap: with capacity 8, read index 6 and 5 bytes held, 2 come from the
        // end and 3 from the front.
        int32_t firstPart = m_capacity - m_readIndex;
        if (firstPart > m_count)
            firstPart = m_count;
        std::memcpy(grown.get(), m_storage.get() + m_readIndex, static_cast<size_t>(firstPart));
        std::memcpy(grown.get() + firstPart, m_storage.get(), static_cast<size_t>(m_count - firstPart));
        m_readIndex = 0;
        m_writeIndex = m_count - 1;
    }
    // The old block is released only here, after the copy, so a failed growth leaves the ring as
    // it was.
    m_storage = std::move(grown);
    m_capacity = static_cast<int32_t>(capacity);
    return true;
}

void CRingBuffer::CopyIn(const uint8_t* bytes, int32_t length)
{
    // Needs a length above zero that already fits. With capacity 8 and write index 5, 4 bytes
    // start at 6: two go to the end, two to the front, and the write index becomes 1. A write
    // index of -1 gives start 0.
    int32_t start = (m_writeIndex + 1) % m_capacity;
    int32_t firstPart = m_capacity - start;
    if (firstPart > length)
        firstPart = length;
    std::memcpy(m_storage.get() + start, bytes, static_cast<size_t>(firstPart));
    std::memcpy(m_storage.get(), bytes + firstPart, static_cast<size_t>(length - firstPart));
    if (m_count == 0)
        m_readIndex = start;
    m_writeIndex = (start + length - 1) % m_capacity;
    m_count += length;
}

bool CRingBuffer::Write(const void* bytes, int32_t length)
{
    return Write(bytes, length, nullptr, 0);
}

bool CRingBuffer::Write(const void* first, int32_t firstLength, const void* second, int32_t secondLength)
{
    if (firstLength < 0 || secondLength < 0 || (firstLength > 0 && !first) || (secondLength > 0 && !second))
        return false;
    // Added in 64 bits, since two valid 32-bit lengths can overflow a 32-bit sum.
    int64_t total = static_cast<int64_t>(firstLength) + secondLength;
    if (total > std::numeric_limits<int32_t>::max())
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_storage || m_capacity <= 0)
        return false;
    if (total == 0)
        return true;
    // Room for both pieces is made before either is copied, so a failure cannot leave the first
    // piece in the ring alone.
    if (!GrowFor(static_cast<int32_t>(total)))
        return false;
    if (m_count == 0)
        m_writeIndex = -1;  // first write after empty starts at the front
    if (firstLength > 0)
        CopyIn(static_cast<const uint8_t*>(first), firstLength);
    if (secondLength > 0)
        CopyIn(static_cast<const uint8_t*>(second), secondLength);
    return true;
}

bool CRingBuffer::Read(void* destination, int32_t& length)
{
    std::lock_guard<std::mutex> guard(m_lock);
    int32_t wanted = length;
    // Cleared before the checks, so a failed read reports zero bytes taken.
    length = 0;
    if (!m_storage || m_count == 0 || wanted <= 0)
        return false;
    int32_t taken = wanted < m_count ? wanted : m_count;
    if (destination) {
        int32_t firstPart = m_capacity - m_readIndex;
        if (firstPart > taken)
            firstPart = taken;
        auto* out = static_cast<uint8_t*>(destination);
        std::memcpy(out, m_storage.get() + m_readIndex, static_cast<size_t>(firstPart));
        std::memcpy(out + firstPart, m_storage.get(), static_cast<size_t>(taken - firstPart));
    }
    // Runs for a null destination too, which is how bytes are dropped without a copy.
    m_count -= taken;
    if (m_count == 0)
        m_readIndex = m_writeIndex = -1;
    else
        m_readIndex = (m_readIndex + taken) % m_capacity;
    length = taken;
    return true;
}

void CRingBuffer::Reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_storage || m_capacity <= 0)
        return;
    m_readIndex = m_writeIndex = -1;
    m_count = 0;
}

int32_t CRingBuffer::GetCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_count;
}

int32_t CRingBuffer::GetCapacity() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_capacity;
}

bool CRingBuffer::HasStorage() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_storage != nullptr;
}
