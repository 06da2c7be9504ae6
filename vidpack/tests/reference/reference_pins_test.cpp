// Pins the reference encoder itself to the known values of the AMV layout,
// the JPEG Annex K tables and the IMA ADPCM coder, so that a comparison with
// the library compares against something that is right on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "reference_encoder.h"

namespace {

using namespace amvref;

constexpr double kPi = 3.14159265358979323846;

uint32_t Le32(const uint8_t *p)
{
    // Each byte is widened before its shift; otherwise it would be promoted to int, and a top byte
    // of 0x80 or more would reach the sign bit. Assembling bytes also makes the result independent
    // of the host's byte order and of alignment.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

AmvEncParam Param(int rate, int channels, int requested, int width, int height, int fps)
{
    // Value initialisation zeroes the fields not set here, so a test sees only the values it asked
    // for plus zeros.
    AmvEncParam p{};
    p.inputSampleRate = rate;
    p.inputChannels = channels;
    p.bitsPerSample = 16;
    p.outputSampleRate = requested;
    p.width = width;
    p.height = height;
    p.framesPerSecond = fps;
    return p;
}

// ------------------------------------------------------------------ header

TEST(ReferenceHeader, FieldsAndSizes)
{
    AmvEncParam p = Param(44100, 2, 22050, 320, 240, 12);
    // The upper half is set on purpose: the header field has 16 bits, and bytes 298 and 299 must
    // show only 0x0010.
    p.bitsPerSample = 0x12340010;
    p.movieLength = 0x0002031E;  // 2 h 3 min 30 s
    ReferenceEncoder ref;
    ref.Init(p, 0);
    const std::vector<uint8_t> h = ref.Header();
    ASSERT_EQ(h.size(), 316u);
    EXPECT_EQ(0, std::memcmp(&h[0], "RIFF", 4));
    EXPECT_EQ(0, std::memcmp(&h[8], "AMV ", 4));
    EXPECT_EQ(0, std::memcmp(&h[312], "movi", 4));
    EXPECT_EQ(Le32(&h[32]), 83333u);  // 1000000 / 12, truncated
    EXPECT_EQ(Le32(&h[64]), 320u);
    EXPECT_EQ(Le32(&h[68]), 240u);
    EXPECT_EQ(Le32(&h[72]), 12u);
    EXPECT_EQ(Le32(&h[84]), 0x0002031Eu);
    EXPECT_EQ(h[286], 1);  // one channel whatever the input has
    EXPECT_EQ(Le32(&h[288]), 22050u);
    // Bytes per second follow from the mono output, 22050 * 2, and not from the 44100 Hz stereo
    // input.
    EXPECT_EQ(Le32(&h[292]), 44100u);
    EXPECT_EQ(h[298], 0x10);
    EXPECT_EQ(h[299], 0x00);
    // The header comes straight after Init, with no chunk coded yet, and its size fields are
    // expected to read zero at that point.
    for (size_t sizeField : {4u, 16u, 92u, 212u, 308u})
        EXPECT_EQ(Le32(&h[sizeField]), 0u) << "offset " << sizeField;

    // The same object is initialised again with an input rate below the requested 22050. The
    // header must then give 8000 Hz and 16000 bytes per second: the rate is not raised above the
    // input's.
    p.framesPerSecond = 25;
    p.inputSampleRate = 8000;
    p.inputChannels = 1;
    ref.Init(p, 0);
    const std::vector<uint8_t> h2 = ref.Header();
    EXPECT_EQ(Le32(&h2[32]), 40000u);
    EXPECT_EQ(Le32(&h2[288]), 8000u);
    EXPECT_EQ(Le32(&h2[292]), 16000u);
}

// ------------------------------------------------------------ colour, tiles

TEST(ReferencePicture, ColourConversionOfKnownPixels)
{
    struct Case {
        uint8_t b, g, r;
        int y, cb, cr;
    };
    // The saturated colours matter most. Pure blue has to give Cb 255 and pure red Cr 255;
    // rounding one unit higher would give 256. The greys must give exactly 128 for both chroma
    // values.
    const Case cases[] = {
        {0, 0, 0, 0, 128, 128},       {255, 255, 255, 255, 128, 128}, {255, 0, 0, 29, 255, 107},
        {0, 0, 255, 76, 85, 255},     {0, 255, 0, 150, 44, 21},       {128, 128, 128, 128, 128, 128},
    };
    for (const Case &c : cases) {
        const YCbCr v = ConvertPixel(c.b, c.g, c.r);
        EXPECT_EQ(v.y, c.y) << int(c.b) << "," << int(c.g) << "," << int(c.r);
        EXPECT_EQ(v.cb, c.cb) << int(c.b) << "," << int(c.g) << "," << int(c.r);
        EXPECT_EQ(v.cr, c.cr) << int(c.b) << "," << int(c.g) << "," << int(c.r);
    }
    // With index 0 only the addend remains: 32768 / 4 = 8192 for luma, and floor(8421375 / 4) =
    // 2105343 for chroma.
    EXPECT_EQ(ColourTableEntry(2, 0), 8192);
    EXPECT_EQ(ColourTableEntry(5, 0), 2105343);
    EXPECT_EQ(ColourTableEntry(3, 1), -2765);  // floor(-11059 / 4)
    // Every conversion stays in 0..255.
    for (int b = 0; b < 256; b += 5)
        for (int g = 0; g < 256; g += 5)
            for (int r = 0; r < 256; r += 5) {
                // 5 divides 255, so both ends of the range occur in each channel, and the 52 * 52
                // * 52 combinations include the eight corners of the colour cube, where the
                // extremes lie.
                const YCbCr v = ConvertPixel(uint8_t(b), uint8_t(g), uint8_t(r));
                ASSERT_TRUE(v.y >= 0 && v.y <= 255 && v.cb >= 0 && v.cb <= 255 && v.cr >= 0 && v.cr <= 255);
            }
}

TEST(ReferencePicture, ChromaBiasAlternatesByColumn)
{
    EXPECT_EQ(SubsampleChroma(509, 0), 127);
    EXPECT_EQ(SubsampleChroma(509, 1), 127);
    // 510 / 4 is exactly 127.5, the case where the columns differ: (510 + 1) >> 2 = 127 but (510 +
    // 2) >> 2 = 128. With 509 both biases stay below 512 and give 127.
    EXPECT_EQ(SubsampleChroma(510, 0), 127);
    EXPECT_EQ(SubsampleChroma(510, 1), 128);
}

TEST(ReferencePicture, TilesAreBandsCutIntoSixteenPixelColumns)
{
    PictureGeometry g;
    ASSERT_TRUE(LookUpGeometry(120, &g));
    std::vector<uint8_t> picture(size_t(g.width) * g.height * 3);
    // A row is 480 bytes. With i * 7 alone, neighbouring rows differ by 3360 mod 256 = 32, so rows
    // 8 apart would be identical and a wrong line could pass. Adding the line number makes the
    // difference 33, which is odd, so all 120 lines differ.
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = uint8_t(i * 7 + i / 480);
    const std::vector<uint8_t> tiles = RearrangeIntoTiles(picture.data(), g);
    ASSERT_EQ(tiles.size(), picture.size());
    // Tile (row 1, column 2), line 5, byte 10.
    const size_t tileStart = size_t(1 * g.tileColumns + 2) * 768;
    EXPECT_EQ(tiles[tileStart + 5 * 48 + 10], picture[size_t(16 + 5) * 480 + 2 * 48 + 10]);
    // The half row: tiles of 384 bytes after 7 full rows.
    const size_t halfStart = size_t(7 * g.tileColumns) * 768 + 3 * 384;
    EXPECT_EQ(tiles[halfStart + 7 * 48 + 47], picture[size_t(112 + 7) * 480 + 3 * 48 + 47]);
    EXPECT_TRUE(IsHalfTileRow(g, 7));
    EXPECT_FALSE(IsHalfTileRow(g, 6));
    ASSERT_TRUE(LookUpGeometry(600, &g));
    EXPECT_TRUE(IsHalfTileRow(g, 37));
    ASSERT_TRUE(LookUpGeometry(144, &g));
    // 144 = 9 * 16 fills its last row completely, so being the last row is not enough to make it a
    // half row.
    EXPECT_FALSE(IsHalfTileRow(g, 8));
}

// -------------------------------------------------------- transform, quant

TEST(ReferencePicture, QuantTablesAndReciprocals)
{
    // These are the first rows after scaling. The entries show halves rounding up: 11 * 0.5 = 5.5
    // becomes 6 and 51 * 0.5 = 25.5 becomes 26; 17 * 0.5 = 8.5 becomes 9 in the chroma row.
    const uint16_t lumaRow[8] = {8, 6, 5, 8, 12, 20, 26, 31};
    const uint16_t chromaRow[8] = {9, 9, 12, 24, 50, 50, 50, 50};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(LuminanceQuantTable()[i], lumaRow[i]);
        EXPECT_EQ(ChrominanceQuantTable()[i], chromaRow[i]);
    }
    EXPECT_EQ(LuminanceQuantTable()[63], 50);  // (99 * 50 + 50) / 100
    // 65536 / 8 is exact and still gets the + 1, while 65536 / 6 = 10922.67 is truncated to 10922
    // first. The two cases together fix both parts of the formula.
    EXPECT_EQ(Reciprocal(8), 8193u);
    EXPECT_EQ(Reciprocal(6), 10923u);
}

TEST(ReferencePicture, QuantisationThresholdIsFourQ)
{
    for (const auto *table : {&LuminanceQuantTable(), &ChrominanceQuantTable()}) {
        for (size_t i = 0; i < 64; ++i) {
            const int q = (*table)[i];
            EXPECT_EQ(QuantiseCoefficient(4 * q - 1, uint16_t(q)), 0);
            EXPECT_EQ(QuantiseCoefficient(-(4 * q - 1), uint16_t(q)), 0);
            // At x = 4 * q the rounding sum is 8 * q, and >> 3 leaves exactly q. q * Reciprocal(q)
            // must then reach 65536 to give 1, which makes this the tightest check of the
            // reciprocal for each divisor in use.
            EXPECT_EQ(QuantiseCoefficient(4 * q, uint16_t(q)), 1);
            EXPECT_EQ(QuantiseCoefficient(-4 * q, uint16_t(q)), -1);
        }
    }
}

TEST(ReferencePicture, DctIsEightTimesTheOrthonormalTransform)
{
    // The seed is fixed and the C++ standard defines the output of mt19937, so a failure repeats
    // with the same samples everywhere.
    std::mt19937 random(7);
    for (int trial = 0; trial < 50; ++trial) {
        uint8_t samples[64];
        for (uint8_t &s : samples)
            s = uint8_t(random() & 0xFF);
        Block32 block = LevelShift(samples, 8);
        ForwardDct(block);
        for (int u = 0; u < 8; ++u) {
            for (int v = 0; v < 8; ++v) {
                double sum = 0;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        sum += (samples[y * 8 + x] - 128.0) * std::cos((2 * x + 1) * v * kPi / 16) *
                               std::cos((2 * y + 1) * u * kPi / 16);
                // These are the orthonormal weights for 8 points: sqrt(1/8) for the constant term
                // and sqrt(2/8) = 0.5 for the others. u counts vertical and v horizontal
                // frequency, matching block[u * 8 + v].
                const double cu = u == 0 ? std::sqrt(0.125) : 0.5;
                const double cv = v == 0 ? std::sqrt(0.125) : 0.5;
                const double expected = 8.0 * cu * cv * sum;
                // The tolerance covers the rounding of both integer passes and of the 13-bit
                // factors. The scale is 8, so 2.0 here is a quarter of one orthonormal unit.
                ASSERT_NEAR(block[size_t(u * 8 + v)], expected, 2.0) << "u=" << u << " v=" << v;
            }
        }
    }
}

TEST(ReferencePicture, FlatBlocksQuantiseToTheirLevel)
{
    uint8_t black[64], white[64];
    std::memset(black, 0, 64);
    std::memset(white, 255, 64);
    Block32 b = LevelShift(black, 8);
    ForwardDct(b);
    const Block16 qb = Quantise(b, LuminanceQuantTable());
    // The DC of black is -128 * 64 = -8192. With q = 8: (8192 + 32) >> 3 = 1028, 1028 * 8193 >> 16
    // = 128, sign restored. White gives 8128, then 1020 and 127, so with q = 8 the quantised DC
    // equals the shifted sample.
    EXPECT_EQ(qb[0], -128);
    Block32 w = LevelShift(white, 8);
    ForwardDct(w);
    const Block16 qw = Quantise(w, LuminanceQuantTable());
    EXPECT_EQ(qw[0], 127);
    // In a flat block the differences and the AC sums cancel, and each rounding term alone is less
    // than its divisor, so it floors to 0. Any other AC value would mean a bias in the transform.
    for (size_t i = 1; i < 64; ++i) {
        EXPECT_EQ(qb[i], 0);
        EXPECT_EQ(qw[i], 0);
    }
}

TEST(ReferencePicture, HalfRowLowerLumaBlocksCopyUpperRightDc)
{
    PictureGeometry g;
    ASSERT_TRUE(LookUpGeometry(120, &g));
    std::vector<uint8_t> picture(size_t(g.width) * g.height * 3);
    std::mt19937 random(3);
    for (uint8_t &v : picture)
        v = uint8_t(random() & 0xFF);
    const std::vector<uint8_t> tiles = RearrangeIntoTiles(picture.data(), g);
    for (int column = 0; column < g.tileColumns; ++column) {
        // The half tiles begin after 7 full rows of 768-byte tiles and are 384 bytes apart.
        // Passing true keeps BuildTileSamples from reading 16 lines, which would run into the next
        // tile or past the end.
        const uint8_t *tile = &tiles[size_t(7 * g.tileColumns) * 768 + size_t(column) * 384];
        const TileSamples s = BuildTileSamples(tile, true);
        // Chroma row 3 comes from the last two picture lines, 6 and 7 of the tile, and has to
        // stand in for the four rows below it.
        for (int r = 4; r < 8; ++r)
            EXPECT_EQ(0, std::memcmp(s.cb[r], s.cb[3], 8));
        const std::array<Block16, 6> blocks = TileBlocks(s, true);
        for (size_t b = 2; b < 4; ++b) {
            EXPECT_EQ(blocks[b][0], blocks[1][0]);
            for (size_t i = 1; i < 64; ++i)
                EXPECT_EQ(blocks[b][i], 0);
        }
    }
}

// --------------------------------------------------------- entropy coding

void ExpectCode(const HuffmanTable &t, int symbol, const char *bits)
{
    // The string carries the length as well as the value. std::stoul drops leading zeros, so "00"
    // and "0" would both parse to 0; checking the length separately tells them apart.
    const int length = int(std::strlen(bits));
    EXPECT_EQ(t.length[size_t(symbol)], length) << "symbol " << symbol;
    EXPECT_EQ(t.code[size_t(symbol)], uint16_t(std::stoul(bits, nullptr, 2))) << "symbol " << symbol;
}

TEST(ReferenceEntropy, AnnexKTablesHaveTheirKnownCodes)
{
    ExpectCode(LuminanceDcTable(), 0, "00");
    ExpectCode(LuminanceDcTable(), 1, "010");
    ExpectCode(LuminanceDcTable(), 6, "1110");
    ExpectCode(LuminanceDcTable(), 11, "111111110");
    ExpectCode(ChrominanceDcTable(), 0, "00");
    ExpectCode(ChrominanceDcTable(), 2, "10");
    ExpectCode(ChrominanceDcTable(), 11, "11111111110");
    // In an AC symbol the high four bits are the zero run and the low four the category: 0x11 is
    // run 1, category 1. 0x00 is the end of block and 0xF0 stands for 16 zeros.
    ExpectCode(LuminanceAcTable(), 0x00, "1010");
    ExpectCode(LuminanceAcTable(), 0x01, "00");
    ExpectCode(LuminanceAcTable(), 0x11, "1100");
    ExpectCode(LuminanceAcTable(), 0xF0, "11111111001");
    ExpectCode(LuminanceAcTable(), 0x0A, "1111111110000011");
    ExpectCode(LuminanceAcTable(), 0xFA, "1111111111111110");
    ExpectCode(ChrominanceAcTable(), 0x00, "00");
    ExpectCode(ChrominanceAcTable(), 0x01, "01");
    ExpectCode(ChrominanceAcTable(), 0xF0, "1111111010");
    ExpectCode(ChrominanceAcTable(), 0xFA, "1111111111111110");

    // Every AC table codes exactly EOB, ZRL and run 0..15 x category 1..10,
    // and no code is a prefix of another.
    for (const HuffmanTable *t : {&LuminanceAcTable(), &ChrominanceAcTable()}) {
        for (int s = 0; s < 256; ++s) {
            const int category = s & 15;
            const bool expected = s == 0x00 || s == 0xF0 || (category >= 1 && category <= 10);
            // Length 0 marks a symbol without a code. The condition allows 16 * 10 + 2 = 162
            // symbols, and the check works both ways: neither a missing nor an extra code passes.
            EXPECT_EQ(t->length[size_t(s)] != 0, expected) << "symbol " << s;
        }
    }
    for (const HuffmanTable *t :
         {&LuminanceDcTable(), &ChrominanceDcTable(), &LuminanceAcTable(), &ChrominanceAcTable()}) {
        for (int a = 0; a < 256; ++a) {
            for (int b = 0; b < 256; ++b) {
                const int la = t->length[size_t(a)], lb = t->length[size_t(b)];
                // Pairs with la > lb are skipped because the loops also meet them with a and b
                // exchanged. Equal lengths stay in; the shift is then 0 and the check means that
                // the two codes differ.
                if (a == b || la == 0 || lb == 0 || la > lb)
                    continue;
                ASSERT_NE(t->code[size_t(b)] >> (lb - la), t->code[size_t(a)]) << a << " prefixes " << b;
            }
        }
    }
}

TEST(ReferenceEntropy, ZigZagFollowsTheDiagonals)
{
    EXPECT_EQ(ZigZag(1), 1);
    EXPECT_EQ(ZigZag(2), 8);
    EXPECT_EQ(ZigZag(3), 16);
    EXPECT_EQ(ZigZag(63), 63);
    // Walk the anti-diagonals, alternating direction, and compare.
    int k = 0;
    for (int sum = 0; sum <= 14; ++sum) {
        for (int i = 0; i <= sum; ++i) {
            // Even diagonals run upward from the left edge and odd ones downward from the top. For
            // sum 1 the first position is row 0, column 1, index 1; for sum 2 it is row 2, column
            // 0, index 16.
            const int row = (sum % 2 == 0) ? sum - i : i;
            const int column = sum - row;
            // Beyond sum 7 the diagonals leave the 8x8 block. Such positions are passed over
            // without advancing k, so the final count of 64 shows that the walk covered the whole
            // block.
            if (row > 7 || column > 7)
                continue;
            EXPECT_EQ(ZigZag(k), row * 8 + column) << "k=" << k;
            ++k;
        }
    }
    EXPECT_EQ(k, 64);
}

std::vector<uint8_t> CodeOne(const Block16 &block, int prediction)
{
    std::vector<uint8_t> out;
    BitWriter writer(out);
    CodeBlock(writer, block, prediction, LuminanceDcTable(), LuminanceAcTable());
    // Without the fill the last incomplete byte would stay in the writer and be absent from the
    // result. The prediction is a local copy, so callers can pass plain numbers.
    writer.FinalFill();
    return out;
}

TEST(ReferenceEntropy, DcDifferencesAndZeroRuns)
{
    Block16 block{};
    // DC difference -1: "010" "0", EOB "1010": one whole byte, so the fill
    // adds nothing.
    block[0] = 4;
    // The difference is 4 - 5 = -1, category 1. Its single extra bit is 0, as JPEG codes a
    // negative value by its lower counterpart; the +1 below differs in that bit alone.
    EXPECT_EQ(CodeOne(block, 5), (std::vector<uint8_t>{0x4A}));
    // +1: "010" "1" "1010".
    EXPECT_EQ(CodeOne(block, 3), (std::vector<uint8_t>{0x5A}));

    // 16 zeros, then 1 at zig-zag position 17: DC "00", ZRL "11111111001",
    // run 0 / category 1 "00" + "1", EOB "1010".
    Block16 run16{};
    run16[size_t(ZigZag(17))] = 1;
    // 00 11111111001 00 1 1010 + fill 1111111 -> 0011 1111 1100 1001 1010 1111...
    EXPECT_EQ(CodeOne(run16, 0), (std::vector<uint8_t>{0x3F, 0xC9, 0xAF}));
    // 17 zeros: ZRL then run 1 / category 1 "1100" + "1".
    Block16 run17{};
    run17[size_t(ZigZag(18))] = 1;
    // 00 11111111001 1100 1 1010 -> 0011 1111 1100 1110 0110 10 + fill
    EXPECT_EQ(CodeOne(run17, 0), (std::vector<uint8_t>{0x3F, 0xCE, 0x6B}));
    // Last coefficient non-zero: no end-of-block.
    Block16 last{};
    // Position 63 is last in zig-zag order too, so 62 zeros come before it: 3 * 16 + 14. After
    // this coefficient nothing remains for an end-of-block to announce.
    last[63] = -1;
    std::vector<uint8_t> out;
    BitWriter writer(out);
    int prediction = 0;
    CodeBlock(writer, last, prediction, LuminanceDcTable(), LuminanceAcTable());
    // DC "00", three ZRL (48 zeros), run 14 / category 1 (symbol 0xE1), its bit.
    // The ZRL codes make 0xFF bytes; their stuffed 0x00 bytes carry no code bits.
    const HuffmanTable &ac = LuminanceAcTable();
    // The writer is deliberately not filled here, as fill bits would spoil the count. With three
    // 11-bit ZRL codes the sum is 36 bits plus the length of the code for 0xE1; an end-of-block
    // would add 4.
    const int bits = 2 + 3 * ac.length[0xF0] + ac.length[0xE1] + 1;
    int stuffed = 0;
    for (size_t k = 0; k + 1 < out.size(); ++k)
        if (out[k] == 0xFF && out[k + 1] == 0x00)
            ++stuffed;
    EXPECT_GT(stuffed, 0);
    // Bytes already written, less the stuffed ones, count 8 bits each, and the bits still waiting
    // in the writer make up the rest.
    EXPECT_EQ(int(out.size() - size_t(stuffed)) * 8 + writer.PendingBits(), bits);
}

TEST(ReferenceEntropy, StuffingAndFinalFill)
{
    std::vector<uint8_t> out;
    BitWriter writer(out);
    // JPEG decoders take 0xFF followed by a non-zero byte as a marker, so a 0xFF byte made of code
    // bits has to be followed by 0x00.
    writer.Write(0xFF, 8);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xFF, 0x00}));
    writer.FinalFill();  // on a byte boundary: nothing
    EXPECT_EQ(out.size(), 2u);
    // The fill is seven ones, and only a completed byte is kept. With 0 pending bits that makes 7
    // and nothing is written, with 1 it makes exactly 8, and with 5 it makes 12, of which 4 are
    // discarded.
    writer.Write(0, 1);
    writer.FinalFill();  // 0 + 1111111
    EXPECT_EQ(out, (std::vector<uint8_t>{0xFF, 0x00, 0x7F}));
    writer.Write(0x1F, 5);
    writer.FinalFill();  // 11111 + 111 -> 0xFF, stuffed; the other 4 bits dropped
    EXPECT_EQ(out, (std::vector<uint8_t>{0xFF, 0x00, 0x7F, 0xFF, 0x00}));
}

