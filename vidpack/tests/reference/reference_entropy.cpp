// Reference entropy coder: baseline JPEG Huffman coding with the example
// tables of ITU-T T.81 Annex K, zig-zag order of Figure A.6, byte stuffing,
// and the picture framing (start marker, tiles, seven-bit fill, end marker).
#include "reference_encoder.h"

namespace amvref {

namespace {

// A table as printed in Annex K: the number of codes of each length 1..16
// (BITS) and the symbols in code order (HUFFVAL). Codes are assigned
// canonically (Annex C): counting up within a length, doubling between lengths.
HuffmanTable BuildTable(const uint8_t (&counts)[16], const uint8_t *symbols, size_t symbolCount)
{
    // Starts with all lengths 0, so symbols missing from the list stay marked as having no code.
    HuffmanTable table;
    uint32_t code = 0;
    size_t next = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < counts[length - 1]; ++i) {
            if (next < symbolCount) {
                // For the luminance DC table, symbol 0 gets 00; the next code, 1, doubles to 2, so
                // symbols 1 to 5 get 010 to 110; then 7 doubles to 14 and symbol 6 gets 1110.
                table.code[symbols[next]] = uint16_t(code);
                table.length[symbols[next]] = uint8_t(length);
            }
            ++next;
            ++code;
        }
        code <<= 1;
    }
    return table;
}

