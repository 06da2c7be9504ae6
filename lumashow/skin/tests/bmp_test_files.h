// BMP files of every layout the skin loader reads, built in memory for the
// tests of the BMP reader and of the picture loader. Portable.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// What a test file holds: the header form and the pixel encoding.
struct BmpRecipe {
    BmpRecipe(int headerBytes_ = 40, int bitsPerPixel_ = 24, std::uint32_t compression_ = 0, bool topDown_ = false,
              std::vector<std::uint32_t> masks_ = {}, std::vector<std::uint32_t> palette_ = {}, int coloursUsed_ = 0)
        : headerBytes(headerBytes_), bitsPerPixel(bitsPerPixel_), compression(compression_), topDown(topDown_),
          masks(std::move(masks_)), palette(std::move(palette_)), coloursUsed(coloursUsed_)
    {
    }
    int headerBytes;                     // 12 (core), 40, 108 (V4) or 124 (V5)
    int bitsPerPixel;
    std::uint32_t compression;           // 3: bit fields
    bool topDown;
    std::vector<std::uint32_t> masks;    // red, green, blue bit fields
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB, for 1, 4 and 8 bits
    int coloursUsed;                     // the header's colour count (0: the full table)
};

// A BMP file of width x height whose pixel (x, y) (y from the top) is given
// by `stored`: a palette index for 1/4/8 bits, the raw 16- or 32-bit value,
// or 0x00RRGGBB for 24 bits.
std::vector<std::uint8_t> MakeBmp(const BmpRecipe& recipe, int width, int height,
                                  const std::function<std::uint32_t(int, int)>& stored);

// A distinct colour per pixel (0x00RRGGBB), so that flips, offsets and
// swapped channels show.
std::uint32_t BmpPattern(int x, int y);

// Sixteen distinct colours (0x00RRGGBB) for the palette cases.
std::vector<std::uint32_t> SixteenColours();

// One layout of the reader's table of formats: the file's form, what it
// stores at (x, y) and the colour (0x00RRGGBB) a reader must give there.
struct BmpFormatCase {
    const char* name;
    BmpRecipe recipe;
    std::function<std::uint32_t(int, int)> stored;
    std::function<std::uint32_t(int, int)> expected;
};

// Every layout the reader decodes: 24 bits bottom-up and top-down, 32 bits
// plain and with bit fields, 8-bit palettes full and short, 4 and 1 bits,
// 16 bits 5-5-5 and 5-6-5, core headers, V4 and V5 headers.
std::vector<BmpFormatCase> BmpFormatCases();