TEST(ReferenceEntropy, MidGreyPictureGivesTheKnownPayload)
{
    PictureGeometry g;
    ASSERT_TRUE(LookUpGeometry(64, &g));
    std::vector<uint8_t> picture(size_t(g.width) * g.height * 3, 128);
    const std::vector<uint8_t> payload = EncodePicture(picture.data(), g);
    // 96x64 has 4 * 6 = 24 tiles of 4 bytes each, plus two marker bytes at either end: 2 + 96 + 2
    // = 100.
    ASSERT_EQ(payload.size(), 100u);
    EXPECT_EQ(payload[0], 0xFF);
    EXPECT_EQ(payload[1], 0xD8);
    for (size_t tile = 0; tile < 24; ++tile) {
        // Grey 128 shifts to 0, so each block has DC difference 0 and no AC values. Luma codes
        // "00" "1010" four times, chroma "00" "00" twice: 24 + 8 = 32 bits, which read 28 A2 8A
        // 00. Being a whole number of bytes, the pattern repeats unshifted from tile to tile.
        EXPECT_EQ(payload[2 + tile * 4 + 0], 0x28);
        EXPECT_EQ(payload[2 + tile * 4 + 1], 0xA2);
        EXPECT_EQ(payload[2 + tile * 4 + 2], 0x8A);
        EXPECT_EQ(payload[2 + tile * 4 + 3], 0x00);
    }
    EXPECT_EQ(payload[98], 0xFF);
    EXPECT_EQ(payload[99], 0xD9);
}

