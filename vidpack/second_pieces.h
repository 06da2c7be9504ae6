// One second encoded a picture at a time, for the project's own tools: the
// very bytes AmvEncoder writes, handed over as soon as each picture's "00dc"
// and "01wb" chunks are written, so that the output area holds one picture's
// chunks instead of a whole second's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "vidpack.h"

namespace vidpack {

// Receives one picture's two chunks; false stops the second there.
using PieceSink = std::function<bool(const uint8_t *bytes, size_t count)>;

// Encodes as AmvEncoder(input, out, state) does, but writes each picture's
// chunks at `piece` and hands them to `sink` before the next picture is
// written over them. `piece` holds AmvMaxEncoderOutput(width, height, 1,
// inputSampleRate) bytes: one picture with the sound of a whole second, more
// than any picture of any second can take. Returns the bytes handed over (what
// AmvEncoder would return), or -1 when the sink stopped; AmvEncoder's 0 cases
// give 0 and hand nothing over.
int64_t EncodeSecondInPieces(const AmvEncInput *input, AmvEncState *state, uint8_t *piece, const PieceSink &sink);

}  // namespace vidpack
