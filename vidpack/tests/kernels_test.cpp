// Every vector form of the tile kernels gives the scalar form's results,
// bit for bit, on random and extreme input, and whole pictures of every size
// code to identical bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "video/video_coder.h"

using namespace vidpack;
using namespace vidpack::video;

namespace {

// A null result from Sse2Kernels or Avx2Kernels is dropped, so callers can dereference each entry.
// The comparison tests loop over this list; where it is empty their loop bodies never run and they
// pass.
std::vector<const VideoKernels *> VectorKernels()
{
    std::vector<const VideoKernels *> kernels;
    for (const VideoKernels *k : {Sse2Kernels(), Avx2Kernels()})
        if (k)
            kernels.push_back(k);
    return kernels;
}

TEST(Kernels, SelectionIsReported)
{
    const VideoKernels &selected = SelectedKernels();
    std::printf("selected kernels: %s; available:", selected.name);
    for (const VideoKernels *k : VectorKernels())
        std::printf(" %s", k->name);
    std::printf("\n");
#if defined(__x86_64__)
    EXPECT_NE(Sse2Kernels(), nullptr);   // baseline of every x86-64 processor
#endif
    EXPECT_NE(selected.buildTileSamples, nullptr);
}

// Blocks that stress the transform's range: flat extremes, checkerboards,
// stripes, ramps, and random content.
std::vector<std::vector<uint8_t>> TestBlocks()
{
    // The order is 4 flat blocks, 8 patterns each followed by its inverse, then 3000 random
    // blocks: 4 + 16 + 3000 = 3020. A block number in a failure maps back through it: block 5 is
    // the inverted checkerboard.
    std::vector<std::vector<uint8_t>> blocks;
    for (int level : {0, 255, 128, 1})
        blocks.emplace_back(64, uint8_t(level));
    std::vector<uint8_t> b(64);
    for (int pattern = 0; pattern < 8; ++pattern) {
        for (int i = 0; i < 64; ++i) {
            const int x = i % 8, y = i / 8;
            // In order: one-pixel checkerboard, vertical stripes, horizontal stripes, left half,
            // top half, quadrants, diagonal, and pixels where x or y is a multiple of 3. For the
            // quadrants, (x ^ y) & 4 is set when x and y lie in different halves: x = 5, y = 2
            // gives 7 & 4 = 4, so the top right quadrant is 255.
            const bool on = pattern == 0 ? (x + y) % 2 : pattern == 1 ? x % 2 : pattern == 2 ? y % 2
                          : pattern == 3 ? x < 4 : pattern == 4 ? y < 4 : pattern == 5 ? (x ^ y) & 4
                          : pattern == 6 ? x == y : (x * y) % 3 == 0;
            b[i] = on ? 255 : 0;
        }
        blocks.push_back(b);
        for (uint8_t &v : b)
            v = uint8_t(255 - v);
        blocks.push_back(b);
    }
    std::mt19937 random(11);
    for (int n = 0; n < 3000; ++n) {
        // Blocks 0, 3, 6 and so on of this part hold just 0 and 255, which gives 1000
        // full-contrast blocks; the rest take the low eight bits of each draw.
        for (uint8_t &v : b)
            v = uint8_t(n % 3 == 0 ? (random() & 1) * 255 : random());
        blocks.push_back(b);
    }
    return blocks;
}

// The scalar form codes each pair once, from the side-by-side layout, and the vector form codes it
// from both layouts. Neither the instruction set nor the stride may change the coefficients.
TEST(Kernels, TransformAndQuantiseMatchScalar)
{
    const auto blocks = TestBlocks();
    for (const VideoKernels *kernels : VectorKernels()) {
        for (const QuantTable *table : {&kLuminanceQuant, &kChrominanceQuant}) {
            // The partner index n * 7 + 3, modulo 3020, pairs block 0 with block 3 and block 3019
            // with block 3016. As 7 shares no factor with 3020, each block is a partner exactly
            // once; as the difference 6n + 3 is odd and 3020 is even, no block is paired with
            // itself.
            for (size_t n = 0; n < blocks.size(); ++n) {
                // Pairs of blocks side by side in rows of 16 (as in a tile's
                // luminance) and as separate arrays (as Cb and Cr).
                const std::vector<uint8_t> &other = blocks[(n * 7 + 3) % blocks.size()];
                uint8_t sideBySide[8 * 16];
                for (int y = 0; y < 8; ++y) {
                    std::memcpy(sideBySide + 16 * y, blocks[n].data() + 8 * y, 8);
                    std::memcpy(sideBySide + 16 * y + 8, other.data() + 8 * y, 8);
                }
                // These start uninitialised and the comparisons cover all 256 bytes of each pair,
                // so a kernel has to write each coefficient, zeros included.
                int16_t expected[2][64], actual[2][64], separate[2][64];
                uint64_t expectedMask[2], actualMask[2], separateMask[2];
                ScalarKernels().transformQuantisePair(sideBySide, sideBySide + 8, 16, *table, expected[0],
                                                      expected[1], expectedMask);
                kernels->transformQuantisePair(sideBySide, sideBySide + 8, 16, *table, actual[0], actual[1],
                                               actualMask);
                kernels->transformQuantisePair(blocks[n].data(), other.data(), 8, *table, separate[0],
                                               separate[1], separateMask);
                ASSERT_EQ(std::memcmp(expected, actual, sizeof expected), 0) << kernels->name << " block " << n;
                ASSERT_EQ(std::memcmp(expected, separate, sizeof expected), 0) << kernels->name << " block " << n;
                for (int b = 0; b < 2; ++b) {
                    // The scalar mask is first checked against one rebuilt from its coefficients,
                    // so the vector masks are compared with a mask known to describe the data.
                    ASSERT_EQ(expectedMask[b], NonZeroMask(expected[b]));
                    ASSERT_EQ(actualMask[b], expectedMask[b]) << kernels->name << " block " << n;
                    ASSERT_EQ(separateMask[b], expectedMask[b]) << kernels->name << " block " << n;
                }
            }
        }
    }
}

TEST(Kernels, TileSamplesMatchScalar)
{
    std::mt19937 random(5);
    std::vector<uint8_t> pixels(16 * 16 * 3);
    for (const VideoKernels *kernels : VectorKernels()) {
        for (int n = 0; n < 4000; ++n) {
            // Random colours, then every colour of a grid through the cube.
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = n < 2000 ? uint8_t(random()) : uint8_t(((n - 2000) * 256 + i) * 37 % 256);
            // Eight lines is what remains at the bottom of a picture whose height is not a
            // multiple of 16: 120 = 7 * 16 + 8 and 600 = 37 * 16 + 8.
            for (int lines : {16, 8}) {
                TileSamples expected, actual;
                // memcmp also looks at padding and at samples a kernel may leave unwritten for 8
                // lines, so both structures start from zero; leftover stack bytes could otherwise
                // differ between equal results.
                std::memset(&expected, 0, sizeof expected);
                std::memset(&actual, 0, sizeof actual);
                ScalarKernels().buildTileSamples(pixels.data(), 48, lines, expected);
                kernels->buildTileSamples(pixels.data(), 48, lines, actual);
                ASSERT_EQ(std::memcmp(&expected, &actual, sizeof expected), 0)
                    << kernels->name << " tile " << n << " lines " << lines;
            }
        }
    }
}

TEST(Kernels, EveryColourConvertsAsTheTablesDo)
{
    // All 2^24 colours, 64 to a tile with each 2x2 square one colour: the
    // square's Y and its (unchanged) chroma averages are the colour's
    // table-based Y, Cb and Cr.
    uint8_t pixels[16][48];
    for (const VideoKernels *kernels : VectorKernels()) {
        for (uint32_t first = 0; first < (1u << 24); first += 64) {
            for (int square = 0; square < 64; ++square) {
                const uint32_t colour = first + static_cast<uint32_t>(square);
                for (int line = 0; line < 2; ++line)
                    for (int column = 0; column < 2; ++column) {
                        uint8_t *p = &pixels[square / 8 * 2 + line][(square % 8 * 2 + column) * 3];
                        p[0] = uint8_t(colour);
                        p[1] = uint8_t(colour >> 8);
                        p[2] = uint8_t(colour >> 16);
                    }
            }
            TileSamples tile;
            kernels->buildTileSamples(&pixels[0][0], 48, 16, tile);
            for (int square = 0; square < 64; ++square) {
                const uint32_t colour = first + static_cast<uint32_t>(square);
                const YCbCr expected = ConvertPixel(uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16));
                const int row = square / 8, column = square % 8;
                // One luminance sample, the top left of the square, stands for its four equal
                // pixels; each chroma plane has one sample per square. Square 10 is read at y[2 *
                // kTileSize + 4], cb(1)[2] and cr(1)[2].
                const bool same = tile.y[2 * row * kTileSize + 2 * column] == expected.y &&
                                  tile.cb(row)[column] == expected.cb && tile.cr(row)[column] == expected.cr;
                ASSERT_TRUE(same) << kernels->name << " blue, green, red " << (colour & 255) << ", "
                                  << (colour >> 8 & 255) << ", " << (colour >> 16);
            }
        }
    }
}

