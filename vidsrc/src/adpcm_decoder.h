// IMA (DVI) ADPCM decoding of an AMV sound chunk: an 8-byte block header
// (predictor, step index, reserved byte, sample count N) and N 4-bit codes,
// two per byte, the earlier sample in the high four bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vidsrc {

struct SoundChunkResult {
    size_t samplesWritten = 0;
    // For a damaged chunk: what is wrong with it (nullptr when sound).
    const char* problem = nullptr;
};

// Decodes at most `capacity` samples of the chunk payload into `out`. A
// chunk that claims more samples than its data holds gives what it holds.
SoundChunkResult decodeSoundChunk(const uint8_t* payload, size_t size, int16_t* out, size_t capacity);

}  // namespace vidsrc
