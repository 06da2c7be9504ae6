// Contracts between the exported functions, the container writer and the
// picture and sound coders. Nothing here is visible to callers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vidpack.h"

namespace vidpack {

// One of the ten supported picture sizes. Tile rows and columns come from the
// table, not from arithmetic on the width; heights 120 and 600 end with a
// half tile row that covers only the last 8 picture lines.
struct PictureGeometry {
    int width;
    int height;
    int tileRows;
    int tileColumns;
    bool halfLastRow;
};

// Returns the supported geometry for width x height, or null.
const PictureGeometry *FindPictureGeometry(int width, int height);

// Bytes of one caller picture: blue, green, red per pixel, rows top first.
inline size_t PictureBytes(const PictureGeometry &geometry)
{
    return static_cast<size_t>(geometry.width) * static_cast<size_t>(geometry.height) * 3u;
}

// Container layout (amv_container.cpp).
constexpr size_t kChunkHeaderBytes = 8;

struct AmvHeaderFields {
    int32_t width;
    int32_t height;
    int32_t framesPerSecond;
    int32_t movieLength;
    int32_t sampleRate;      // encoded rate: min(input rate, requested rate)
    int32_t bitsPerSample;   // low 16 bits are written
};

// Writes the 316-byte file header.
void WriteAmvHeader(const AmvHeaderFields &fields, uint8_t *out);

// Writes an 8-byte chunk header: four-character id and the payload size.
void WriteChunkHeader(uint8_t *out, const char id[4], uint32_t payloadBytes);

inline void StoreLe16(uint8_t *out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

inline void StoreLe32(uint8_t *out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace vidpack
