// The inner loops of picture fitting, in fixed point: the passes of the
// scaler and the BT.601 colour conversion of one row. Each set gives
// exactly the same bytes; the fastest one the processor supports is chosen at
// run time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace amvtools {

// Vertical pass weights are Q14 (they sum to 16384); its output is Q6.
constexpr int kWeightBits = 14;
constexpr int kMidBits = 6;
// Values of a vertical pass row that the horizontal pass may read beyond the
// start of any window.
constexpr int kMidReadAhead = 8;

// BT.601 YCbCr to RGB factors in Q13 (limited range: luma 16..235, chroma
// 16..240; full range: 0..255).
constexpr int kColourBits = 13;
struct ColourFactors {
    int16_t lumaOffset;
    int16_t luma;
    int16_t blueFromCb;
    int16_t greenFromCb;
    int16_t greenFromCr;
    int16_t redFromCr;
};
constexpr ColourFactors kLimitedRange = {16, 9539, 16525, 3209, 6660, 13075};
constexpr ColourFactors kFullRange = {0, 8192, 14516, 2819, 5850, 11485};

// Colour conversion runs in two steps: the chroma of a row is turned into
// terms once (for 4:2:0 once per two rows), then each row of luma is combined
// with them in 16-bit lanes. A channel is floor((luma * f + chroma * f' +
// 4096) / 8192): luma gives the quotient and remainder of its product, the
// chroma terms those of theirs (plus the rounding), and the two remainders
// add up to the carry. The order of the terms is each kernel set's own.
constexpr int kTermArrays = 6;  // quotient and remainder of blue, green, red
// Values of each term array for rows of n pixels (room for the widest block).
inline size_t colourTermStride(int n) { return (size_t(n) + 63) & ~size_t(31); }

struct FitKernels {
    const char* name;
    // mid[i] = (sum over t of weights[t] * rows[t][i] + 128) >> 8 for i < n.
    void (*verticalRow)(const uint8_t* const* rows, const int16_t* weights, int taps, int16_t* mid, int n);
    // out[o] = (sum over pairs p of the two weights in weightPairs[p * n + o]
    // times mid[first[o] + 2p] and mid[first[o] + 2p + 1], + 2^19) >> 20,
    // at most 255, for o < n. Weight pairs hold the first weight in their low
    // 16 bits. Reads up to kMidReadAhead values past mid[first[o]] (without
    // using those past the window), so mid must hold them. `picks` is what
    // horizontalPicks made of `first`.
    void (*horizontalRow)(const int16_t* mid, const int* first, const int32_t* weightPairs, int pairs, uint8_t* out,
                          int n, const int8_t* picks);
    // Halving both ways, which is what the two passes give for an exact 2 : 1
    // (weights of a half each): out[o] = (top[2o] + top[2o + 1] + bottom[2o] +
    // bottom[2o + 1] + 2) >> 2 for o < n.
    void (*halveRow)(const uint8_t* top, const uint8_t* bottom, uint8_t* out, int n);
    // The terms of a row of n pixels from its chroma (with halfChroma each
    // sample serves two neighbouring pixels), into kTermArrays arrays of
    // colourTermStride(n) values each.
    void (*chromaTerms)(const uint8_t* cb, const uint8_t* cr, bool halfChroma, int n, const ColourFactors& factors,
                        int16_t* terms);
    // n pixels of 24-bit BGR from a row of luma and the terms of its chroma
    // (made by this set's chromaTerms with the same halfChroma and n).
    void (*colourRow)(const uint8_t* luma, const int16_t* terms, bool halfChroma, uint8_t* bgr, int n,
                      const ColourFactors& factors);
};

// Where the windows of the horizontal pass lie, worked out once per scale
// rather than per row: per block of eight outputs, for each half of four the
// bytes of each output's first pair among the eight values from the half's
// first window on (2 (first[o] - first[half]) + 0 .. 3); all -1 when a window
// reaches past those eight values. Fills horizontalPicksSize(n) bytes.
inline size_t horizontalPicksSize(int n) { return size_t(n / 8) * 32; }
void horizontalPicks(const int* first, int pairs, int n, int8_t* picks);

