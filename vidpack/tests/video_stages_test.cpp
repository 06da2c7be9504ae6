// Picture coder stages: colour conversion and subsampling, transform,
// quantisation and the entropy coder's bit stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "video/video_coder.h"

using namespace vidpack;
using namespace vidpack::video;

namespace {

// --- Colour conversion ----------------------------------------------------

struct PixelCase {
    // Components are listed in blue, green, red order, the order in which the tests read and write
    // picture bytes.
    uint8_t b, g, r;
    int y, cb, cr;
};

TEST(ColourConversion, KnownColours)
{
    const PixelCase cases[] = {
        {0, 0, 0, 0, 128, 128},         // black
        {255, 255, 255, 255, 128, 128}, // white
        {255, 0, 0, 29, 255, 107},      // pure blue
        {0, 0, 255, 76, 85, 255},       // pure red
        {0, 255, 0, 150, 44, 21},       // pure green
        {128, 128, 128, 128, 128, 128}, // mid grey
    };
    for (const PixelCase &c : cases) {
        const YCbCr out = ConvertPixel(c.b, c.g, c.r);
        EXPECT_EQ(out.y, c.y) << int(c.b) << "," << int(c.g) << "," << int(c.r);
        EXPECT_EQ(out.cb, c.cb) << int(c.b) << "," << int(c.g) << "," << int(c.r);
        EXPECT_EQ(out.cr, c.cr) << int(c.b) << "," << int(c.g) << "," << int(c.r);
    }
}

TEST(ColourConversion, TablesRoundTowardMinusInfinity)
{
    // (F * i + A) >> 2 floors negative products.
    EXPECT_EQ(kColourTables.t[3][255], -705012);   // -11059 * 255 / 4 = -705011.25
    EXPECT_EQ(kColourTables.t[5][0], 2105343);     // 8421375 / 4
    EXPECT_EQ(kColourTables.t[2][1], (7471 + 32768) >> 2);
    EXPECT_EQ(kColourTables.t[7][3], -3997);       // -15987 / 4 = -3996.75
}

TEST(ColourConversion, CloseToJfifEverywhere)
{
    // The fixed-point result stays within one step of the real-valued JFIF
    // conversion over a grid of the colour cube.
    for (int b = 0; b < 256; b += 5)
        for (int g = 0; g < 256; g += 3)
            for (int r = 0; r < 256; r += 7) {
                // The strides give 52 * 86 * 37 = 165464 colours, enough to cover the cube without
                // running through all 16 million.
                const YCbCr c = ConvertPixel(uint8_t(b), uint8_t(g), uint8_t(r));
                const double y = 0.299 * r + 0.587 * g + 0.114 * b;
                const double cb = -0.16874 * r - 0.33126 * g + 0.5 * b + 128;
                const double cr = 0.5 * r - 0.41869 * g - 0.08131 * b + 128;
                ASSERT_NEAR(c.y, y, 1.0);
                ASSERT_NEAR(c.cb, cb, 1.0);
                ASSERT_NEAR(c.cr, cr, 1.0);
            }
}

// Finds a colour whose Cb is the wanted value and whose Cr is 128 +- small.
std::array<uint8_t, 3> ColourWithCb(int wanted)
{
    // Keeping green and red equal ties both chroma values to the difference between blue and
    // green. Cb moves by half of it and Cr by only about 0.08 of it, so Cr stays close to 128. If
    // no colour fits, the failure is recorded and black is returned so that the caller can go on.
    for (int b = 0; b < 256; ++b)
        for (int g = 0; g < 256; ++g)
            if (ConvertPixel(uint8_t(b), uint8_t(g), uint8_t(g)).cb == wanted)
                return {uint8_t(b), uint8_t(g), uint8_t(g)};
    ADD_FAILURE() << "no colour with Cb " << wanted;
    return {0, 0, 0};
}

TEST(ChromaSubsampling, BiasAlternatesBetweenEvenAndOddColumns)
{
    // Chroma columns 0 and 1: Cb values 127,127,127,128 (sum 509);
    // columns 2 and 3: 127,127,128,128 (sum 510). Even columns add 1 before
    // the shift, odd columns 2: 127, 127, 127, 128.
    const auto c127 = ColourWithCb(127), c128 = ColourWithCb(128);
    std::vector<uint8_t> rows(16 * 16 * 3, 0);
    for (int line = 0; line < 16; ++line)
        for (int x = 0; x < 16; ++x) {
            // The chroma column is half the pixel column, and inSquare numbers the four pixels of
            // each 2x2 square row by row from 0 to 3.
            const int column = x / 2, inSquare = (line % 2) * 2 + x % 2;
            // With the sum 509 both biases give 127: 510 >> 2 and 511 >> 2. With 510 they differ:
            // 511 >> 2 is 127 but 512 >> 2 is 128. So column 3 is the one that shows the larger
            // bias on odd columns.
            const bool high = column < 2 ? inSquare == 3 : column < 4 ? inSquare >= 2 : false;
            const auto &c = high ? c128 : c127;
            std::memcpy(&rows[(line * 16 + x) * 3], c.data(), 3);
        }
    TileSamples tile;
    BuildTileSamples(rows.data(), 16 * 3, 16, tile);
    for (int row = 0; row < 8; ++row) {
        EXPECT_EQ(tile.cb(row)[0], 127);
        EXPECT_EQ(tile.cb(row)[1], 127);
        EXPECT_EQ(tile.cb(row)[2], 127);
        EXPECT_EQ(tile.cb(row)[3], 128);
    }
}

TEST(ChromaSubsampling, HalfRowRepeatsLastChromaRowAndReadsOnlyEightLines)
{
    // Exactly eight picture lines exist: reading a ninth would be caught by
    // the address sanitizer.
    std::vector<uint8_t> rows(8 * 16 * 3);
    // A line has 48 bytes, so i / 48 is the line number. Adding a multiple of it varies the
    // pattern from line to line.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = uint8_t(i * 7 + (i / 48) * 31);
    TileSamples tile;
    BuildTileSamples(rows.data(), 16 * 3, 8, tile);
    // Eight picture lines yield chroma rows 0 to 3 only. The lower four rows must repeat row 3 to
    // complete the 8x8 block.
    for (int row = 4; row < 8; ++row)
        for (int c = 0; c < 8; ++c) {
            EXPECT_EQ(tile.cb(row)[c], tile.cb(3)[c]);
            EXPECT_EQ(tile.cr(row)[c], tile.cr(3)[c]);
        }
    // Luma is compared only for the eight lines that exist; the test sets no expectation for the
    // lower half of the tile's luma.
    for (int line = 0; line < 8; ++line)
        for (int x = 0; x < 16; ++x) {
            const uint8_t *p = &rows[(line * 16 + x) * 3];
            EXPECT_EQ(tile.y[line * 16 + x], ConvertPixel(p[0], p[1], p[2]).y);
        }
}

// --- Transform and quantisation -------------------------------------------

TEST(ForwardDct, FlatBlockHasOnlyDc)
{
    for (int level : {0, 1, 127, 128, 200, 255}) {
        uint8_t samples[64];
        std::memset(samples, level, sizeof samples);
        int32_t out[64];
        ForwardDct(samples, 8, out);
        // The orthonormal transform of a flat block has a DC of 8 times its level, and the output
        // is scaled by another 8, hence 64. After the shift by 128 the range runs from -8192 for
        // black to 8128 for white.
        EXPECT_EQ(out[0], 64 * (level - 128));
        for (int i = 1; i < 64; ++i)
            ASSERT_EQ(out[i], 0) << "level " << level << " index " << i;
    }
}

TEST(ForwardDct, EightTimesOrthonormalDct)
{
    const double kPi = std::acos(-1.0);
    // A fixed seed gives the same blocks in every run, so a failing trial can be repeated.
    std::mt19937 random(7);
    for (int trial = 0; trial < 200; ++trial) {
        uint8_t samples[64];
        for (uint8_t &s : samples)
            s = uint8_t(random());
        int32_t out[64];
        ForwardDct(samples, 8, out);
        // The expected value is the transform's defining double sum, slow but independent of any
        // fast algorithm. The index u is the vertical frequency and selects the row of the output,
        // v the horizontal one and the column.
        for (int u = 0; u < 8; ++u)
            for (int v = 0; v < 8; ++v) {
                double sum = 0;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        sum += (samples[y * 8 + x] - 128.0) * std::cos((2 * x + 1) * v * kPi / 16) *
                               std::cos((2 * y + 1) * u * kPi / 16);
                const double cu = u ? 1.0 : std::sqrt(0.5), cv = v ? 1.0 : std::sqrt(0.5);
                // The factor 0.25 * cu * cv makes an 8x8 transform orthonormal, and the leading 8
                // is the scale the integer version leaves in its output for the quantiser to
                // remove.
                const double expected = 8.0 * 0.25 * cu * cv * sum;
                ASSERT_NEAR(out[u * 8 + v], expected, 2.0) << "u " << u << " v " << v;
            }
    }
}

TEST(Quantisation, TablesAreAnnexKAtHalfScaleWithReciprocals)
{
    const uint16_t lumaRow[8] = {8, 6, 5, 8, 12, 20, 26, 31};
    const uint16_t chromaRow[8] = {9, 9, 12, 24, 50, 50, 50, 50};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(kLuminanceQuant.q[i], lumaRow[i]);
        EXPECT_EQ(kChrominanceQuant.q[i], chromaRow[i]);
    }
    EXPECT_EQ(kLuminanceQuant.q[63], 50);   // 99 -> 50
    // Both expected reciprocals are 65536 / q cut to an integer, plus one: 8192 + 1 for q = 8 and
    // 10922 + 1 for q = 6.
    EXPECT_EQ(kLuminanceQuant.reciprocal[0], 8193u);
    EXPECT_EQ(kLuminanceQuant.reciprocal[1], 10923u);
}

