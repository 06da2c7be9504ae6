/*
 * Turns one sound chunk into 16-bit samples. The 8-byte block header seeds a predictor and a step
 * index, then each 4-bit code updates both, so codes must be decoded in order from the first. No
 * state outlives a chunk, which lets decoding start at any chunk. Damage is reported beside
 * whatever samples could still be decoded.
 */
#include "adpcm_decoder.h"

namespace vidsrc {

namespace {

// IMA ADPCM step sizes and index adjustments (IMA Digital Audio Focus and
// Technical Working Groups, recommended practices, 1992).
const int32_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const int8_t kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

struct AdpcmState {
    int32_t predictor;
    int32_t index;

    // Bits 4, 2 and 1 add the step, its half and its quarter to a base of step / 8; bit 8 is the
    // sign. With index 0 (step 7), code 7 gives 0 + 7 + 3 + 1 = 11 and raises the index to 8.
    int16_t decode(int code) {
        int32_t step = kStepTable[index];
        int32_t delta = step >> 3;
        if (code & 4) delta += step;
        if (code & 2) delta += step >> 1;
        if (code & 1) delta += step >> 2;
        predictor += (code & 8) ? -delta : delta;
        predictor = predictor < -32768 ? -32768 : (predictor > 32767 ? 32767 : predictor);
        index += kIndexTable[code];
        // Keeps the next lookup inside the 89-entry step table.
        index = index < 0 ? 0 : (index > 88 ? 88 : index);
        return int16_t(predictor);
    }
};

}  // namespace

SoundChunkResult decodeSoundChunk(const uint8_t* payload, size_t size, int16_t* out, size_t capacity) {
    SoundChunkResult result;
    if (size < 8) {
        result.problem = "sound chunk shorter than its 8-byte header";
        return result;
    }
    AdpcmState state;
    state.predictor = int16_t(uint16_t(payload[0] | (payload[1] << 8)));
    state.index = payload[2];
    if (state.index > 88) {
        result.problem = "sound chunk step index above 88";
        state.index = 88;
    }
    uint32_t claimed = uint32_t(payload[4]) | (uint32_t(payload[5]) << 8) | (uint32_t(payload[6]) << 16) |
                       (uint32_t(payload[7]) << 24);
    // Two codes per byte after the header; the size check above keeps this from wrapping.
    size_t available = (size - 8) * 2;
    size_t count = claimed;
    if (count > available) {
        result.problem = "sound chunk claims more samples than it holds";
        count = available;
    } else if ((size - 8) != (size_t(claimed) + 1) / 2) {
        // An odd count leaves half a byte over: 3 samples need 2 bytes. A mismatch is only
        // reported, and the claimed count is still decoded.
        result.problem = "sound chunk size does not match its sample count";
    }
    if (count > capacity) count = capacity;

    const uint8_t* codes = payload + 8;
    for (size_t i = 0; i < count; ++i) {
        uint8_t byte = codes[i >> 1];
        out[i] = state.decode((i & 1) ? (byte & 0x0F) : (byte >> 4));
    }
    result.samplesWritten = count;
    return result;
}

}  // namespace vidsrc
