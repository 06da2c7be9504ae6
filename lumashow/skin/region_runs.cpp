/*
 * Turns a stored block of bitmap pixels into rectangles one pixel high that cover whatever differs
 * from a key value. OpaqueRuns walks the image from top to bottom, steps through the stored rows
 * by the length DibRowBytes gives and compares what PixelValue reads with the key. The key has to
 * be in the layout of the bitmap's depth, which is what TransparentKeyForDepth produces.
 */
#include "skin/region_runs.h"

namespace {

// Reads pixel x of a row in the row's own depth, as the value the key is
// compared with.
std::uint32_t PixelValue(const std::uint8_t* row, int x, int bitsPerPixel, const std::uint32_t* colourTable)
{
    switch (bitsPerPixel) {
    case 8:
        return colourTable[row[x]];
    case 16:
        return static_cast<std::uint32_t>(row[2 * x]) | static_cast<std::uint32_t>(row[2 * x + 1]) << 8;
    case 24: {
        const std::uint8_t* p = row + 3 * x;  // B, G, R
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16;
    }
    default: {
        const std::uint8_t* p = row + 4 * x;  // B, G, R, X: the whole value counts
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }
    }
}

}  // namespace

std::uint32_t TransparentKeyForDepth(std::uint32_t colour, int bitsPerPixel)
{
    const std::uint32_t red = colour & 0xFF;
    const std::uint32_t green = (colour >> 8) & 0xFF;
    const std::uint32_t blue = (colour >> 16) & 0xFF;
    // Colour 0x00FF00FF has red 255, green 0 and blue 255, so it becomes 31 << 11 | 31 = 0xF81F at
    // 16 bits.
    if (bitsPerPixel == 16)
        return (red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3);
    return red << 16 | green << 8 | blue;
}

std::size_t DibRowBytes(int width, int bitsPerPixel)
{
    if (width <= 0 || bitsPerPixel <= 0)
        return 0;
    // Three pixels of 24 bits are 72 bits: (72 + 31) / 32 gives 3 words, so 12 bytes.
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel) + 31) / 32 * 4;
}

std::vector<PixelRun> OpaqueRuns(const std::uint8_t* bits, int width, int height, int bitsPerPixel,
                                 const std::uint32_t* colourTable, std::uint32_t key)
{
    std::vector<PixelRun> runs;
    const bool knownDepth = bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
    if (bits == nullptr || width <= 0 || height <= 0 || !knownDepth)
        return runs;
    // An 8-bit pixel is only an index, so without a table there is no colour to compare.
    if (bitsPerPixel == 8 && colourTable == nullptr)
        return runs;
    const std::size_t stride = DibRowBytes(width, bitsPerPixel);
    runs.reserve(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Stored bottom-up: image row y is stored row height - 1 - y.
        const std::uint8_t* row = bits + stride * static_cast<std::size_t>(height - 1 - y);
        int runStart = -1;
        for (int x = 0; x < width; ++x) {
            const bool opaque = PixelValue(row, x, bitsPerPixel, colourTable) != key;
            if (opaque && runStart < 0) {
                runStart = x;
            } else if (!opaque && runStart >= 0) {
                // x is the first transparent column: opaque columns 2 to 4 close at x = 5 with
                // left 2 and right 5.
                runs.push_back(PixelRun{runStart, y, x, y + 1});
                runStart = -1;
            }
        }
        // A run that touches the right edge meets no transparent pixel to close it, so it ends at
        // width.
        if (runStart >= 0)
            runs.push_back(PixelRun{runStart, y, width, y + 1});
    }
    return runs;
}
