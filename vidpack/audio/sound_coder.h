// One picture's share of sound -> the payload of a "01wb" chunk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vidpack.h"

namespace vidpack::audio {

constexpr size_t kSoundBlockHeaderBytes = 8;

// Writes the block header (predictor, step index and reserved byte as they
// are before coding, then the sample count N) and ceil(N / 2) code bytes;
// updates the state's predictor and step index. Returns the payload size.
// At most kSoundBlockHeaderBytes + (frameCount + 1) / 2 bytes are written.
size_t EncodeSoundShare(AudioResampler &resampler, const int16_t *frames, size_t frameCount,
                        AmvEncState &state, uint8_t *payload);

}  // namespace vidpack::audio
