// CRingBuffer: the growable byte FIFO behind a stream's audio and video rings.
// Portable (no Windows headers); every operation is atomic through the ring's
// own lock, because reads run under the stream's consumer lock and writes
// under its decode lock, and those two locks do not exclude each other.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

class CRingBuffer {
public:
    // Storage and capacity are set by the owner. Allocate replaces any storage
    // and empties the ring; FreeStorage drops the memory but keeps the
    // capacity, after which writes fail and reads get nothing.
    bool Allocate(int32_t capacity);
    void FreeStorage();

    // Appends length bytes; grows the storage (doubling) when count + length
    // would reach capacity - 1. False when there is no storage or it cannot
    // grow; then nothing is written.
    bool Write(const void* bytes, int32_t length);
    // Appends two pieces as one operation, so that a reader never sees the
    // first without the second (a picture and its tag).
    bool Write(const void* first, int32_t firstLength, const void* second, int32_t secondLength);

    // Takes min(length, count) bytes, oldest first, into destination (may be
    // null to drop them). On return length holds the bytes taken. False when
    // nothing could be taken.
    bool Read(void* destination, int32_t& length);

    // Empties the ring; only when it has storage and a positive capacity.
    void Reset();

    int32_t GetCount() const;
    int32_t GetCapacity() const;
    bool HasStorage() const;

private:
    bool GrowFor(int32_t length);                       // caller holds m_lock
    void CopyIn(const uint8_t* bytes, int32_t length);  // caller holds m_lock

    mutable std::mutex m_lock;  // guards every field below
    int32_t m_readIndex = -1;   // next byte to read; -1 when empty
    int32_t m_writeIndex = -1;  // last byte written; -1 after a reset or drain
    int32_t m_count = 0;        // bytes held
    int32_t m_capacity = 0;     // size of m_storage in bytes
    std::unique_ptr<uint8_t[]> m_storage;
};
