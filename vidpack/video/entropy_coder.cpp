// Baseline JPEG Huffman coding with the example tables of ITU-T T.81 Annex K.3
// and its bit writer with byte stuffing. The payload carries only the start
// and end markers; readers know the tables.
#include "video/entropy_block.h"

namespace vidpack::video {

namespace {

// Table K.3 to K.6: code counts per length 1..16 and the symbols in code order.
constexpr uint8_t kLuminanceDcCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
// Both DC count lists add up to 12, one code for each entry of kDcSymbols, so the two DC tables
// can share that symbol list.
constexpr uint8_t kChrominanceDcCounts[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr uint8_t kDcSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// The counts add up to 162, the length of the symbol list: runs 0..15 with categories 1..10, plus
// 0x00 and 0xF0. The sum must keep matching, since AssignCodes takes its number of symbols from
// the counts alone.
constexpr uint8_t kLuminanceAcCounts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr uint8_t kLuminanceAcSymbols[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
};

constexpr uint8_t kChrominanceAcCounts[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr uint8_t kChrominanceAcSymbols[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
};

// Canonical Huffman codes (T.81 Annex C): consecutive codes per length, the
// next length continues from the doubled value.
template <size_t Symbols, size_t Count>
constexpr void AssignCodes(const uint8_t (&counts)[16], const uint8_t (&symbols)[Count],
                           HuffmanCode (&table)[Symbols])
{
    // For the luminance DC counts, length 1 has no code, length 2 gives symbol 0 the code 00, and
    // the counter goes 1, doubled to 2, so length 3 runs from 010 to 110 for symbols 1 to 5. Then
    // 7 doubles to 14, and symbol 6 gets 1110. Symbols not listed keep length 0, which Prepare
    // tests for.
    uint32_t code = 0;
    size_t k = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < counts[length - 1]; ++i, ++k, ++code)
            table[symbols[k]] = HuffmanCode{code << 8 | static_cast<uint32_t>(length)};
        code <<= 1;
    }
}

constexpr DcHuffmanTable MakeDcTable(const uint8_t (&counts)[16])
{
    DcHuffmanTable table{};
    AssignCodes(counts, kDcSymbols, table.symbol);
    return table;
}

constexpr AcHuffmanTable MakeAcTable(const uint8_t (&counts)[16], const uint8_t (&symbols)[162])
{
    AcHuffmanTable table{};
    AssignCodes(counts, symbols, table.symbol);
    return table;
}

constexpr ZigZagRowMasks MakeZigZagRowMasks()
{
    // The inverse of kZigZagOrder: from natural index to zig-zag position. Natural index 8 (row 1,
    // column 0) is read at position 2, so mask[1][0x01] is 1 << 2. CodeBlock ORs the eight row
    // masks to reorder a whole block.
    uint8_t position[kBlockCoefficients] = {};
    for (int k = 0; k < kBlockCoefficients; ++k)
        position[kZigZagOrder[k]] = static_cast<uint8_t>(k);
    ZigZagRowMasks masks{};
    for (int row = 0; row < 8; ++row)
        for (int pattern = 0; pattern < 256; ++pattern)
            for (int column = 0; column < 8; ++column)
                if (pattern & (1 << column))
                    masks.mask[row][pattern] |= uint64_t{1} << position[row * 8 + column];
    return masks;
}

}  // namespace

// ITU-T T.81 Figure A.6: the natural index read at zig-zag position k.
const uint8_t kZigZagOrder[kBlockCoefficients] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// A second name bound to the same array, not a copy.
const uint8_t (&kZigZag)[kBlockCoefficients] = kZigZagOrder;

namespace {
constexpr ValueCodes MakeValueCodes()
{
    ValueCodes codes{};
    for (int v = -kLargestTableValue; v <= kLargestTableValue; ++v) {
        // The loop passes through v = 0, so this needs the form that tests for 0; its entry
        // becomes 0, with no value bits. For v = -5 the category is 3 and the bits are -6 & 7 = 2,
        // giving the entry 2 << 4 | 3 = 35.
        const int category = Category(static_cast<uint32_t>(v < 0 ? -v : v));
        codes.entry[v + kLargestTableValue] = ValueBits(v, category) << 4 | static_cast<uint32_t>(category);
    }
    return codes;
}
}  // namespace
const ValueCodes kValueCodes = MakeValueCodes();
const ZigZagRowMasks kZigZagRowMasks = MakeZigZagRowMasks();

// Bit i stands for natural index i, the row-by-row layout CodeBlock expects of its mask. The
// widening cast comes before the shift because i goes up to 63.
uint64_t NonZeroMask(const int16_t block[kBlockCoefficients])
{
    uint64_t mask = 0;
    for (int i = 0; i < kBlockCoefficients; ++i)
        mask |= static_cast<uint64_t>(block[i] != 0) << i;
    return mask;
}

const DcHuffmanTable kLuminanceDc = MakeDcTable(kLuminanceDcCounts);
const DcHuffmanTable kChrominanceDc = MakeDcTable(kChrominanceDcCounts);
const AcHuffmanTable kLuminanceAc = MakeAcTable(kLuminanceAcCounts, kLuminanceAcSymbols);
const AcHuffmanTable kChrominanceAc = MakeAcTable(kChrominanceAcCounts, kChrominanceAcSymbols);

namespace {

// Leaves room below each code for the value bits, so that WriteSymbol can simply OR them in.
// Luminance DC symbol 3 has the code 100 of length 3; shifted by its category it is 100000, and
// the total length is 6, so the entry is 32 << 8 | 6.
template <size_t Symbols>
constexpr PreparedTable Prepare(const HuffmanCode (&codes)[Symbols], bool ac)
{
    PreparedTable table{};
    for (size_t symbol = 0; symbol < Symbols; ++symbol) {
        const int category = ac ? static_cast<int>(symbol & 15) : static_cast<int>(symbol);
        if (codes[symbol].length() == 0)
            continue;
        // Needs 64 bits: a 16-bit AC code with category 10 and the length byte takes 34.
        table.entry[symbol] = static_cast<uint64_t>(codes[symbol].code()) << category << 8 |
                              static_cast<uint64_t>(codes[symbol].length() + category);
    }
    return table;
}

}  // namespace

// Built again from the counts and symbols rather than from kLuminanceDc, so an edit to those
// arrays reaches both forms.
const PreparedTable kLuminanceDcPrepared = Prepare(MakeDcTable(kLuminanceDcCounts).symbol, false);
const PreparedTable kChrominanceDcPrepared = Prepare(MakeDcTable(kChrominanceDcCounts).symbol, false);
const PreparedTable kLuminanceAcPrepared =
    Prepare(MakeAcTable(kLuminanceAcCounts, kLuminanceAcSymbols).symbol, true);
const PreparedTable kChrominanceAcPrepared =
    Prepare(MakeAcTable(kChrominanceAcCounts, kChrominanceAcSymbols).symbol, true);

namespace {

constexpr AcRunValueTable MakeAcRunValueTable(const AcHuffmanTable &codes)
{
    AcRunValueTable table{};
    for (int v = -kLargestAcValue; v <= kLargestAcValue; ++v) {
        // A zero would select symbol run * 16, which is the end of block for run 0 and the
        // sixteen-zero symbol for run 15, not a coefficient.
        if (v == 0)
            continue;
        const int category = Category(static_cast<uint32_t>(v < 0 ? -v : v));
        const uint32_t bits = ValueBits(v, category);
        for (int run = 0; run < 16; ++run) {
            // Run 1 and v = 1 in the luminance table select symbol 0x11, code 1100: with the value
            // bit 1 that is 11001, length 5, so the entry is 25 << 8 | 5. Runs of 16 or more don't
            // fit the index; CodeBlock first shortens them with kZeroRun.
            const HuffmanCode code = codes.symbol[run * 16 + category];
            table.entry[v + kLargestAcValue][run] =
                (code.code() << category | bits) << 8 | static_cast<uint32_t>(code.length() + category);
        }
    }
    return table;
}

}  // namespace

const AcRunValueTable kLuminanceAcRunValue =
    MakeAcRunValueTable(MakeAcTable(kLuminanceAcCounts, kLuminanceAcSymbols));
const AcRunValueTable kChrominanceAcRunValue =
    MakeAcRunValueTable(MakeAcTable(kChrominanceAcCounts, kChrominanceAcSymbols));

// Writes the word from its highest byte down, with a zero after each 0xFF so that a reader doesn't
// take coded data for a marker. The output grows by 8 to 16 bytes, and the returned pointer is the
// new end.
uint8_t *BitWriter::EmitStuffedWord(uint8_t *out, uint64_t word)
{
    for (int shift = 56; shift >= 0; shift -= 8) {
        const uint8_t byte = static_cast<uint8_t>(word >> shift);
        *out++ = byte;
        if (byte == 0xFF)
            *out++ = 0x00;
    }
    return out;
}

void BitWriter::Fill()
{
    // Seven one bits are enough to complete any partial byte. With 10 bits waiting, 17 are held:
    // two bytes go out and the last padding bit is dropped by the reset below.
    Write(0x7F, 7);
    // The oldest bits sit highest among those held, so the shift walks downwards; the cast to a
    // byte cuts off what has already gone out.
    for (int pendingBits = 64 - freeBits_; pendingBits >= 8;) {
        pendingBits -= 8;
        EmitByte(static_cast<uint8_t>(pending_ >> pendingBits));
    }
    pending_ = 0;
    freeBits_ = 64;
}

void CodeTileScalar(BitWriter &writer, int dcPrediction[3], const TileCoefficients &tile)
{
    CodeTileBits(writer, dcPrediction, tile);
}

// Stores the buffer without writing to it. The writer has no output position until BeginPicture,
// which must come before the first CodeTile.
EntropyCoder::EntropyCoder(uint8_t *payload, TileCodingFunction codeTile)
    : payload_(payload), codeTile_(codeTile), writer_(nullptr)
{
}

void EntropyCoder::BeginPicture()
{
    // The reader also starts its DC predictions from 0 at each picture. Output restarts at the
    // beginning of payload_, overwriting the picture before.
    dcPrediction_[0] = dcPrediction_[1] = dcPrediction_[2] = 0;
    writer_ = BitWriter(payload_);
    writer_.WriteMarker(0xD8);   // start of image
}

void EntropyCoder::CodeTile(const TileCoefficients &tile)
{
    // The predictions carry over from tile to tile, so tiles must be coded in the order in which
    // they are read back.
    codeTile_(writer_, dcPrediction_, tile);
}

size_t EntropyCoder::FinishPicture()
{
    // Must precede the marker, which has to start on a byte boundary after the last coded bits.
    // The returned size includes both markers.
    writer_.Fill();
    writer_.WriteMarker(0xD9);   // end of image
    return static_cast<size_t>(writer_.Position() - payload_);
}

}  // namespace vidpack::video
