#include "frame_timing.h"

namespace amvtools {

uint64_t mulDivFloor(uint64_t a, uint64_t b, uint64_t c, uint64_t* remainder) {
    // The product in four 32-bit partial products.
    const uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32, bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
    const uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh, highLow = aHigh * bLow, highHigh = aHigh * bHigh;
    const uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFu) + (highLow & 0xFFFFFFFFu);
    const uint64_t low = (lowLow & 0xFFFFFFFFu) | (middle << 32);
    const uint64_t high = highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
    // Long division one bit at a time; the remainder stays below 2c < 2^63.
    uint64_t quotient = 0, rest = 0;
    for (int bit = 127; bit >= 0; --bit) {
        rest = rest << 1 | ((bit >= 64 ? high >> (bit - 64) : low >> bit) & 1u);
        quotient <<= 1;
        if (rest >= c) {
            rest -= c;
            quotient |= 1u;
        }
    }
    if (remainder) *remainder = rest;
    return quotient;
}

}  // namespace amvtools
