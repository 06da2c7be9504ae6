// The size a picture's own data gives it. An AMV picture has no frame
// header: its size is only the number of 16 x 16 tiles its entropy-coded data
// holds, so that count is what can be checked against the file header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace amvtools {

// Whole tiles (four luminance blocks and two chroma blocks each) in the
// entropy-coded data of one picture payload (after its FF D8, up to its
// FF D9), counted up to `limit`; a tile that the data cuts short or that
// holds no valid code is not counted and ends the count.
long countPictureTiles(const uint8_t* payload, size_t size, long limit);

// Tiles of a picture of the given size (the last tile row may be half high).
inline long tilesOfPicture(int width, int height) { return long(width / 16) * long((height + 15) / 16); }

}  // namespace amvtools