TEST(ReferenceEntropy, EveryFfInsideThePayloadIsStuffed)
{
    PictureGeometry g;
    ASSERT_TRUE(LookUpGeometry(96, &g));
    std::vector<uint8_t> picture(size_t(g.width) * g.height * 3);
    std::mt19937 random(11);
    for (uint8_t &v : picture)
        v = uint8_t(random() & 0xFF);
    const std::vector<uint8_t> payload = EncodePicture(picture.data(), g);
    size_t stuffed = 0;
    // The scan leaves out the start marker in the first two bytes and the end marker in the last
    // two, whose 0xFF is rightly followed by a non-zero byte. Skipping the stuffed byte after each
    // hit keeps the pairs aligned.
    for (size_t i = 2; i + 2 < payload.size(); ++i) {
        if (payload[i] == 0xFF) {
            ASSERT_EQ(payload[i + 1], 0x00) << "at " << i;
            ++stuffed;
            ++i;
        }
    }
    // Without at least one 0xFF the loop would have checked nothing, so this guards against an
    // empty pass.
    EXPECT_GT(stuffed, 0u);
}

// ------------------------------------------------------------------ sound

TEST(ReferenceSound, ResamplerCreationExamples)
{
    struct Case {
        int in, out;
        int32_t decimation, step;
    };
    // The step is 16.16 fixed point: input / output / decimation * 65536, truncated. For 48000 to
    // 22050 the ratio is 2.1769, the decimation 2, and 1.08844 * 65536 gives 71331. 96000 halves
    // to the same step with decimation 4.
    const Case cases[] = {
        {44100, 22050, 2, 65536}, {48000, 22050, 2, 71331}, {32000, 22050, 1, 95108},
        {22050, 22050, 1, 65536}, {96000, 22050, 4, 71331},
        // 1 / float(1/3) is just below 3 at double precision: D = 2, and
        // float(x) = 3 gives 3 / 2 * 65536.
        {48000, 16000, 2, 98304},
    };
    for (const Case &c : cases) {
        ResamplerModel m;
        // The output rate comes before the input rate in this call, the reverse of the order in
        // Case.
        ASSERT_TRUE(CreateResampler(1, 2, c.out, c.in, &m));
        EXPECT_EQ(m.decimation, c.decimation) << c.in << " -> " << c.out;
        EXPECT_EQ(m.step, c.step) << c.in << " -> " << c.out;
        EXPECT_EQ(m.average, 65536 / c.decimation);
        EXPECT_EQ(m.position, 65536);
        // A new model still waits for a whole group of input frames, so missing starts at the
        // decimation factor and position at one full unit.
        EXPECT_EQ(m.missing, c.decimation);
    }
    ResamplerModel m;
    EXPECT_FALSE(CreateResampler(1, 3, 22050, 44100, &m));
}

