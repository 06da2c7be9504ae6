/*
 * Keeps a circular byte queue in a header and data area supplied by the caller, and splits the
 * bytes read from it into paths. Write moves the write position and Read the read position, and
 * both adjust the used count, which tells how much is waiting. The operations test the header
 * first, and do no locking themselves.
 */
#include "app/queue_ring.h"

#include <algorithm>
#include <cstring>

void CQueueRing::Initialise()
{
    if (!m_header)
        return;
    m_header->used = 0;
    m_header->readPosition = -1;
    m_header->writePosition = -1;
    m_header->capacity = m_mappedDataBytes;
}

bool CQueueRing::IsUsable() const
{
    if (!m_header || !m_data)
        return false;
    // The checks work on one copy of the header. Capacity comes first because the later limits are
    // measured against it.
    const QueueRingHeader h = *m_header;
    if (h.capacity <= 0 || h.capacity > m_mappedDataBytes)
        return false;
    if (h.used < 0 || h.used > h.capacity)
        return false;
    return h.readPosition >= -1 && h.readPosition < h.capacity && h.writePosition >= -1 && h.writePosition < h.capacity;
}

bool CQueueRing::HasRoom(int32_t length) const
{
    if (!IsUsable() || length < 0)
        return false;
    return int64_t{m_header->used} + length <= m_header->capacity;
}

bool CQueueRing::Write(const void* bytes, int32_t length)
{
    if (!IsUsable() || length < 0)
        return false;
    QueueRingHeader& h = *m_header;
    const int32_t c = h.capacity;
    // Stricter than HasRoom: with capacity 100 and 90 used, 8 bytes fit and 9 are refused. The
    // 64-bit sum cannot overflow.
    if (int64_t{h.used} + length >= int64_t{c} - 1)
        return false;
    if (length == 0)
        return true;  // nothing to place; the positions stay as they are
    const auto* source = static_cast<const uint8_t*>(bytes);
    const int32_t w = h.writePosition;
    // Writing starts at w + 1, which is index 0 for an empty queue. With c = 10, w = 7 and length
    // 4, two bytes go to 8 and 9, two to 0 and 1, and the write position becomes 1.
    if (int64_t{w} + length <= c - 1) {
        std::memcpy(m_data + w + 1, source, static_cast<size_t>(length));
        h.writePosition = w + length;
    } else {
        const int32_t first = c - w - 1;
        const int32_t rest = length - first;
        std::memcpy(m_data + w + 1, source, static_cast<size_t>(first));
        std::memcpy(m_data, source + first, static_cast<size_t>(rest));
        h.writePosition = rest - 1;
    }
    h.used += length;
    if (h.readPosition == -1)
        h.readPosition = 0;
    return true;
}

int32_t CQueueRing::BytesWaiting() const
{
    return IsUsable() ? m_header->used : 0;
}

bool CQueueRing::Read(void* buffer, int32_t& length)
{
    if (!IsUsable())
        return false;
    QueueRingHeader& h = *m_header;
    if (h.readPosition == -1 || h.used == 0)
        return false;
    const int32_t c = h.capacity;
    const int32_t n = std::max(0, std::min(length, h.used));
    auto* target = static_cast<uint8_t*>(buffer);
    const int32_t r = h.readPosition;
    // A read ending exactly at the last byte takes the other branch with rest 0, so the read
    // position returns to 0 and stays below capacity.
    if (int64_t{r} + n <= c - 1) {
        std::memcpy(target, m_data + r, static_cast<size_t>(n));
        h.readPosition = r + n;
    } else {
        const int32_t first = c - r;
        const int32_t rest = n - first;
        std::memcpy(target, m_data + r, static_cast<size_t>(first));
        std::memcpy(target + first, m_data, static_cast<size_t>(rest));
        h.readPosition = rest;
    }
    length = n;
    h.used -= n;
    // Both positions reset together, so the next Write begins at index 0, where it also puts the
    // read position.
    if (h.used == 0) {
        h.readPosition = -1;
        h.writePosition = -1;
    }
    return true;
}

std::vector<std::string> SplitHandedOverPaths(const char* bytes, size_t length)
{
    std::vector<std::string> paths;
    size_t offset = 0;
    while (offset < length) {
        size_t end = offset;
        while (end < length && bytes[end] != '\0')
            ++end;
        if (end == offset)
            break;
        paths.emplace_back(bytes + offset, end - offset);
        // Steps over the zero; after an unterminated last record this passes length and ends the
        // loop.
        offset = end + 1;
    }
    return paths;
}
