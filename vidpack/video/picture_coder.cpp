// One picture: tiles in raster order, each through colour conversion,
// transform, quantisation and entropy coding, with the kernels chosen for
// this processor.
#include "video/video_coder.h"

#include "cpu/cpu_pick.h"

namespace vidpack::video {

namespace {

// Transforms and quantises the six blocks of a tile. A half-row tile has no
// lower luminance blocks: they are flat at the level of the upper-right one.
void TransformTile(const VideoKernels &kernels, const TileSamples &samples, bool halfRow,
                   TileCoefficients &tile)
{
    kernels.transformQuantisePair(samples.y, samples.y + 8, kTileSize, kLuminanceQuant, tile.block[0],
                                  tile.block[1], &tile.nonZero[0]);
    if (halfRow) {
        for (int b = 2; b < 4; ++b) {
            for (int i = 1; i < kBlockCoefficients; ++i)
                tile.block[b][i] = 0;
            tile.block[b][0] = tile.block[1][0];
            tile.nonZero[b] = tile.block[b][0] != 0 ? 1u : 0u;
        }
    } else {
        const uint8_t *lower = samples.y + 8 * kTileSize;
        kernels.transformQuantisePair(lower, lower + 8, kTileSize, kLuminanceQuant, tile.block[2],
                                      tile.block[3], &tile.nonZero[2]);
    }
    kernels.transformQuantisePair(samples.cb(0), samples.cr(0), 16, kChrominanceQuant, tile.block[4],
                                  tile.block[5], &tile.nonZero[4]);
}

void ScalarTransformQuantisePair(const uint8_t *first, const uint8_t *second, size_t stride,
                                 const QuantTable &table, int16_t firstOut[kBlockCoefficients],
                                 int16_t secondOut[kBlockCoefficients], uint64_t nonZero[2])
{
    int32_t block[kBlockCoefficients];
    ForwardDct(first, stride, block);
    Quantise(block, table, firstOut);
    ForwardDct(second, stride, block);
    Quantise(block, table, secondOut);
    nonZero[0] = NonZeroMask(firstOut);
    nonZero[1] = NonZeroMask(secondOut);
}

const VideoKernels kScalarKernels = {"scalar", BuildTileSamples, ScalarTransformQuantisePair, CodeTileScalar};

// A tile's lines are 16 separate streams through memory: ask for the lines
// of the tile two columns ahead early (a hint, it never faults).
void PrefetchTileAhead(const uint8_t *tileOrigin, size_t rowBytes, int lines)
{
    constexpr size_t kAhead = 2 * kTileSize * 3;
    for (int line = 0; line < lines; ++line)
        __builtin_prefetch(tileOrigin + static_cast<size_t>(line) * rowBytes + kAhead);
}

}  // namespace

const VideoKernels &ScalarKernels()
{
    return kScalarKernels;
}

const VideoKernels &SelectedKernels()
{
    static const VideoKernels &selected = *cpu::Fastest({Avx2Kernels(), Sse2Kernels()}, &kScalarKernels);
    return selected;
}

size_t EncodePicture(const uint8_t *picture, const PictureGeometry &geometry, uint8_t *out)
{
    return EncodePicture(picture, geometry, out, SelectedKernels());
}

size_t EncodePicture(const uint8_t *picture, const PictureGeometry &geometry, uint8_t *out,
                     const VideoKernels &kernels)
{
    const size_t rowBytes = static_cast<size_t>(geometry.width) * 3u;
    TileSamples samples;
    TileCoefficients coefficients;
    EntropyCoder coder(out, kernels.codeTile);

    coder.BeginPicture();
    for (int tileRow = 0; tileRow < geometry.tileRows; ++tileRow) {
        const bool halfRow = geometry.halfLastRow && tileRow == geometry.tileRows - 1;
        const int lines = halfRow ? kTileSize / 2 : kTileSize;
        const uint8_t *band = picture + static_cast<size_t>(tileRow) * kTileSize * rowBytes;
        for (int tileColumn = 0; tileColumn < geometry.tileColumns; ++tileColumn) {
            const uint8_t *tileOrigin = band + static_cast<size_t>(tileColumn) * kTileSize * 3u;
            if (tileColumn + 2 < geometry.tileColumns)
                PrefetchTileAhead(tileOrigin, rowBytes, lines);
            kernels.buildTileSamples(tileOrigin, rowBytes, lines, samples);
            TransformTile(kernels, samples, halfRow, coefficients);
            coder.CodeTile(coefficients);
        }
    }
    return coder.FinishPicture();
}

}  // namespace vidpack::video