// The comparison's rates give the same step whether the single-precision
// value is divided and scaled in single or in double precision, so the
// reference's choice of precision for those two operations cannot matter.
TEST(ReferenceSound, StepDoesNotDependOnTheScalingPrecision)
{
    const int pairs[][2] = {{44100, 22050}, {48000, 22050}, {32000, 22050}, {96000, 22050},
                            {48000, 16000}, {24000, 22050}, {16000, 11025}, {44100, 44100},
                            {11025, 11025}, {8000, 8000},   {22050, 22050}};
    for (const auto &pair : pairs) {
        // The ratio must be rounded to float before it is inverted. For 48000 to 16000, float(1/3)
        // is slightly above 1/3, so x falls just below 3 and floor gives 2; an exact ratio would
        // give 3.
        const float r = float(pair[1]) / float(pair[0]);
        const double x = 1.0 / double(r);
        int32_t d = int32_t(std::floor(x));
        if (d == 0)
            d = 1;
        // Only x is rounded to float; the division and scaling run in double. For 48000 to 16000
        // that is 3.0 / 2 * 65536 = 98304, the value listed in the creation examples.
        const int32_t viaDouble = int32_t(double(float(x)) / d * 65536.0);
        ResamplerModel m;
        ASSERT_TRUE(CreateResampler(1, 1, pair[1], pair[0], &m));
        EXPECT_EQ(m.step, viaDouble) << pair[0] << " -> " << pair[1];
        EXPECT_EQ(double(m.ratio), double(float(double(pair[1]) / pair[0])));
    }
}

