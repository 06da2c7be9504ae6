// YCbCr (JFIF, ITU-R BT.601 full range) to 24-bit BGR for one decoded tile,
// with 2 x 2 chroma replication, written into a bottom-up picture.
#pragma once

#include <cstdint>

namespace vidsrc {

struct TileSamples {
    uint8_t y[16 * 16];  // 16 rows of 16
    uint8_t cb[8 * 8];
    uint8_t cr[8 * 8];
};

// Writes `rows` (16, or 8 for a half tile row) picture lines of the tile whose
// top-left pixel is (x, y) into `picture`, which has `height` rows of
// `stride` bytes stored bottom row first. Writes nothing outside the tile.
using ConvertTileFn = void (*)(const TileSamples& tile, int rows, uint8_t* picture, int stride, int height, int x,
                               int y);

// The portable form (tables); the vector forms add the same table terms
// with saturation, so every form gives the same bytes.
void convertTileScalar(const TileSamples& tile, int rows, uint8_t* picture, int stride, int height, int x, int y);
// Null where the processor (or the build's target) lacks the instructions.
ConvertTileFn convertTileSse2();
ConvertTileFn convertTileAvx2();
// The fastest form this processor runs, chosen once.
ConvertTileFn selectedConvertTile();
inline void convertTile(const TileSamples& tile, int rows, uint8_t* picture, int stride, int height, int x, int y) {
    selectedConvertTile()(tile, rows, picture, stride, height, x, y);
}

}  // namespace vidsrc