TEST(Kernels, TileCodingMatchesScalar)
{
    // Random tiles from sparse to dense, values up to the largest category.
    std::mt19937 random(13);
    for (const VideoKernels *kernels : VectorKernels()) {
        std::vector<uint8_t> expected(64 * kMaxTileBytes + 64), actual(expected.size());
        // Both coders take the same tiles in step, each with its own buffer; the streams are
        // compared once, after both pictures are finished.
        EntropyCoder reference(expected.data()), tested(actual.data(), kernels->codeTile);
        reference.BeginPicture();
        tested.BeginPicture();
        for (int n = 0; n < 64; ++n) {
            TileCoefficients tile;
            for (auto &block : tile.block)
                for (int16_t &v : block) {
                    // Each fourth tile draws from -1023 to 1023, values of up to ten bits; the
                    // others draw from -20 to 19.
                    const int magnitude = int(random() % (n % 4 == 3 ? 2047 : 40)) - (n % 4 == 3 ? 1023 : 20);
                    // A drawn value is kept with probability (n % 8) / 8: tile 0 is all zero, and
                    // tile 7 keeps about seven in eight.
                    v = int16_t(random() % 8 < unsigned(n % 8) ? magnitude : 0);
                }
            // The masks describe which coefficients are nonzero, so they are built after the
            // blocks are filled.
            for (int b = 0; b < 6; ++b)
                tile.nonZero[b] = NonZeroMask(tile.block[b]);
            reference.CodeTile(tile);
            tested.CodeTile(tile);
        }
        const size_t expectedBytes = reference.FinishPicture();
        ASSERT_EQ(tested.FinishPicture(), expectedBytes) << kernels->name;
        EXPECT_EQ(std::memcmp(expected.data(), actual.data(), expectedBytes), 0) << kernels->name;
    }
}