TEST(ReferenceSound, DecimationAveragesPairsAndCarriesTheOddSample)
{
    ResamplerModel m;
    ASSERT_TRUE(CreateResampler(1, 2, 22050, 44100, &m));
    // 1837 stereo frames are an odd number, so pairing gives 918 outputs and leaves frame 1836
    // over.
    std::vector<int16_t> share(1837 * 2);
    for (size_t i = 0; i < share.size(); ++i)
        share[i] = int16_t(int(i * 37 % 2001) - 1000);
    const std::vector<int16_t> out = ConvertShare(m, share.data(), 1837);
    ASSERT_EQ(out.size(), 918u);
    for (size_t k = 0; k < out.size(); ++k) {
        // Two floors follow each other: each frame is mixed to mono with >> 1, then the pair is
        // averaged. Averaging all four samples at once could differ by one, and the negative
        // samples in the data would expose truncation toward zero.
        const int m1 = (share[4 * k] + share[4 * k + 1]) >> 1;
        const int m2 = (share[4 * k + 2] + share[4 * k + 3]) >> 1;
        ASSERT_EQ(out[k], int(std::floor((m1 + m2) / 2.0))) << k;
    }
    // The model keeps the unfinished group for the next share: one frame is still awaited, and the
    // accumulator already holds the mono value of the last frame.
    EXPECT_EQ(m.missing, 1);
    EXPECT_EQ(m.accumulator, (share[2 * 1836] + share[2 * 1836 + 1]) >> 1);
}