TEST(Quantisation, ThresholdAtFourQ)
{
    // The input is 8 times the true coefficient, so one quantiser step is 8 * q wide and a result
    // of 1 begins at half of that. With q = 8 the value 31 gives 0 and 32 gives 1; negative values
    // mirror this, so halves go away from zero.
    struct Case {
        int index;
        int32_t x;
        int16_t expected;
    };
    // q = 8 at 0, 6 at 1, 50 at 63.
    const Case cases[] = {
        {0, 31, 0},     {0, 32, 1},     {0, -31, 0},     {0, -32, -1},
        {1, 23, 0},     {1, 24, 1},     {1, -24, -1},    {63, 199, 0},
        {63, 200, 1},   {63, -200, -1}, {0, -8192, -128}, {0, 8128, 127},
        {1, 4800, 100}, {0, 0, 0},
    };
    for (const Case &c : cases) {
        int32_t in[64] = {0};
        int16_t out[64];
        // Only the tested position is non-zero, so the divisor used must be the one for that
        // index.
        in[c.index] = c.x;
        Quantise(in, kLuminanceQuant, out);
        EXPECT_EQ(out[c.index], c.expected) << "index " << c.index << " x " << c.x;
    }
}

TEST(Quantisation, BlackAndWhiteBlocks)
{
    // Black: Y 0 -> DC -128; Cb/Cr 128 -> all zero. White: Y 255 -> DC 127.
    uint8_t samples[64];
    int32_t dct[64];
    int16_t q[64];
    std::memset(samples, 0, 64);
    ForwardDct(samples, 8, dct);
    Quantise(dct, kLuminanceQuant, q);
    EXPECT_EQ(q[0], -128);
    std::memset(samples, 255, 64);
    ForwardDct(samples, 8, dct);
    Quantise(dct, kLuminanceQuant, q);
    EXPECT_EQ(q[0], 127);
    std::memset(samples, 128, 64);
    ForwardDct(samples, 8, dct);
    Quantise(dct, kChrominanceQuant, q);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(q[i], 0);
}