// Table K.3: luminance DC differences.
const uint8_t kLumaDcCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
// The counts above must add up to the number of symbols, here 12, and the order of the symbols
// decides which code each one receives.
const uint8_t kLumaDcSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// Table K.4: chrominance DC differences.
const uint8_t kChromaDcCounts[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t kChromaDcSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// Table K.5: luminance AC (run/size).
const uint8_t kLumaAcCounts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
// The high four bits are the run of zeros, the low four the category. 0x00 ends a block and 0xF0
// stands for sixteen zeros; CodeBlock looks both up by these values.
const uint8_t kLumaAcSymbols[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
    0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0,
    0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28,
    0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
    0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
    0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5,
    0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
    0xf9, 0xfa,
};
// Table K.6: chrominance AC (run/size).
const uint8_t kChromaAcCounts[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
// The order differs from the luminance table: 0x00 comes first here and gets the two-bit code 00,
// while there it comes fourth and gets 1010.
const uint8_t kChromaAcSymbols[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71,
    0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0,
    0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26,
    0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
    0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68,
    0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
    0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5,
    0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
    0xf9, 0xfa,
};

}  // namespace

const HuffmanTable &LuminanceDcTable()
{
    // Built on the first call and kept for the life of the program, so callers may hold on to the
    // reference.
    static const HuffmanTable table = BuildTable(kLumaDcCounts, kLumaDcSymbols, 12);
    return table;
}
const HuffmanTable &ChrominanceDcTable()
{
    static const HuffmanTable table = BuildTable(kChromaDcCounts, kChromaDcSymbols, 12);
    return table;
}
const HuffmanTable &LuminanceAcTable()
{
    static const HuffmanTable table = BuildTable(kLumaAcCounts, kLumaAcSymbols, 162);
    return table;
}
const HuffmanTable &ChrominanceAcTable()
{
    static const HuffmanTable table = BuildTable(kChromaAcCounts, kChromaAcSymbols, 162);
    return table;
}

int ZigZag(int k)
{
    // T.81 Figure A.6.
    static const int kNatural[64] = {
        0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
        12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
        35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
        58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
    };
    // Maps scan position to row-major index, not the reverse: k = 2 gives 8, which is row 1,
    // column 0. k must be 0 to 63.
    return kNatural[k];
}

int Category(int value)
{
    // Works on the magnitude because shifting a negative number right would settle at -1 and never
    // end the loop. Both 5 and -5 give 3.
    int magnitude = value < 0 ? -value : value;
    int bits = 0;
    while (magnitude != 0) {
        ++bits;
        magnitude >>= 1;
    }
    return bits;
}

// ------------------------------------------------------------- bit writer

void BitWriter::Write(uint32_t value, int n)
{
    // Masking is needed because CodeBlock passes negative values converted to unsigned, whose high
    // bits are all ones and would overwrite bits already pending.
    const uint32_t mask = (n >= 32) ? 0xFFFFFFFFu : ((1u << n) - 1u);
    pending_ = (pending_ << n) | (value & mask);
    count_ += n;
    // Leaves at most 7 bits pending, so the 64-bit store has ample room for the next write of up
    // to 16 bits.
    while (count_ >= 8) {
        const uint8_t byte = uint8_t((pending_ >> (count_ - 8)) & 0xFF);
        count_ -= 8;
        pending_ &= (uint64_t(1) << count_) - 1;
        out_.push_back(byte);
        // In entropy-coded data a 0xFF byte would read as the start of a marker; the zero after it
        // tells the decoder that it is data.
        if (byte == 0xFF)
            out_.push_back(0x00);
    }
}

void BitWriter::FinalFill()
{
    // Seven ones complete any partly filled byte. With 3 bits pending, five ones fill the byte and
    // two are dropped; with none pending, no byte is written at all.
    Write(0x7F, 7);
    pending_ = 0;
    count_ = 0;
}

// ------------------------------------------------------------ block coding

void CodeBlock(BitWriter &writer, const Block16 &block, int &prediction, const HuffmanTable &dc,
               const HuffmanTable &ac)
{
    // DC difference: category code, then the category's low bits of d
    // (d - 1 for negative d: the one's complement).
    const int difference = int(block[0]) - prediction;
    // A difference of -3 has category 2 and sends the low two bits of -4, which are 00; +3 sends
    // 11. The leading bit thus tells the decoder the sign.
    const int dcCategory = Category(difference);
    writer.Write(dc.code[size_t(dcCategory)], dc.length[size_t(dcCategory)]);
    // Category 0 already says that the difference is zero, and Write expects at least one bit.
    if (dcCategory > 0)
        writer.Write(uint32_t(difference > 0 ? difference : difference - 1), dcCategory);
    // The next block of the same component is coded relative to this value, so blocks must be
    // coded in stream order.
    prediction = block[0];

    int run = 0;
    for (int k = 1; k < 64; ++k) {
        const int v = block[size_t(ZigZag(k))];
        if (v == 0) {
            ++run;
            continue;
        }
        // Long runs are split only once a nonzero coefficient turns up, so zeros at the end of a
        // block never produce 0xF0 codes. A run of 35 becomes two of them and a remaining run of
        // 3.
        while (run >= 16) {
            writer.Write(ac.code[0xF0], ac.length[0xF0]);
            run -= 16;
        }
        const int category = Category(v);
        // A run of 3 before a value of -2 gives 3 * 16 + 2 = 0x32. The AC tables hold codes for
        // categories 1 to 10 only.
        const size_t symbol = size_t(run * 16 + category);
        writer.Write(ac.code[symbol], ac.length[symbol]);
        writer.Write(uint32_t(v > 0 ? v : v - 1), category);
        run = 0;
    }
    // Trailing zeros are replaced by one end-of-block code. If position 63 is nonzero, run is 0
    // and nothing is written, as the decoder has then counted all 64 coefficients.
    if (run > 0)
        writer.Write(ac.code[0x00], ac.length[0x00]);
}

std::vector<uint8_t> EncodePicture(const uint8_t *picture, const PictureGeometry &geometry,
                                   std::vector<size_t> *tileEnds)
{
    const std::vector<uint8_t> tiles = RearrangeIntoTiles(picture, geometry);
    std::vector<uint8_t> payload;
    BitWriter writer(payload);
    // One prediction per component, starting at 0 and carried across the whole picture, tile rows
    // included; there are no restarts.
    int predictionY = 0, predictionCb = 0, predictionCr = 0;

    // Markers go straight into the payload, since the writer would add a zero after 0xFF. That is
    // only possible while the writer has no bits pending.
    payload.push_back(0xFF);  // start of image, no stuffing after markers
    payload.push_back(0xD8);

    size_t tileOffset = 0;
    for (int tileRow = 0; tileRow < geometry.tileRows; ++tileRow) {
        const bool halfRow = IsHalfTileRow(geometry, tileRow);
        for (int tileColumn = 0; tileColumn < geometry.tileColumns; ++tileColumn) {
            const TileSamples samples = BuildTileSamples(&tiles[tileOffset], halfRow);
            tileOffset += halfRow ? 384 : 768;
            const std::array<Block16, 6> blocks = TileBlocks(samples, halfRow);
            // All four Y blocks share one prediction and are coded even in a half row, so every
            // tile contributes six blocks.
            for (size_t b = 0; b < 4; ++b)
                CodeBlock(writer, blocks[b], predictionY, LuminanceDcTable(), LuminanceAcTable());
            CodeBlock(writer, blocks[4], predictionCb, ChrominanceDcTable(), ChrominanceAcTable());
            CodeBlock(writer, blocks[5], predictionCr, ChrominanceDcTable(), ChrominanceAcTable());
            // Bits still pending in the writer are not counted, so a tile's last bits may lie in
            // the byte at this offset.
            if (tileEnds)
                tileEnds->push_back(payload.size());
        }
    }
    // Must come before the end marker; otherwise the last pending bits of the final tile would be
    // lost.
    writer.FinalFill();
    payload.push_back(0xFF);  // end of image
    payload.push_back(0xD9);
    return payload;
}

}  // namespace amvref
