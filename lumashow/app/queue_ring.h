// The byte queue of the shared block, as plain arithmetic over a header and a
// data area, so that it is tested without Windows and without shared memory.
//
// Header (little-endian 32-bit fields): read position (index of the next byte
// to read, -1 when empty), write position (index of the last byte written, -1
// when empty), bytes used, capacity (size of the data area). Records may wrap
// around the end of the data area.
//
// The block is shared with every other process that opens it, so a header is
// checked before each use: positions, count and capacity must lie inside the
// data area that this process really mapped (`mappedDataBytes`); a header that
// does not makes every operation fail instead of reading or writing elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct QueueRingHeader {
    int32_t readPosition;
    int32_t writePosition;
    int32_t used;
    int32_t capacity;
};
static_assert(sizeof(QueueRingHeader) == 16, "the shared block's header is four 32-bit fields");

class CQueueRing {
public:
    // `header` and `data` may be null (an unmapped queue: every operation fails).
    CQueueRing(QueueRingHeader* header, uint8_t* data, int32_t mappedDataBytes)
        : m_header(header), m_data(data), m_mappedDataBytes(mappedDataBytes)
    {
    }

    // Sets up an empty queue over the whole data area.
    void Initialise();
    // True when used + length <= capacity.
    bool HasRoom(int32_t length) const;
    // Appends `length` bytes after the write position, wrapping at the end of
    // the data area. Refused (false) when used + length >= capacity - 1.
    bool Write(const void* bytes, int32_t length);
    // The used count (0 for an unusable header).
    int32_t BytesWaiting() const;
    // Takes min(length, used) bytes from the read position, wrapping, and
    // stores that count in `length`. False when the queue is empty.
    bool Read(void* buffer, int32_t& length);

private:
    bool IsUsable() const;

    QueueRingHeader* m_header;
    uint8_t* m_data;
    int32_t m_mappedDataBytes;
};

// The paths in `length` bytes read from the queue: zero-terminated records
// from offset 0 until the bytes are used up or an empty record is met. A last
// record without its zero (cut by a full queue) is taken as it stands.
std::vector<std::string> SplitHandedOverPaths(const char* bytes, size_t length);
