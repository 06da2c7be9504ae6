// Decodes one AMV picture: a headerless baseline JPEG (4:2:0, one interleaved
// scan, Annex K tables) of a size known from the file header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "colour_conversion.h"
#include "inverse_transform.h"

namespace vidsrc {

struct PictureResult {
    int tilesDecoded = 0;
    int tilesTotal = 0;
    bool complete() const { return tilesDecoded == tilesTotal; }
    // For a damaged picture: what went wrong, and about where in the payload.
    const char* problem = nullptr;
    size_t problemOffset = 0;
};

class PictureDecoder {
public:
    // width: a multiple of 16; height: a multiple of 8 (a last tile row of
    // 8 lines is a half row). Both come from the supported size list.
    // The transform and the colour conversion are the fastest forms this
    // processor runs unless they are named (tests compare the forms).
    PictureDecoder(int width, int height, InverseTransformFn transform = selectedInverseTransform(),
                   ConvertTileFn convert = selectedConvertTile());

    int width() const { return width_; }
    int height() const { return height_; }
    size_t pictureBytes() const { return size_t(width_) * size_t(height_) * 3; }
    int tileCount() const { return tileColumns_ * tileRows_; }

    // Decodes `payload` into `picture` (pictureBytes(), BGR, bottom row
    // first). Tiles are written as they are decoded, so on damaged data the
    // tiles from the damage on keep what `picture` held before.
    PictureResult decode(const uint8_t* payload, size_t size, uint8_t* picture) const;

    // Copies the tiles from `firstTile` on (in coding order) from `source`
    // to `picture`: what a picture decoded up to that tile keeps of the one
    // it was decoded over.
    void copyTilesFrom(const uint8_t* source, uint8_t* picture, int firstTile) const;

private:
    int width_;
    int height_;
    int tileColumns_;
    int tileRows_;
    InverseTransformFn transform_;
    ConvertTileFn convert_;
};

}  // namespace vidsrc
