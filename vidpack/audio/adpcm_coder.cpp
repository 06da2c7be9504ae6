/*
 * Turns 16-bit samples into IMA ADPCM nibbles, one per call, each coding the difference from a
 * running prediction; prediction and step index carry over between calls, so samples must come in
 * playing order.
 */
#include "adpcm_coder.h"

namespace vidpack::audio {

// As published by the Interactive Multimedia Association for IMA ADPCM.
const int16_t kAdpcmStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};
// Bit 3 is the sign and has no effect on the step, so both halves match.
const int8_t kAdpcmIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

uint8_t AdpcmCoder::CodeNibble(int16_t sample)
{
    const int32_t step = kAdpcmStepTable[stepIndex_];
    // Can reach 65535 in size, hence 32 bits.
    int32_t d = sample - predictor_;
    uint8_t sign = 0;
    if (d < 0) {
        sign = 8;
        d = -d;
    }
    uint8_t code = 0;
    // Sums what a decoder rebuilds from the code bits, with the same truncating shifts: step 7 and
    // d 10 give code 6 and delta 0 + 7 + 3 = 10.
    int32_t delta = step >> 3;
    if (d >= step) {
        code = 4;
        d -= step;
        delta += step;
    }
    if (d >= step >> 1) {
        code |= 2;
        d -= step >> 1;
        delta += step >> 1;
    }
    if (d >= step >> 2) {
        code |= 1;
        delta += step >> 2;
    }
    // Moving by delta, not the true difference, keeps the prediction equal to the decoder's.
    predictor_ = sign ? predictor_ - delta : predictor_ + delta;
    if (predictor_ > 32767)
        predictor_ = 32767;
    else if (predictor_ < -32768)
        predictor_ = -32768;

    const uint8_t nibble = code | sign;
    stepIndex_ += kAdpcmIndexTable[nibble];
    // Keeps the next call's lookup inside the 89 steps.
    if (stepIndex_ < 0)
        stepIndex_ = 0;
    else if (stepIndex_ > 88)
        stepIndex_ = 88;
    return nibble;
}

}  // namespace vidpack::audio
