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

// The same second in its two halves, for a caller that learns how many
// pictures the second has only when it ends. Picture k's video chunk depends
// on the picture alone; its sound chunk on the second's sound, its picture
// count P and the state the chunk before left. Writing, for k = 0 .. P-1,
// EncodeVideoPiece of picture k and then EncodeSoundPiece(sound, P, k) gives
// AmvEncoder's bytes.
//
// Writes one picture's "00dc" chunk at out, at most 8 +
// AMV_MAX_VIDEO_PAYLOAD(width, height) bytes; returns its size, or 0 (nothing
// written) when the configuration is unusable. It only reads the
// configuration, so several threads may call it at once between
// AmvEncoderInit and the next AmvEncoderInit.
size_t EncodeVideoPiece(const uint8_t *picture, uint8_t *out);
// Writes the "01wb" chunk of picture k of P at out, at most
// SoundPieceBound(inputSampleRate) bytes, and carries the ADPCM state on;
// returns its size, or 0 when AmvEncoder would write nothing or k is not
// below P.
size_t EncodeSoundPiece(const int16_t *sound, int32_t pictureCount, int32_t k, AmvEncState *state, uint8_t *out);
// Chunk and block headers and one code byte per two input sample frames:
// a second of a single picture has the most.
inline size_t SoundPieceBound(int32_t inputSampleRate)
{
    return 16u + (static_cast<size_t>(inputSampleRate > 0 ? inputSampleRate : 0) + 1u) / 2u;
}

}  // namespace vidpack
