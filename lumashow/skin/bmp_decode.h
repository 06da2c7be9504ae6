// Plain BMP files decoded to 32-bit pixels: the skin's pictures are BMP files
// and this reader turns them into pixels without the platform's picture
// decoder, whose start-up and per-picture cost under Wine is large. Formats:
// the file header followed by a core (12-byte), info (40-byte) or V4/V5
// (108/124-byte) header; 1, 4 and 8 bits per pixel with a colour table, 16
// bits (5-5-5, or bit-field masks), 24 bits, 32 bits (alpha ignored, or
// bit-field masks); rows bottom-up (positive height) or top-down (negative
// height). Run-length and embedded JPEG/PNG compressions are not decoded
// here: the caller hands those files to a fuller decoder. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class BmpStatus {
    Decoded,      // the image is in the output
    NotBmp,       // no "BM" file header: some other picture format
    Unsupported,  // a well-formed BMP in a compression this reader leaves alone
    Malformed,    // a BMP whose headers or pixel data are inconsistent or cut short
};

struct BmpImage {
    int width = 0;
    int height = 0;
    // width * height pixels, top row first, each 0x00RRGGBB (in memory the
    // bytes B, G, R, 0: a top-down 32-bit DIB's layout).
    std::vector<std::uint32_t> pixels;
};

// Largest side and pixel count accepted; bigger headers count as malformed,
// so a damaged or hostile file cannot ask for gigabytes. 16 Mi pixels are
// 64 MiB decoded, more than any skin picture needs (and a 32-bit process
// holds each one three times while a skin loads: pixels, bitmap, copies).
constexpr int kBmpMaxSide = 32768;
constexpr std::uint64_t kBmpMaxPixels = 16u * 1024u * 1024u;

// Decodes the whole file held in data[0, size). On any result but Decoded
// the image is left empty.
BmpStatus DecodeBmp(const std::uint8_t* data, std::size_t size, BmpImage& image);