const FitKernels& portableFitKernels();
// Null when the processor (or the build) lacks the instructions.
const FitKernels* sse2FitKernels();
const FitKernels* avx2FitKernels();
// AVX2 where present, else SSE2, else portable.
const FitKernels& selectedFitKernels();

// One pixel, straight from the definition: what colourRow gives.
inline void colourPixel(int y, int cb, int cr, const ColourFactors& f, uint8_t* bgr) {
    const int luma = (y - f.lumaOffset) * f.luma + (1 << (kColourBits - 1));
    cb -= 128;
    cr -= 128;
    const int b = (luma + cb * f.blueFromCb) >> kColourBits;
    const int g = (luma - cb * f.greenFromCb - cr * f.greenFromCr) >> kColourBits;
    const int r = (luma + cr * f.redFromCr) >> kColourBits;
    bgr[0] = uint8_t(b < 0 ? 0 : (b > 255 ? 255 : b));
    bgr[1] = uint8_t(g < 0 ? 0 : (g > 255 ? 255 : g));
    bgr[2] = uint8_t(r < 0 ? 0 : (r > 255 ? 255 : r));
}

// The terms of one chroma sample, in the portable order: term array k holds
// the sample's values at `at`.
inline void chromaTermsAt(int cb, int cr, const ColourFactors& f, int16_t* terms, size_t stride, size_t at) {
    cb -= 128;
    cr -= 128;
    const int sums[3] = {cb * f.blueFromCb, -cb * f.greenFromCb - cr * f.greenFromCr, cr * f.redFromCr};
    for (int c = 0; c < 3; ++c) {
        terms[size_t(2 * c) * stride + at] = int16_t(sums[c] >> kColourBits);
        terms[size_t(2 * c + 1) * stride + at] = int16_t((sums[c] & ((1 << kColourBits) - 1)) + (1 << (kColourBits - 1)));
    }
}

// One pixel from its luma and its chroma's terms: the same value as colourPixel.
inline void colourFromTerms(int y, const int16_t* terms, size_t stride, size_t at, const ColourFactors& f,
                            uint8_t* bgr) {
    const int product = (y - f.lumaOffset) * f.luma;
    const int quotient = product >> kColourBits, rest = product & ((1 << kColourBits) - 1);
    for (int c = 0; c < 3; ++c) {
        const int v = quotient + terms[size_t(2 * c) * stride + at] +
                      ((rest + terms[size_t(2 * c + 1) * stride + at]) >> kColourBits);
        bgr[c] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

// One value of horizontalRow.
inline uint8_t horizontalValue(const int16_t* mid, const int* first, const int32_t* weightPairs, int pairs, int n, int o) {
    int acc = 1 << (kWeightBits + kMidBits - 1);
    for (int p = 0; p < pairs; ++p) {
        const int32_t w = weightPairs[p * n + o];
        const int16_t* m = mid + first[o] + 2 * p;
        acc += int16_t(w & 0xFFFF) * m[0] + int16_t(uint32_t(w) >> 16) * m[1];
    }
    acc >>= kWeightBits + kMidBits;
    return uint8_t(acc > 255 ? 255 : acc);
}

// One value of halveRow.
inline uint8_t halvedValue(const uint8_t* top, const uint8_t* bottom, int o) {
    return uint8_t((top[2 * o] + top[2 * o + 1] + bottom[2 * o] + bottom[2 * o + 1] + 2) >> 2);
}

// One value of verticalRow.
inline int16_t verticalValue(const uint8_t* const* rows, const int16_t* weights, int taps, int i) {
    int acc = 0;
    for (int t = 0; t < taps; ++t) acc += weights[t] * rows[t][i];
    return int16_t((acc + (1 << (kWeightBits - kMidBits - 1))) >> (kWeightBits - kMidBits));
}

}  // namespace amvtools
