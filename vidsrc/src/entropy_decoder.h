// Entropy decoding of AMV picture data: a bit reader over the JPEG entropy
// coded segment (0xFF 0x00 byte stuffing, stops at any marker) and Huffman
// decoding with an 11-bit direct lookup plus a per-length fallback.
// Hot path: everything here is inline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "amv_tables.h"

namespace vidsrc {

class HuffmanTable {
public:
    explicit HuffmanTable(const HuffmanCodes& codes);

    static constexpr int kFastBits = 11;
    // fast_[peek] = (code length << 8) | symbol, or 0 when the code is longer.
    uint16_t fast_[1 << kFastBits] = {};
    // For AC tables: fastAc_[peek] = (coefficient << 8) | (run << 4) | bits
    // when the code and its value bits together fit in kFastBits, else 0.
    int16_t fastAc_[1 << kFastBits] = {};
    // For codes of length l: the largest code (+1) and the symbol offset.
    int32_t maxCode_[18] = {};
    int32_t valueOffset_[17] = {};
    uint8_t symbols_[256] = {};
};

// Eight bytes as one big-endian number (a single load on x86).
inline uint64_t loadBigEndian64(const uint8_t* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return __builtin_bswap64(word);
#else
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
#endif
}

class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : pos_(data), end_(data + size) {}

    // Guarantees at least 32 buffered bits (a code of up to 16 bits and its
    // value bits); past the data, zero bits are supplied and counted so that
    // overrun() can tell. Refills only below 32, then up to 57..64 bits, so
    // most calls return at once.
    inline void fill() {
        if (bitCount_ >= 32) return;
        // Whole bytes at once while none of the next eight is 0xFF (no
        // stuffing or marker to undo).
        if (end_ - pos_ >= 8) {
            const uint64_t word = loadBigEndian64(pos_);
            const uint64_t inverted = ~word;
            if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) == 0) {
                const int bytes = (64 - bitCount_) >> 3;
                buffer_ |= (word & (~uint64_t(0) << (64 - 8 * bytes))) >> bitCount_;
                bitCount_ += 8 * bytes;
                pos_ += bytes;
                return;
            }
        }
        while (bitCount_ <= 56) {
            uint32_t byte = 0;
            if (pos_ < end_) {
                byte = *pos_++;
                if (byte == 0xFF) {
                    if (pos_ < end_ && *pos_ == 0x00) {
                        ++pos_;
                    } else {
                        // A marker (normally the end-of-image) ends the data.
                        pos_ = end_;
                        byte = 0;
                        paddingBits_ += 8;
                    }
                }
            } else {
                paddingBits_ += 8;
            }
            buffer_ |= uint64_t(byte) << (56 - bitCount_);
            bitCount_ += 8;
        }
    }

    // True once any bit beyond the real data has been consumed.
    bool overrun() const { return paddingBits_ > bitCount_; }
    // Bytes of real data consumed so far (approximate to the byte).
    size_t position(const uint8_t* start) const { return size_t(pos_ - start); }

    inline uint32_t peek(int n) const { return uint32_t(buffer_ >> (64 - n)); }
    inline void skip(int n) {
        buffer_ <<= n;
        bitCount_ -= n;
    }

    // Decodes one Huffman symbol; -1 for a bit pattern that is no code.
    inline int decode(const HuffmanTable& table) {
        fill();
        uint32_t entry = table.fast_[peek(HuffmanTable::kFastBits)];
        if (entry) {
            skip(int(entry >> 8));
            return int(entry & 0xFF);
        }
        uint32_t code16 = peek(16);
        for (int length = HuffmanTable::kFastBits + 1; length <= 16; ++length) {
            int32_t code = int32_t(code16 >> (16 - length));
            if (code < table.maxCode_[length]) {
                skip(length);
                int index = code + table.valueOffset_[length];
                return index >= 0 && index < 256 ? table.symbols_[index] : -1;
            }
        }
        skip(16);
        return -1;
    }

    // Reads an n-bit magnitude category value (1..16 bits) and extends its
    // sign: JPEG codes negative values as the one's complement of |v|.
    inline int32_t receiveExtend(int n) {
        int32_t v = int32_t(peek(n));
        skip(n);
        return v < (1 << (n - 1)) ? v - (1 << n) + 1 : v;
    }

private:
    const uint8_t* pos_;
    const uint8_t* end_;
    uint64_t buffer_ = 0;  // MSB-aligned pending bits
    int bitCount_ = 0;
    int paddingBits_ = 0;
};

}  // namespace vidsrc