TEST(ReferenceSound, InterpolationStartsOnTheFirstSample)
{
    ResamplerModel m;
    ASSERT_TRUE(CreateResampler(1, 1, 22050, 32000, &m));
    std::vector<int16_t> share(1000);
    // A steadily rising ramp makes the start visible: beginning one sample late would give 1003
    // instead of 1000.
    for (size_t i = 0; i < share.size(); ++i)
        share[i] = int16_t(1000 + int(i) * 3);
    const std::vector<int16_t> out = ConvertShare(m, share.data(), 1000);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], 1000);
    // About 1000 * 22050 / 32000 outputs, each between its neighbours.
    EXPECT_NEAR(double(out.size()), 1000.0 * 22050 / 32000, 2.0);
    // The last input is kept so that the next share can interpolate across the boundary.
    EXPECT_EQ(m.previous, share.back());
}

TEST(ReferenceSound, CopyPathAndDownMix)
{
    const int16_t mono[5] = {1, -2, 3, -32768, 32767};
    ResamplerModel m;
    ASSERT_TRUE(CreateResampler(1, 1, 8000, 8000, &m));
    EXPECT_EQ(ConvertShare(m, mono, 5), (std::vector<int16_t>{1, -2, 3, -32768, 32767}));
    const int16_t stereo[6] = {1, 2, -1, -2, -32768, -32767};
    ASSERT_TRUE(CreateResampler(1, 2, 22050, 22050, &m));
    // The mix floors: (-1 - 2) >> 1 = -2, where truncation would give -1. The last pair sums to
    // -65535, which needs more than 16 bits before it is halved to -32768.
    EXPECT_EQ(ConvertShare(m, stereo, 3), (std::vector<int16_t>{1, -2, -32768}));
}

