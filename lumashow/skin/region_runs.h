// Row runs of a bitmap's opaque pixels: the pure half of building a window
// outline from a picture with a transparent colour. Works on the pixel block
// that GetDIBits returns (rows bottom-up, each padded to 4 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PixelRun {
    int left;    // first opaque column
    int top;     // row, counted from the top of the image
    int right;   // one past the last opaque column
    int bottom;  // top + 1
};

// The transparent colour 0x00BBGGRR in the pixel format of the given depth:
// 16 bits 5-6-5 (red's top 5 bits in 11-15, green's top 6 in 5-10, blue's top
// 5 in 0-4); 8, 24 and 32 bits 0x00RRGGBB, the value an RGBQUAD or a
// little-endian B,G,R(,X) pixel reads as.
std::uint32_t TransparentKeyForDepth(std::uint32_t colour, int bitsPerPixel);

// Bytes per stored row: width * bits rounded up to whole 32-bit words.
std::size_t DibRowBytes(int width, int bitsPerPixel);

// Every run of consecutive pixels that do not match key, scanned from the
// image's top row to its bottom row. bits holds height rows bottom-up;
// colourTable (256 entries, 0x00RRGGBB) is needed for 8 bits per pixel only.
// Depths other than 8, 16, 24 and 32 give no runs.
std::vector<PixelRun> OpaqueRuns(const std::uint8_t* bits, int width, int height, int bitsPerPixel,
                                 const std::uint32_t* colourTable, std::uint32_t key);