// --- Entropy coding -------------------------------------------------------

// Expected bit streams are written as strings of '0'/'1' with the codes of
// ITU-T T.81 Tables K.3 to K.6 typed in independently here.
const char *const kLumaDc[12] = {"00", "010", "011", "100", "101", "110", "1110", "11110", "111110",
                                  "1111110", "11111110", "111111110"};
const char *const kChromaDc[12] = {"00", "01", "10", "110", "1110", "11110", "111110", "1111110",
                                    "11111110", "111111110", "1111111110", "11111111110"};
const char *const kLumaEob = "1010";
// Stands for sixteen zeros in a row, needed because a single run can name at most fifteen before a
// value.
const char *const kLumaZrl = "11111111001";
const char *const kLumaRun0Cat1 = "00";
const char *const kLumaRun1Cat1 = "1100";
const char *const kLumaRun0Cat2 = "01";
const char *const kLumaRun0Cat10 = "1111111110000011";
const char *const kChromaEob = "00";

// Packs a bit string into bytes: 1-bits complete the last byte and every
// packed 0xFF is followed by 0x00; the markers frame it.
std::vector<uint8_t> PackBits(const std::string &bits)
{
    // The fill has to come before the stuffing, as the added 1-bits can turn the last byte into
    // 0xFF, which then needs its zero byte as well. The framing markers are added outside the loop
    // and so are not stuffed.
    std::string padded = bits;
    while (padded.size() % 8)
        padded += '1';
    std::vector<uint8_t> out = {0xFF, 0xD8};
    for (size_t i = 0; i < padded.size(); i += 8) {
        const uint8_t byte = uint8_t(std::stoi(padded.substr(i, 8), nullptr, 2));
        out.push_back(byte);
        if (byte == 0xFF)
            out.push_back(0x00);
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

// Fills in the non-zero masks the transform stage hands over with a tile.
TileCoefficients WithMasks(TileCoefficients tile)
{
    // The masks are computed from the finished coefficients, so tests can set block values freely
    // and still hand over a consistent tile.
    for (int b = 0; b < 6; ++b)
        tile.nonZero[b] = NonZeroMask(tile.block[b]);
    return tile;
}

std::vector<uint8_t> CodeTiles(const std::vector<TileCoefficients> &tiles)
{
    // The buffer takes the bound of every tile plus eight bytes, which covers the start and end
    // markers. It is cut to the size that FinishPicture returns.
    std::vector<uint8_t> out(tiles.size() * kMaxTileBytes + 8);
    EntropyCoder coder(out.data());
    // The order is fixed: begin once, code the tiles in picture order because DC prediction runs
    // on from tile to tile, then finish to flush the last bits and get the length.
    coder.BeginPicture();
    for (const TileCoefficients &t : tiles)
        coder.CodeTile(WithMasks(t));
    out.resize(coder.FinishPicture());
    return out;
}

// A tile whose blocks are all zero apart from the given block's values.
TileCoefficients Tile(std::initializer_list<std::pair<int, int>> zigzagValuesOfBlock0 = {})
{
    TileCoefficients t{};
    // Keys are positions in zigzag order, the order in which coefficients are coded, and the table
    // maps them to their places in the block.
    for (const auto &[k, v] : zigzagValuesOfBlock0)
        t.block[0][kZigZag[k]] = int16_t(v);
    return t;
}

std::string EmptyTail()   // blocks 1..5 all zero with DC prediction 0
{
    std::string s;
    // Blocks 1 to 3 are luminance and share block 0's prediction, so this tail fits only tiles
    // whose first DC is 0. Blocks 4 and 5 use the chrominance codes.
    for (int b = 1; b < 4; ++b)
        s += std::string(kLumaDc[0]) + kLumaEob;
    for (int b = 4; b < 6; ++b)
        s += std::string(kChromaDc[0]) + kChromaEob;
    return s;
}

TEST(EntropyCoder, EmptyTileIsTheKnownFourBytes)
{
    // Four luminance blocks of 001010 fill 24 bits, giving 28 A2 8A, and two chrominance blocks of
    // 0000 add a zero byte. The 32 bits end on a byte boundary, so no fill is needed.
    const std::vector<uint8_t> out = CodeTiles({Tile()});
    EXPECT_EQ(out, (std::vector<uint8_t>{0xFF, 0xD8, 0x28, 0xA2, 0x8A, 0x00, 0xFF, 0xD9}));
}

TEST(EntropyCoder, BitStreamsOfKnownBlocks)
{
    struct Case {
        const char *what;
        std::vector<TileCoefficients> tiles;
        std::string bits;
    };
    const std::string tail = EmptyTail();
    TileCoefficients fullBlock = Tile();
    // With position 63 non-zero the decoder knows that the block is complete, so the expected
    // string has 63 run-0 symbols and no end-of-block code.
    for (int k = 1; k < 64; ++k)
        fullBlock.block[0][kZigZag[k]] = 1;
    std::string fullBits = std::string(kLumaDc[0]);
    for (int k = 1; k < 64; ++k)
        fullBits += std::string(kLumaRun0Cat1) + "1";   // no end of block
    // A DC of 5 is category 3 with bits 101. The next block is 0, so its difference of -5 is sent
    // as 010. The second tile is predicted from the last luminance block, again 0, and so repeats
    // the same bits.
    TileCoefficients dcTwoTiles = Tile({{0, 5}});
    // In the zero-run cases position 17 follows sixteen zeros, so one long-run code and a run of 0
    // precede the value. Position 18 follows seventeen and needs a run of 1 after the long-run
    // code.
    const Case cases[] = {
        {"DC +1", {Tile({{0, 1}})},
         std::string(kLumaDc[1]) + "1" + kLumaEob + kLumaDc[1] + "0" + kLumaEob + kLumaDc[0] + kLumaEob +
             kLumaDc[0] + kLumaEob + kChromaDc[0] + kChromaEob + kChromaDc[0] + kChromaEob},
        {"DC -1", {Tile({{0, -1}})},
         std::string(kLumaDc[1]) + "0" + kLumaEob + kLumaDc[1] + "1" + kLumaEob + kLumaDc[0] + kLumaEob +
             kLumaDc[0] + kLumaEob + kChromaDc[0] + kChromaEob + kChromaDc[0] + kChromaEob},
        {"16 zeros then 1", {Tile({{17, 1}})},
         std::string(kLumaDc[0]) + kLumaZrl + kLumaRun0Cat1 + "1" + kLumaEob + tail},
        {"17 zeros then -1", {Tile({{18, -1}})},
         std::string(kLumaDc[0]) + kLumaZrl + kLumaRun1Cat1 + "0" + kLumaEob + tail},
        {"value -3", {Tile({{1, -3}})},
         std::string(kLumaDc[0]) + kLumaRun0Cat2 + "00" + kLumaEob + tail},
        {"value 1023, the largest of the baseline range", {Tile({{1, 1023}})},
         std::string(kLumaDc[0]) + kLumaRun0Cat10 + "1111111111" + kLumaEob + tail},
        {"value -1023", {Tile({{1, -1023}})},
         std::string(kLumaDc[0]) + kLumaRun0Cat10 + "0000000000" + kLumaEob + tail},
        {"DC differences +2047 and -2047, the largest category", {Tile({{0, 2047}})},
         std::string(kLumaDc[11]) + "11111111111" + kLumaEob + kLumaDc[11] + "00000000000" + kLumaEob +
             kLumaDc[0] + kLumaEob + kLumaDc[0] + kLumaEob + kChromaDc[0] + kChromaEob + kChromaDc[0] + kChromaEob},
        {"last coefficient set, no end of block", {fullBlock}, fullBits + tail},
        {"DC prediction runs across tiles", {dcTwoTiles, dcTwoTiles},
         std::string(kLumaDc[3]) + "101" + kLumaEob + kLumaDc[3] + "010" + kLumaEob + kLumaDc[0] + kLumaEob +
             kLumaDc[0] + kLumaEob + kChromaDc[0] + kChromaEob + kChromaDc[0] + kChromaEob +
             kLumaDc[3] + "101" + kLumaEob + kLumaDc[3] + "010" + kLumaEob + kLumaDc[0] + kLumaEob +
             kLumaDc[0] + kLumaEob + kChromaDc[0] + kChromaEob + kChromaDc[0] + kChromaEob},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CodeTiles(c.tiles), PackBits(c.bits)) << c.what;
}

TEST(EntropyCoder, EveryRunAndValueAsTheCodeTablesSay)
{
    // Every AC value of the baseline range after every run of 0..15 zeros,
    // in a luminance and a chrominance block: the coder's prepared tables
    // (one load per symbol for the values the picture coder produces, two for
    // larger ones) against the canonical codes and the value bits spelt out.
    auto codeBits = [](const HuffmanCode &code) {
        std::string s;
        for (int i = code.length() - 1; i >= 0; --i)
            s += ((code.code() >> i) & 1) ? '1' : '0';
        return s;
    };
    // Splits a non-zero value into its category and bits. Negative values use the low bits of v -
    // 1: for -5 the category is 3 and the low three bits of -6 are 010.
    auto valueBits = [](int v) {
        const int category = int(std::log2(std::abs(v))) + 1;
        std::string s;
        const unsigned u = unsigned(v < 0 ? v - 1 : v);
        for (int i = category - 1; i >= 0; --i)
            s += ((u >> i) & 1) ? '1' : '0';
        return std::make_pair(category, s);
    };
    for (int v = -1023; v <= 1023; ++v) {
        if (v == 0)
            continue;
        const auto [category, bits] = valueBits(v);
        std::vector<TileCoefficients> tiles;
        std::string expected;
        for (int run = 0; run < 16; ++run) {
            TileCoefficients t{};
            // Position run + 1 leaves exactly that many zeros after the DC. Even a run of 15 fits
            // one symbol, so no long-run code occurs in this test.
            t.block[0][kZigZag[run + 1]] = int16_t(v);
            // The negated value goes into the first chrominance block, so each pass tests both
            // signs, one through each set of codes.
            t.block[4][kZigZag[run + 1]] = int16_t(-v);
            tiles.push_back(t);
            const auto [negatedCategory, negatedBits] = valueBits(-v);
            // Symbols are indexed with the run in the upper four bits and the category in the
            // lower four: a run of 2 and category 3 is entry 35.
            expected += std::string(kLumaDc[0]) + codeBits(kLuminanceAc.symbol[run * 16 + category]) + bits + kLumaEob;
            for (int b = 1; b < 4; ++b)
                expected += std::string(kLumaDc[0]) + kLumaEob;
            expected += std::string(kChromaDc[0]) + codeBits(kChrominanceAc.symbol[run * 16 + negatedCategory]) +
                        negatedBits + kChromaEob;
            expected += std::string(kChromaDc[0]) + kChromaEob;
        }
        ASSERT_EQ(CodeTiles(tiles), PackBits(expected)) << "value " << v;
    }
}

TEST(EntropyCoder, FinalFillAndStuffingOfAnFfByte)
{
    // Chroma DC values chosen so the fill of 1-bits completes a 0xFF byte,
    // which must then be stuffed; and one tile ending on a byte boundary.
    for (int cbDc = -100; cbDc <= 100; cbDc += 1) {
        TileCoefficients t{};
        // Cb and Cr are predicted separately, so block 5 is coded as its own difference from 0 and
        // not from block 4. Opposite values share one category.
        t.block[4][0] = int16_t(cbDc);
        t.block[5][0] = int16_t(-cbDc);
        const int n = cbDc ? int(std::log2(std::abs(cbDc))) + 1 : 0;
        const int n2 = n;
        // For a zero DC the category is 0 and this yields an empty string, so the code stands
        // alone.
        auto valueBits = [](int v, int bits) {
            std::string s;
            const unsigned u = unsigned(v < 0 ? v - 1 : v);
            for (int i = bits - 1; i >= 0; --i)
                s += ((u >> i) & 1) ? '1' : '0';
            return s;
        };
        std::string bits;
        for (int b = 0; b < 4; ++b)
            bits += std::string(kLumaDc[0]) + kLumaEob;
        // The stream length varies with the category. Category 1 gives 24 + 10 = 34 bits and needs
        // six fill bits; category 3 gives 24 + 16 = 40 and ends on a whole byte.
        bits += std::string(kChromaDc[n]) + valueBits(cbDc, n) + kChromaEob;
        bits += std::string(kChromaDc[n2]) + valueBits(-cbDc, n2) + kChromaEob;
        ASSERT_EQ(CodeTiles({t}), PackBits(bits)) << "Cb DC " << cbDc;
    }
}

TEST(EntropyCoder, StagingNeverOverrunsOnTheDensestTiles)
{
    // The largest categories the tables code (DC differences of category 11,
    // every AC coefficient of category 10), far beyond what 8-bit pictures
    // produce: the tile bound still holds.
    TileCoefficients worst;
    // Luminance DC values alternate between 1023 and -1024, so neighbouring blocks differ by 2047,
    // the top of category 11. All AC values have magnitude 1023, so there are no zero runs to
    // shorten the stream.
    for (int b = 0; b < 6; ++b)
        for (int i = 0; i < 64; ++i)
            worst.block[b][i] = int16_t(i == 0 ? (b % 2 ? -1024 : 1023) : (i % 3 ? -1023 : 1023));
    // Three tile bounds and four bytes for the two markers, with nothing to spare, so the later
    // size check tests the bound itself.
    std::vector<uint8_t> out(3 * kMaxTileBytes + 4);
    EntropyCoder coder(out.data());
    coder.BeginPicture();
    worst = WithMasks(worst);
    for (int i = 0; i < 3; ++i)
        coder.CodeTile(worst);
    const size_t n = coder.FinishPicture();
    EXPECT_LE(n, out.size());
    // The limit is 2268 bytes. It guards against a tile that is less dense than intended, which
    // would make the size check above easy to meet.
    EXPECT_GT(n, 3u * 6u * 63u * 2u);   // really dense: over two bytes per coefficient
}

// --- Whole pictures -------------------------------------------------------

TEST(PictureCoder, MidGreyPictureIsOneHundredBytes)
{
    const PictureGeometry *g = FindPictureGeometry(96, 64);
    ASSERT_NE(g, nullptr);
    std::vector<uint8_t> picture(PictureBytes(*g), 128);
    std::vector<uint8_t> out(AMV_MAX_VIDEO_PAYLOAD(96, 64));
    // A 96x64 picture has 6 * 4 = 24 tiles. Grey at 128 turns every coefficient into zero, so each
    // tile takes four bytes, and the two markers bring 96 bytes to 100.
    ASSERT_EQ(EncodePicture(picture.data(), *g, out.data()), 100u);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xD8);
    for (int tile = 0; tile < 24; ++tile) {
        const uint8_t *p = &out[2 + tile * 4];
        EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{0x28, 0xA2, 0x8A, 0x00}));
    }
    EXPECT_EQ(out[98], 0xFF);
    EXPECT_EQ(out[99], 0xD9);
}