TEST(ReferenceSound, AdpcmKnownSequences)
{
    int16_t p = 0;
    uint8_t i = 0;
    // Two samples share a byte, so 10 samples give 5 bytes. p and i are updated by the call and
    // carry over into the next one.
    EXPECT_EQ(AdpcmEncode(std::vector<int16_t>(10, 0), p, i), std::vector<uint8_t>(5, 0x00));
    EXPECT_EQ(p, 0);
    EXPECT_EQ(i, 0);
    // From step 7 the first sample codes 7: p = 7 + 3 + 1 = 11, index 8. Step 16 codes 7 again: p
    // = 41, index 16. Step 34 against -41 codes sign plus 4, 0xC: p = 41 - 38 = 3, index 18. The
    // first sample takes the high half of a byte, and the odd one leaves a zero low half.
    EXPECT_EQ(AdpcmEncode({32767, 32767, 0}, p, i), (std::vector<uint8_t>{0x77, 0xC0}));
    EXPECT_EQ(p, 3);
    EXPECT_EQ(i, 18);
    // Full-scale square wave: predictor and index stay in range.
    std::vector<int16_t> square(4000);
    for (size_t k = 0; k < square.size(); ++k)
        square[k] = (k / 7) % 2 ? int16_t(-32768) : int16_t(32767);
    AdpcmEncode(square, p, i);
    // The IMA step table has 89 entries, so 88 is the last valid index. As i is unsigned, dropping
    // below 0 would wrap to a large value and fail here too.
    EXPECT_LE(i, 88);
}

