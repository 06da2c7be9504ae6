// Huffman coding of one tile's blocks, inline so that the vector kernels
// can compile it with their own instruction set (kernels_avx2.cpp uses BMI2
// shifts and lzcnt); entropy_coder.cpp compiles the plain form.
#pragma once

#include "video/video_coder.h"

namespace vidpack::video {

// ITU-T T.81 Figure A.6: the natural index read at zig-zag position k.
extern const uint8_t kZigZagOrder[kBlockCoefficients];

// For each block row and each pattern of non-zero columns in it, the
// zig-zag positions of those coefficients as a 64-bit mask.
struct ZigZagRowMasks {
    uint64_t mask[8][256];
};
extern const ZigZagRowMasks kZigZagRowMasks;

// The Huffman tables prepared for coding: for each symbol, its code already
// shifted past the value bits that follow it, and the total length:
// (code << category) << 8 | (code length + category). A DC symbol is its
// category; an AC symbol run * 16 + category carries category = symbol & 15.
struct PreparedTable {
    uint64_t entry[256];
};
extern const PreparedTable kLuminanceDcPrepared;
extern const PreparedTable kChrominanceDcPrepared;
extern const PreparedTable kLuminanceAcPrepared;
extern const PreparedTable kChrominanceAcPrepared;

// A value's bits and category, (bits << 4) | category, for every value of
// the baseline AC range -1023..1023 (index value + 1023), so that a
// coefficient or DC difference costs one load instead of a bit count and a
// mask. DC differences reach -2047..2047; those beyond the table, never
// seen with 8-bit samples, are computed.
constexpr int kLargestTableValue = 1023;
struct ValueCodes {
    uint32_t entry[2 * kLargestTableValue + 1];
};
extern const ValueCodes kValueCodes;

// Every AC symbol of a run of 0..15 zeros and a value up to 255 in
// magnitude, written at once: by value (index value + kLargestAcValue) and
// run, the symbol's code followed by the value's bits, (code << category |
// value bits) << 8 | (code length + category), at most 16 + 8 + 8 bits; 0 for
// the value 0. One load per coefficient, instead of one for the value's bits
// and category and one for the symbol's code. Transform outputs stay within
// +-8192 and no AC quantiser is below 5, so the picture coder's AC
// coefficients stay within +-206; larger ones (up to the baseline limit
// 1023) take the two loads.
constexpr int kLargestAcValue = 255;
struct AcRunValueTable {
    uint32_t entry[2 * kLargestAcValue + 1][16];
};
extern const AcRunValueTable kLuminanceAcRunValue;
extern const AcRunValueTable kChrominanceAcRunValue;

constexpr uint8_t kEndOfBlock = 0x00;
constexpr uint8_t kZeroRun = 0xF0;   // sixteen zeros

// Number of significant bits of a magnitude (0 for 0).
__attribute__((always_inline)) constexpr int Category(uint32_t magnitude)
{
    return magnitude ? 32 - __builtin_clz(magnitude) : 0;
}

// The same for a magnitude known not to be 0 (no test for 0 needed).
__attribute__((always_inline)) constexpr int CategoryOfNonZero(uint32_t magnitude)
{
    return 32 - __builtin_clz(magnitude);
}

// The n value bits of a coefficient or difference: v itself when positive,
// else the n low bits of v - 1 (one's complement of |v|).
__attribute__((always_inline)) constexpr uint32_t ValueBits(int32_t v, int n)
{
    const uint32_t bits = static_cast<uint32_t>(v + (v >> 31));   // v - 1 when negative
    return bits & ((1u << n) - 1u);
}

// (value bits << 4) | category of a coefficient or DC difference.
__attribute__((always_inline)) inline uint32_t ValueCode(int32_t v)
{
    const unsigned index = static_cast<unsigned>(v + kLargestTableValue);
    if (__builtin_expect(index <= 2 * kLargestTableValue, 1))
        return kValueCodes.entry[index];
    const int category = CategoryOfNonZero(static_cast<uint32_t>(v < 0 ? -v : v));
    return ValueBits(v, category) << 4 | static_cast<uint32_t>(category);
}

// A symbol's code followed by the value's bits (of its category), as one
// write.
__attribute__((always_inline)) inline void WriteSymbol(BitWriter &writer, const PreparedTable &table, unsigned symbol,
                                                       uint32_t valueBits = 0)
{
    const uint64_t entry = table.entry[symbol];
    writer.Write(static_cast<uint32_t>(entry >> 8) | valueBits, static_cast<int>(entry & 0xFF));
}

// Codes one block with its component's tables and DC prediction.
__attribute__((always_inline)) inline void CodeBlock(BitWriter &writer, int &dcPrediction,
                                                     const int16_t block[kBlockCoefficients], uint64_t natural,
                                                     const PreparedTable &dc, const PreparedTable &ac,
                                                     const AcRunValueTable &acRunValue)
{
    const uint32_t dcCode = ValueCode(block[0] - dcPrediction);
    dcPrediction = block[0];
    if ((natural >> 1) == 0) {
        // No AC coefficient (common in chroma): the DC symbol and the end of
        // block as one write.
        const uint64_t entry = dc.entry[dcCode & 15], end = ac.entry[kEndOfBlock];
        const int endLength = static_cast<int>(end & 0xFF);
        writer.Write((static_cast<uint32_t>(entry >> 8) | dcCode >> 4) << endLength | static_cast<uint32_t>(end >> 8),
                     static_cast<int>(entry & 0xFF) + endLength);
        return;
    }
    WriteSymbol(writer, dc, dcCode & 15, dcCode >> 4);

    // A bit per non-zero AC coefficient in zig-zag order, so that runs of
    // zeros are skipped in one step: the natural-order mask is moved to
    // zig-zag positions a row (one byte of the mask) at a time.
    uint64_t nonZero = 0;
    for (int row = 0; row < 8; ++row)
        nonZero |= kZigZagRowMasks.mask[row][(natural >> (8 * row)) & 0xFF];
    nonZero &= ~uint64_t{1};

    int last = 0;   // position of the last coded coefficient
    for (uint64_t rest = nonZero; rest; rest &= rest - 1) {
        const int k = __builtin_ctzll(rest);
        int run = k - last - 1;
        last = k;
        for (; run >= 16; run -= 16)
            WriteSymbol(writer, ac, kZeroRun);
        const int32_t v = block[kZigZagOrder[k]];
        const unsigned index = static_cast<unsigned>(v + kLargestAcValue);
        if (__builtin_expect(index <= 2 * kLargestAcValue, 1)) {
            const uint32_t entry = acRunValue.entry[index][run];
            writer.Write(entry >> 8, static_cast<int>(entry & 0xFF));
        } else {
            const uint32_t code = ValueCode(v);
            WriteSymbol(writer, ac, static_cast<unsigned>(run * 16) + (code & 15), code >> 4);
        }
    }
    if (last != kBlockCoefficients - 1)
        WriteSymbol(writer, ac, kEndOfBlock);
}

// The six blocks of a tile in coding order: Y (4), Cb, Cr.
__attribute__((always_inline)) inline void CodeTileBits(BitWriter &writer, int dcPrediction[3],
                                                        const TileCoefficients &tile)
{
    // A local copy of the writer: its bytes go out through a byte pointer,
    // which would otherwise force its fields back to memory after each store.
    BitWriter local = writer;
    int predictions[3] = {dcPrediction[0], dcPrediction[1], dcPrediction[2]};
    for (int b = 0; b < 4; ++b)
        CodeBlock(local, predictions[0], tile.block[b], tile.nonZero[b], kLuminanceDcPrepared, kLuminanceAcPrepared,
                  kLuminanceAcRunValue);
    CodeBlock(local, predictions[1], tile.block[4], tile.nonZero[4], kChrominanceDcPrepared,
              kChrominanceAcPrepared, kChrominanceAcRunValue);
    CodeBlock(local, predictions[2], tile.block[5], tile.nonZero[5], kChrominanceDcPrepared,
              kChrominanceAcPrepared, kChrominanceAcRunValue);
    writer = local;
    for (int c = 0; c < 3; ++c)
        dcPrediction[c] = predictions[c];
}

}  // namespace vidpack::video
