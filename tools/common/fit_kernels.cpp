/*
 * Runs the per-value formulas of the header over whole rows to form the portable kernel set,
 * builds the shuffle table for the horizontal pass, and picks the set that callers use. In the
 * portable colour path the terms lie in plain sample order, so chromaTermsPortable and
 * colourRowPortable must agree on the stride and on the index of each sample. horizontalPicks is
 * run once per scale, before any row that is given its table.
 */
#include "fit_kernels.h"

#include "cpu/cpu_pick.h"

#include <algorithm>

namespace amvtools {

namespace {

void verticalRowPortable(const uint8_t* const* rows, const int16_t* weights, int taps, int16_t* mid, int n) {
    for (int i = 0; i < n; ++i) mid[i] = verticalValue(rows, weights, taps, i);
}

void horizontalRowPortable(const int16_t* mid, const int* first, const int32_t* weightPairs, int pairs, uint8_t* out,
                           int n, const int8_t*) {
    for (int o = 0; o < n; ++o) out[o] = horizontalValue(mid, first, weightPairs, pairs, n, o);
}

void halveRowPortable(const uint8_t* top, const uint8_t* bottom, uint8_t* out, int n) {
    for (int o = 0; o < n; ++o) out[o] = halvedValue(top, bottom, o);
}

// Terms in the order of the chroma samples.
void chromaTermsPortable(const uint8_t* cb, const uint8_t* cr, bool halfChroma, int n, const ColourFactors& f,
                         int16_t* terms) {
    const size_t stride = colourTermStride(n);
    const int samples = halfChroma ? (n + 1) / 2 : n;
    for (int i = 0; i < samples; ++i) chromaTermsAt(cb[i], cr[i], f, terms, stride, size_t(i));
}

void colourRowPortable(const uint8_t* luma, const int16_t* terms, bool halfChroma, uint8_t* bgr, int n,
                       const ColourFactors& f) {
    const size_t stride = colourTermStride(n);
    for (int x = 0; x < n; ++x) colourFromTerms(luma[x], terms, stride, size_t(halfChroma ? x >> 1 : x), f, bgr + 3 * x);
}

const FitKernels kPortable = {"portable",         verticalRowPortable, horizontalRowPortable, halveRowPortable,
                              chromaTermsPortable, colourRowPortable};

}  // namespace

void horizontalPicks(const int* first, int pairs, int n, int8_t* picks) {
    for (int block = 0; block < n / 8; ++block) {
        int8_t* out = picks + 32 * block;
        bool within = true;
        for (int half = 0; half < 2; ++half) {
            // Offsets count from the first window of each half. With pairs = 2 the largest offset
            // allowed is 4: its first pair takes bytes 8 to 11, and stepping on by 4 for the
            // second gives 12 to 15, the end of a 16-byte load.
            const int* f = first + 8 * block + 4 * half;
            for (int r = 0; r < 4; ++r) {
                const int offset = f[r] - f[0];
                within = within && offset >= 0 && offset <= 8 - 2 * pairs;
                for (int k = 0; k < 4; ++k) out[16 * half + 4 * r + k] = int8_t(within ? 2 * offset + k : -1);
            }
        }
        // One window out of reach in either half voids the whole block, including bytes already
        // written, so a reader need only test the block's first byte.
        if (!within) std::fill(out, out + 32, int8_t(-1));
    }
}

const FitKernels& portableFitKernels() { return kPortable; }

const FitKernels& selectedFitKernels() {
    static const FitKernels& selected = *cpu::Fastest({avx2FitKernels(), sse2FitKernels()}, &kPortable);
    return selected;
}

}  // namespace amvtools