TEST(PictureCoder, GeometryTable)
{
    struct Case {
        int w, h, rows, columns;
        bool half;
    };
    // Rows count tiles of 16 lines, rounded up. 120 lines are 7.5 tiles, giving 8 rows with the
    // last one half filled, and 600 lines are 37.5, giving 38.
    const Case cases[] = {
        {96, 64, 4, 6, false},     {128, 96, 6, 8, false},    {160, 120, 8, 10, true},
        {176, 144, 9, 11, false},  {320, 240, 15, 20, false}, {352, 288, 18, 22, false},
        {640, 480, 30, 40, false}, {800, 600, 38, 50, true},  {1024, 768, 48, 64, false},
        {1280, 960, 60, 80, false},
    };
    for (const Case &c : cases) {
        const PictureGeometry *g = FindPictureGeometry(c.w, c.h);
        ASSERT_NE(g, nullptr) << c.w << "x" << c.h;
        EXPECT_EQ(g->tileRows, c.rows);
        EXPECT_EQ(g->tileColumns, c.columns);
        EXPECT_EQ(g->halfLastRow, c.half);
    }
    EXPECT_EQ(FindPictureGeometry(120, 160), nullptr);   // width must match the height
    EXPECT_EQ(FindPictureGeometry(320, 200), nullptr);
    EXPECT_EQ(FindPictureGeometry(0, 0), nullptr);
}

