#include "fit_kernels.h"

namespace amvtools {

namespace {

void verticalRowPortable(const uint8_t* const* rows, const int16_t* weights, int taps, int16_t* mid, int n) {
    for (int i = 0; i < n; ++i) mid[i] = verticalValue(rows, weights, taps, i);
}

void horizontalRowPortable(const int16_t* mid, const int* first, const int32_t* weightPairs, int pairs, uint8_t* out,
                           int n) {
    for (int o = 0; o < n; ++o) out[o] = horizontalValue(mid, first, weightPairs, pairs, n, o);
}

void colourRowPortable(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, bool halfChroma, uint8_t* bgr, int n,
                       const ColourFactors& f) {
    for (int x = 0; x < n; ++x) {
        const int c = halfChroma ? x >> 1 : x;
        colourPixel(luma[x], cb[c], cr[c], f, bgr + 3 * x);
    }
}

const FitKernels kPortable = {"portable", verticalRowPortable, horizontalRowPortable, colourRowPortable};

}  // namespace

const FitKernels& portableFitKernels() { return kPortable; }

const FitKernels& selectedFitKernels() {
    static const FitKernels& selected = []() -> const FitKernels& {
        if (const FitKernels* avx2 = avx2FitKernels()) return *avx2;
        if (const FitKernels* sse2 = sse2FitKernels()) return *sse2;
        return kPortable;
    }();
    return selected;
}

}  // namespace amvtools