TEST(Kernels, WholePicturesOfEverySizeCodeIdentically)
{
    const int sizes[10][2] = {{96, 64},   {128, 96},  {160, 120}, {176, 144}, {320, 240},
                              {352, 288}, {640, 480}, {800, 600}, {1024, 768}, {1280, 960}};
    std::mt19937 random(9);
    for (const auto &size : sizes) {
        const int w = size[0], h = size[1];
        const PictureGeometry *g = FindPictureGeometry(w, h);
        ASSERT_NE(g, nullptr);
        std::vector<uint8_t> picture(PictureBytes(*g));
        // Three kinds of content: ramps with noise on every third line
        // (dense and sparse blocks side by side), pure noise (the densest
        // output, many stuffed bytes), and blocks of saturated colours (the
        // extremes of every stage's range).
        for (int kind = 0; kind < 3; ++kind) {
            for (size_t i = 0; i < picture.size(); ++i) {
                const size_t x = i / 3 % size_t(w), y = i / 3 / size_t(w);
                // Kind 2 picks 0 or 255 per byte in cells of 8 by 8 pixels: the first cell gives
                // sums 0, 1, 2 and so bytes 0, 0, 255, pure red; the cell to its right gives 7, 8,
                // 9, which leave 2, 3, 4 and so white.
                picture[i] = kind == 0 ? uint8_t(x + (random() % 64) * (y % 3 == 0))
                           : kind == 1 ? uint8_t(random())
                                       : uint8_t(((x / 8 * 7 + y / 8 * 13 + i % 3) % 5) < 2 ? 0 : 255);
            }
            // The scalar result is made once per picture and reused for each vector set; both
            // buffers have the worst-case size.
            std::vector<uint8_t> expected(AMV_MAX_VIDEO_PAYLOAD(w, h));
            const size_t expectedBytes = EncodePicture(picture.data(), *g, expected.data(), ScalarKernels());
            for (const VideoKernels *kernels : VectorKernels()) {
                std::vector<uint8_t> actual(expected.size());
                const size_t bytes = EncodePicture(picture.data(), *g, actual.data(), *kernels);
                ASSERT_EQ(bytes, expectedBytes) << kernels->name << " " << w << "x" << h << " kind " << kind;
                EXPECT_EQ(std::memcmp(expected.data(), actual.data(), bytes), 0)
                    << kernels->name << " " << w << "x" << h << " kind " << kind;
            }
        }
    }
}

}  // namespace
