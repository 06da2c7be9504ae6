// One picture: tiles in raster order, each through colour conversion,
// transform, quantisation and entropy coding.
#include "video_coder.h"

namespace vidpack::video {

namespace {

// Transforms and quantises the six blocks of a tile. A half-row tile has no
// lower luminance blocks: they are flat at the level of the upper-right one.
void TransformTile(const TileSamples &samples, bool halfRow, TileCoefficients &tile)
{
    int32_t block[kBlockCoefficients];
    const int lumaBlocks = halfRow ? 2 : 4;
    for (int b = 0; b < lumaBlocks; ++b) {
        const uint8_t *origin = samples.y + (b / 2) * 8 * kTileSize + (b % 2) * 8;
        ForwardDct(origin, kTileSize, block);
        Quantise(block, kLuminanceQuant, tile.block[b]);
    }
    if (halfRow) {
        for (int b = 2; b < 4; ++b) {
            for (int i = 1; i < kBlockCoefficients; ++i)
                tile.block[b][i] = 0;
            tile.block[b][0] = tile.block[1][0];
        }
    }
    ForwardDct(samples.cb, 8, block);
    Quantise(block, kChrominanceQuant, tile.block[4]);
    ForwardDct(samples.cr, 8, block);
    Quantise(block, kChrominanceQuant, tile.block[5]);
}

}  // namespace

size_t EncodePicture(const uint8_t *picture, const PictureGeometry &geometry, uint8_t *out)
{
    const size_t rowBytes = static_cast<size_t>(geometry.width) * 3u;
    TileSamples samples;
    TileCoefficients coefficients;
    EntropyCoder coder(out);

    coder.BeginPicture();
    for (int tileRow = 0; tileRow < geometry.tileRows; ++tileRow) {
        const bool halfRow = geometry.halfLastRow && tileRow == geometry.tileRows - 1;
        const int lines = halfRow ? kTileSize / 2 : kTileSize;
        const uint8_t *band = picture + static_cast<size_t>(tileRow) * kTileSize * rowBytes;
        for (int tileColumn = 0; tileColumn < geometry.tileColumns; ++tileColumn) {
            BuildTileSamples(band + static_cast<size_t>(tileColumn) * kTileSize * 3u, rowBytes, lines,
                             samples);
            TransformTile(samples, halfRow, coefficients);
            coder.CodeTile(coefficients);
        }
    }
    return coder.FinishPicture();
}

}  // namespace vidpack::video
