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