TEST(PictureCoder, StuffedBytesOnlyAfterPackedFf)
{
    const PictureGeometry *g = FindPictureGeometry(320, 240);
    std::vector<uint8_t> picture(PictureBytes(*g));
    std::mt19937 random(3);
    for (uint8_t &p : picture)
        p = uint8_t(random());
    std::vector<uint8_t> out(AMV_MAX_VIDEO_PAYLOAD(320, 240));
    const size_t n = EncodePicture(picture.data(), *g, out.data());
    // This must hold before the end marker is looked up, since n - 2 would wrap around for a
    // smaller unsigned size.
    ASSERT_GT(n, 4u);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xD8);
    EXPECT_EQ(out[n - 2], 0xFF);
    EXPECT_EQ(out[n - 1], 0xD9);
    int ffBytes = 0;
    // The scan leaves out both markers, whose 0xFF bytes are not followed by zero. After a stuffed
    // pair it skips the zero byte and goes on with the next packed one.
    for (size_t i = 2; i + 2 < n; ++i)
        if (out[i] == 0xFF) {
            ++ffBytes;
            ASSERT_EQ(out[i + 1], 0x00) << "at " << i;
            ++i;
        }
    // Without this check the test would also pass on a stream that held no 0xFF at all and so
    // tested no stuffing.
    EXPECT_GT(ffBytes, 0);   // noise makes packed 0xFF bytes
}

}  // namespace
