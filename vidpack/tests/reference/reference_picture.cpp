// Reference picture stages: geometry, tiling, colour conversion, chroma
// subsampling, forward DCT and quantisation. Written for clarity: every
// value is computed the long way, in 64-bit where a product could grow.
#include <cstring>

#include "reference_encoder.h"

namespace amvref {

namespace {

// Arithmetic shift right, i.e. floor(value / 2^bits), also for negatives.
int64_t FloorShift(int64_t value, int bits)
{
    const int64_t divisor = int64_t(1) << bits;
    int64_t quotient = value / divisor;
    // Division in C++ truncates toward zero, so a negative value with a remainder lands one too
    // high. For -11059 and 2 bits: -11059 / 4 gives -2764, remainder -3, and the correction makes
    // it -2765.
    if (value % divisor != 0 && value < 0)
        quotient -= 1;
    return quotient;
}

}  // namespace

// ------------------------------------------------------------------ geometry

const std::vector<PictureGeometry> &SupportedGeometries()
{
    // Each entry is width, height, tile rows, tile columns. Widths are multiples of 16, so columns
    // divide evenly; rows are rounded up, as in 120 / 16 = 7.5 giving 8.
    static const std::vector<PictureGeometry> sizes = {
        {96, 64, 4, 6},      {128, 96, 6, 8},     {160, 120, 8, 10},  {176, 144, 9, 11},
        {320, 240, 15, 20},  {352, 288, 18, 22},  {640, 480, 30, 40}, {800, 600, 38, 50},
        {1024, 768, 48, 64}, {1280, 960, 60, 80},
    };
    return sizes;
}

// The height alone identifies an entry because no two sizes share one. On a miss the function
// returns false and leaves *geometry as it was.
bool LookUpGeometry(int height, PictureGeometry *geometry)
{
    for (const PictureGeometry &g : SupportedGeometries()) {
        if (g.height == height) {
            *geometry = g;
            return true;
        }
    }
    return false;
}

bool IsHalfTileRow(const PictureGeometry &geometry, int tileRow)
{
    // 120 = 7 * 16 + 8 and 600 = 37 * 16 + 8: the last row has 8 lines.
    return tileRow == geometry.tileRows - 1 && geometry.tileRows * 16 > geometry.height;
}

// ------------------------------------------------------------- colour tables

int32_t ColourTableEntry(int table, int index)
{
    // F = round(c * 65536) for 0.299, 0.587, 0.114, -0.16874, -0.33126, 0.5,
    // -0.41869, -0.08131; A carries the rounding half (Y) or the +128 offset
    // with 32767 (chroma).
    static const int64_t kFactor[8] = {19595, 38470, 7471, -11059, -21709, 32768, -27439, -5329};
    // The chroma half is 32767, not 32768, to keep the maximum at 255. Pure blue gives 32768 * 255
    // + 8421375 = 16777215, one below 256 * 65536; a full half would reach 256 and wrap to 0 in a
    // uint8_t.
    static const int64_t kAddend[8] = {0, 0, 32768, 0, 0, 8421375, 0, 0};
    // Dropping 2 of the 16 fraction bits leaves 14, which is why ConvertPixel shifts its sums by
    // 14. Each entry is floored on its own, so adding first and shifting once could give a
    // different last bit.
    return int32_t(FloorShift(kFactor[table] * index + kAddend[table], 2));
}

YCbCr ConvertPixel(uint8_t blue, uint8_t green, uint8_t red)
{
    YCbCr c;
    c.y = int(FloorShift(int64_t(ColourTableEntry(0, red)) + ColourTableEntry(1, green) +
                             ColourTableEntry(2, blue),
                         14));
    c.cb = int(FloorShift(int64_t(ColourTableEntry(3, red)) + ColourTableEntry(4, green) +
                              ColourTableEntry(5, blue),
                          14));
    // Table 5 serves red here and blue in Cb, since both have the factor 0.5. It is also the one
    // table in each chroma sum that carries the offset, so the offset is added exactly once.
    c.cr = int(FloorShift(int64_t(ColourTableEntry(5, red)) + ColourTableEntry(6, green) +
                              ColourTableEntry(7, blue),
                          14));
    return c;
}

int SubsampleChroma(int sumOfFour, int chromaColumn)
{
    // The bias alternates so that exact halves are not all rounded the same way. The largest sum,
    // 4 * 255 = 1020, gives at most 1022 >> 2 = 255, which still fits a byte.
    const int bias = (chromaColumn % 2 == 0) ? 1 : 2;
    return int(FloorShift(sumOfFour + bias, 2));
}

// ------------------------------------------------------------------- tiling

std::vector<uint8_t> RearrangeIntoTiles(const uint8_t *picture, const PictureGeometry &geometry)
{
    const size_t rowBytes = size_t(geometry.width) * 3;
    std::vector<uint8_t> tiles(rowBytes * size_t(geometry.height));
    // Room for 16 lines of 3840 bytes, the row size of the widest supported picture (1280 * 3). A
    // wider geometry would overrun this buffer unless the stride grows with it.
    std::vector<uint8_t> band(16 * 3840);
    size_t written = 0;
    int pictureLine = 0;
    for (int tileRow = 0; tileRow < geometry.tileRows; ++tileRow) {
        // A half row must copy only 8 lines, because the picture ends there and a further 8 would
        // be read past its end.
        const int lines = IsHalfTileRow(geometry, tileRow) ? 8 : 16;
        // Copy the band's lines.
        for (int line = 0; line < lines; ++line)
            std::memcpy(&band[size_t(line) * 3840], picture + size_t(pictureLine + line) * rowBytes, rowBytes);
        pictureLine += lines;
        // Cut the tiles left to right: `lines` rows of 48 bytes each.
        for (int tileColumn = 0; tileColumn < geometry.tileColumns; ++tileColumn) {
            // Tiles are packed without gaps: 16 * 48 = 768 bytes for a full tile, 384 for a half
            // one. The running offset therefore ends exactly at the size of the picture.
            for (int line = 0; line < lines; ++line) {
                std::memcpy(&tiles[written], &band[size_t(line) * 3840 + size_t(tileColumn) * 48], 48);
                written += 48;
            }
        }
    }
    return tiles;
}

TileSamples BuildTileSamples(const uint8_t *tileBytes, bool halfRow)
{
    TileSamples s;
    std::memset(&s, 0, sizeof s);
    const int lines = halfRow ? 8 : 16;
    // Full-resolution chroma is kept as int until four neighbours have been summed; the sum can
    // reach 1020 and would not fit a byte.
    int cb[16][16] = {};
    int cr[16][16] = {};
    for (int row = 0; row < lines; ++row) {
        for (int column = 0; column < 16; ++column) {
            const uint8_t *pixel = tileBytes + row * 48 + column * 3;
            const YCbCr c = ConvertPixel(pixel[0], pixel[1], pixel[2]);
            s.y[row][column] = uint8_t(c.y);
            cb[row][column] = c.cb;
            cr[row][column] = c.cr;
        }
    }
    const int chromaRows = lines / 2;
    for (int r = 0; r < chromaRows; ++r) {
        for (int c = 0; c < 8; ++c) {
            const int sumCb = cb[2 * r][2 * c] + cb[2 * r][2 * c + 1] + cb[2 * r + 1][2 * c] +
                              cb[2 * r + 1][2 * c + 1];
            const int sumCr = cr[2 * r][2 * c] + cr[2 * r][2 * c + 1] + cr[2 * r + 1][2 * c] +
                              cr[2 * r + 1][2 * c + 1];
            s.cb[r][c] = uint8_t(SubsampleChroma(sumCb, c));
            s.cr[r][c] = uint8_t(SubsampleChroma(sumCr, c));
        }
    }
    // A half row repeats its last chroma row (3) in rows 4..7.
    for (int r = chromaRows; r < 8; ++r) {
        std::memcpy(s.cb[r], s.cb[chromaRows - 1], 8);
        std::memcpy(s.cr[r], s.cr[chromaRows - 1], 8);
    }
    return s;
}

// ---------------------------------------------------------------- transform

Block32 LevelShift(const uint8_t *samples, int stride)
{
    // The stride is the row length of the plane the block is cut from: 16 for luma, 8 for chroma.
    // Results lie in -128..127.
    Block32 block;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            block[size_t(row * 8 + column)] = int32_t(samples[row * stride + column]) - 128;
    return block;
}

namespace {

// One row (columnPass false) or column (true) of the transform. The
// constants are the table's, asymmetric as they stand.
void TransformLine(int32_t *p0, int spacing, bool columnPass)
{
    // All eight inputs are read before any output is stored, because the line is transformed in
    // place.
    int64_t p[8];
    for (int k = 0; k < 8; ++k)
        p[k] = p0[k * spacing];
    const int64_t s07 = p[0] + p[7], d07 = p[0] - p[7];
    const int64_t s16 = p[1] + p[6], d16 = p[1] - p[6];
    const int64_t s25 = p[2] + p[5], d25 = p[2] - p[5];
    const int64_t s34 = p[3] + p[4], d34 = p[3] - p[4];

    // The factors carry 13 fraction bits. The row pass shifts by 11 and so keeps 2 extra bits,
    // matching the * 4 on o[0] and o[4]; the column pass shifts by 15 to remove them again. Each
    // rounding term is half of its divisor.
    const int64_t round = columnPass ? 16384 : 1024;
    const int shift = columnPass ? 15 : 11;
    int64_t o[8];
    if (columnPass) {
        o[0] = FloorShift(s07 + s16 + s25 + s34 + 2, 2);
        o[4] = FloorShift(s07 + s34 - s16 - s25 + 2, 2);
    } else {
        o[0] = (s07 + s16 + s25 + s34) * 4;
        o[4] = (s07 + s34 - s16 - s25) * 4;
    }
    o[2] = FloorShift(10703 * (s07 - s34) + 4433 * (s16 - s25) + round, shift);
    o[6] = FloorShift(4433 * (s07 - s34) - 10704 * (s16 - s25) + round, shift);
    o[1] = FloorShift(11363 * d07 + 9633 * d16 + 6437 * d25 + 2260 * d34 + round, shift);
    o[3] = FloorShift(9633 * d07 - 2259 * d16 - 11362 * d25 - 6436 * d34 + round, shift);
    o[5] = FloorShift(6437 * d07 - 11362 * d16 + 2261 * d25 + 9633 * d34 + round, shift);
    o[7] = FloorShift(2260 * d07 - 6436 * d16 + 9633 * d25 - 11363 * d34 + round, shift);
    for (int k = 0; k < 8; ++k)
        p0[k * spacing] = int32_t(o[k]);
}

}  // namespace

void ForwardDct(Block32 &block)
{
    // Rows must come first, since only the column pass removes the 2 extra bits. A flat block of
    // 127 gives 127 * 8 * 4 = 4064 per row, then (4064 * 8 + 2) >> 2 = 8128, which is 64 * 127.
    for (int row = 0; row < 8; ++row)
        TransformLine(&block[size_t(row * 8)], 1, false);
    for (int column = 0; column < 8; ++column)
        TransformLine(&block[size_t(column)], 8, true);
}

// -------------------------------------------------------------- quantisation

namespace {

// JPEG Annex K, Table K.1 (luminance) and Table K.2 (chrominance), natural order.
const uint16_t kAnnexK1[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};
const uint16_t kAnnexK2[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

std::array<uint16_t, 64> ScaleForQuality75(const uint16_t (&base)[64])
{
    // Quality 75 means 50 percent of the base, rounded to nearest: 11 gives 600 / 100 = 6. The
    // smallest base entry, 10, gives 5, so no divisor becomes zero.
    std::array<uint16_t, 64> table;
    for (size_t i = 0; i < 64; ++i)
        table[i] = uint16_t((base[i] * 50 + 50) / 100);
    return table;
}

}  // namespace

const std::array<uint16_t, 64> &LuminanceQuantTable()
{
    static const std::array<uint16_t, 64> table = ScaleForQuality75(kAnnexK1);
    return table;
}

const std::array<uint16_t, 64> &ChrominanceQuantTable()
{
    static const std::array<uint16_t, 64> table = ScaleForQuality75(kAnnexK2);
    return table;
}

uint32_t Reciprocal(uint16_t q)
{
    // The + 1 makes up for the truncated division. For q = 6, 6 * 10922 = 65532 would shift down
    // to 0, while 6 * 10923 = 65538 gives 1. q must not be zero.
    return 65536u / q + 1u;
}

int16_t QuantiseCoefficient(int32_t x, uint16_t q)
{
    const int64_t magnitude = x < 0 ? -int64_t(x) : int64_t(x);
    if (magnitude < 4 * int64_t(q))
        return 0;
    // The transform is scaled by 8, so one step is 8 * q and 4 * q is half a step. For x = 100, q
    // = 8: (100 + 32) >> 3 = 16, 16 * 8193 = 131088, >> 16 = 2. Working on the magnitude makes the
    // rounding symmetric around zero.
    const int64_t v = (((magnitude + 4 * int64_t(q)) >> 3) * int64_t(Reciprocal(q))) >> 16;
    return int16_t(x < 0 ? -v : v);
}

Block16 Quantise(const Block32 &block, const std::array<uint16_t, 64> &table)
{
    Block16 out;
    for (size_t i = 0; i < 64; ++i)
        out[i] = QuantiseCoefficient(block[i], table[i]);
    return out;
}

std::array<Block16, 6> TileBlocks(const TileSamples &samples, bool halfRow)
{
    // The order is upper left, upper right, lower left, lower right, Cb, Cr; the half-row branch
    // depends on block 1 being finished first.
    std::array<Block16, 6> blocks;
    const int upperCorners[2][2] = {{0, 0}, {0, 8}};  // row, column of UL and UR
    for (int b = 0; b < 2; ++b) {
        Block32 block = LevelShift(&samples.y[upperCorners[b][0]][upperCorners[b][1]], 16);
        ForwardDct(block);
        blocks[size_t(b)] = Quantise(block, LuminanceQuantTable());
    }
    if (halfRow) {
        // The lower blocks carry no picture lines: flat at the upper-right DC.
        for (size_t b = 2; b < 4; ++b) {
            blocks[b].fill(0);
            blocks[b][0] = blocks[1][0];
        }
    } else {
        const int lowerCorners[2][2] = {{8, 0}, {8, 8}};
        for (int b = 0; b < 2; ++b) {
            Block32 block = LevelShift(&samples.y[lowerCorners[b][0]][lowerCorners[b][1]], 16);
            ForwardDct(block);
            blocks[size_t(2 + b)] = Quantise(block, LuminanceQuantTable());
        }
    }
    // Chroma needs no half-row case, because BuildTileSamples has already filled rows 4..7 by
    // repetition.
    Block32 cb = LevelShift(&samples.cb[0][0], 8);
    ForwardDct(cb);
    blocks[4] = Quantise(cb, ChrominanceQuantTable());
    Block32 cr = LevelShift(&samples.cr[0][0], 8);
    ForwardDct(cr);
    blocks[5] = Quantise(cr, ChrominanceQuantTable());
    return blocks;
}

}  // namespace amvref