// --------------------------------------------------------------- container

TEST(ReferenceContainer, SharesAndChunkFraming)
{
    for (int k = 0; k < 11; ++k)
        EXPECT_EQ(ShareFrames(22050, 12, k), 1837);
    // 22050 / 12 = 1837.5 is truncated for the first eleven shares, and the last takes what is
    // left: 22050 - 11 * 1837 = 1843. No frame of the second is lost.
    EXPECT_EQ(ShareFrames(22050, 12, 11), 1843);

    // 11025 Hz mono in three pictures: shares of 3675 frames, an odd N.
    ReferenceEncoder ref;
    ref.Init(Param(11025, 1, 22050, 96, 64, 3), 0x5A);
    std::vector<int16_t> sound(11025);
    for (size_t k = 0; k < sound.size(); ++k)
        sound[k] = int16_t(std::lround(8000 * std::sin(double(k) * 0.05)));
    // The three pictures lie one after another, each 96 * 64 * 3 bytes.
    std::vector<uint8_t> pictures(size_t(96) * 64 * 3 * 3);
    std::mt19937 random(5);
    for (uint8_t &v : pictures)
        v = uint8_t(random() & 0xFF);
    std::vector<ChunkSpan> spans;
    const std::vector<uint8_t> out = ref.EncodeSecond(sound.data(), 3, pictures.data(), &spans);
    // Each picture yields two chunks, video first and then its share of the sound, so the sound
    // chunks have the odd span indices.
    ASSERT_EQ(spans.size(), 6u);
    size_t at = 0;
    for (int picture = 0; picture < 3; ++picture) {
        ASSERT_EQ(0, std::memcmp(&out[at], "00dc", 4));
        const uint32_t videoSize = Le32(&out[at + 4]);
        EXPECT_EQ(out[at + 8], 0xFF);
        EXPECT_EQ(out[at + 9], 0xD8);
        EXPECT_EQ(out[at + 8 + videoSize - 2], 0xFF);
        EXPECT_EQ(out[at + 8 + videoSize - 1], 0xD9);
        at += 8 + videoSize;  // no pad byte, even after an odd payload
        ASSERT_EQ(0, std::memcmp(&out[at], "01wb", 4));
        const uint32_t audioSize = Le32(&out[at + 4]);
        const uint32_t n = Le32(&out[at + 8 + 4]);
        EXPECT_EQ(n, 3675u);
        // The payload is an 8-byte prefix and then the packed codes: 8 + (3675 + 1) / 2 = 1846
        // bytes. Sample 3675 has no partner, so the low half of the last byte is zero.
        EXPECT_EQ(audioSize, 8 + (n + 1) / 2);
        // The second argument of Init reappears as the fourth byte of each sound payload.
        EXPECT_EQ(out[at + 8 + 3], 0x5A);
        EXPECT_EQ(out[at + 8 + audioSize - 1] & 0x0F, 0);
        at += 8 + audioSize;
    }
    // Walking from chunk to chunk by the stored sizes must end exactly at the end of the output,
    // which shows that there is nothing between or after the chunks.
    EXPECT_EQ(at, out.size());
    EXPECT_EQ(out[spans[1].headerOffset + 8], 0);  // first chunk starts from predictor 0
    // The third payload byte holds the step index, which also starts at 0 in the first sound
    // chunk.
    EXPECT_EQ(out[spans[1].headerOffset + 10], 0);
    // Zero pictures is a valid request and returns no bytes.
    EXPECT_TRUE(ref.EncodeSecond(sound.data(), 0, pictures.data()).empty());
}

}  // namespace
