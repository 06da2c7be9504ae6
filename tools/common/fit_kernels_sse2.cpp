// SSE2 forms of the fitting kernels: eight 16-bit lanes, products summed in
// pairs by pmaddwd, so every sum is the portable one exactly.
#include <cstring>

#include "fit_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

#define TOOLS_SSE2 __attribute__((target("sse2")))

namespace amvtools {

namespace {

// Two 16-bit factors side by side in each 32-bit lane, for pmaddwd.
TOOLS_SSE2 inline __m128i pair(int low, int high) {
    return _mm_set1_epi32(int32_t(uint32_t(uint16_t(low)) | uint32_t(uint16_t(high)) << 16));
}

TOOLS_SSE2 void verticalRowSse2(const uint8_t* const* rows, const int16_t* weights, int taps, int16_t* mid, int n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(1 << (kWeightBits - kMidBits - 1));
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i acc0 = round, acc1 = round, acc2 = round, acc3 = round;
        for (int t = 0; t < taps; t += 2) {
            const bool second = t + 1 < taps;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + i));
            const __m128i b = second ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t + 1] + i)) : zero;
            const __m128i w = pair(weights[t], second ? weights[t + 1] : 0);
            const __m128i aLow = _mm_unpacklo_epi8(a, zero), aHigh = _mm_unpackhi_epi8(a, zero);
            const __m128i bLow = _mm_unpacklo_epi8(b, zero), bHigh = _mm_unpackhi_epi8(b, zero);
            acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi16(aLow, bLow), w));
            acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi16(aLow, bLow), w));
            acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi16(aHigh, bHigh), w));
            acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi16(aHigh, bHigh), w));
        }
        const int shift = kWeightBits - kMidBits;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + i),
                         _mm_packs_epi32(_mm_srai_epi32(acc0, shift), _mm_srai_epi32(acc1, shift)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + i + 8),
                         _mm_packs_epi32(_mm_srai_epi32(acc2, shift), _mm_srai_epi32(acc3, shift)));
    }
    for (; i < n; ++i) mid[i] = verticalValue(rows, weights, taps, i);
}

TOOLS_SSE2 inline int32_t load32(const int16_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

TOOLS_SSE2 void horizontalRowSse2(const int16_t* mid, const int* first, const int32_t* weightPairs, int pairs,
                                  uint8_t* out, int n) {
    const __m128i round = _mm_set1_epi32(1 << (kWeightBits + kMidBits - 1));
    int o = 0;
    for (; o + 8 <= n; o += 8) {
        __m128i acc[2] = {round, round};
        for (int half = 0; half < 2; ++half) {
            const int* f = first + o + 4 * half;
            for (int p = 0; p < pairs; ++p) {
                const __m128i values = _mm_set_epi32(load32(mid + f[3] + 2 * p), load32(mid + f[2] + 2 * p),
                                                     load32(mid + f[1] + 2 * p), load32(mid + f[0] + 2 * p));
                const __m128i weights =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(weightPairs + p * n + o + 4 * half));
                acc[half] = _mm_add_epi32(acc[half], _mm_madd_epi16(values, weights));
            }
            acc[half] = _mm_srai_epi32(acc[half], kWeightBits + kMidBits);
        }
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(acc[0], acc[1]), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o), bytes);
    }
    for (; o < n; ++o) out[o] = horizontalValue(mid, first, weightPairs, pairs, n, o);
}

// One colour channel of four pixels from pmaddwd pairs, as 32-bit sums.
TOOLS_SSE2 inline __m128i channel(__m128i pairs, __m128i factors, __m128i add) {
    return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, factors), add), kColourBits);
}

TOOLS_SSE2 void colourRowSse2(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, bool halfChroma, uint8_t* bgr,
                              int n, const ColourFactors& f) {
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(255);
    const __m128i lumaOffset = _mm_set1_epi16(f.lumaOffset), chromaOffset = _mm_set1_epi16(128);
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i blue = pair(f.luma, f.blueFromCb), red = pair(f.luma, f.redFromCr);
    const __m128i lumaRound = pair(f.luma, 1 << (kColourBits - 1)), green = pair(-f.greenFromCb, -f.greenFromCr);
    const __m128i round = _mm_set1_epi32(1 << (kColourBits - 1));
    alignas(16) uint32_t pixels[8];
    int x = 0;
    // Each pixel is stored as four bytes, the fourth overwritten by the next
    // pixel: the loop stops while a pixel is still to come.
    for (; x + 8 < n; x += 8) {
        const int c = halfChroma ? x >> 1 : x;
        __m128i u, v;
        if (halfChroma) {
            int32_t u4, v4;
            std::memcpy(&u4, cb + c, 4);
            std::memcpy(&v4, cr + c, 4);
            u = _mm_cvtsi32_si128(u4);
            v = _mm_cvtsi32_si128(v4);
            u = _mm_unpacklo_epi8(u, u);
            v = _mm_unpacklo_epi8(v, v);
        } else {
            u = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + c));
            v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + c));
        }
        const __m128i y = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma + x)), zero),
                                        lumaOffset);
        u = _mm_sub_epi16(_mm_unpacklo_epi8(u, zero), chromaOffset);
        v = _mm_sub_epi16(_mm_unpacklo_epi8(v, zero), chromaOffset);
        const __m128i b = _mm_packs_epi32(channel(_mm_unpacklo_epi16(y, u), blue, round),
                                          channel(_mm_unpackhi_epi16(y, u), blue, round));
        const __m128i r = _mm_packs_epi32(channel(_mm_unpacklo_epi16(y, v), red, round),
                                          channel(_mm_unpackhi_epi16(y, v), red, round));
        const __m128i gLow = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(y, ones), lumaRound),
                                           _mm_madd_epi16(_mm_unpacklo_epi16(u, v), green));
        const __m128i gHigh = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(y, ones), lumaRound),
                                            _mm_madd_epi16(_mm_unpackhi_epi16(u, v), green));
        const __m128i g = _mm_packs_epi32(_mm_srai_epi32(gLow, kColourBits), _mm_srai_epi32(gHigh, kColourBits));
        const __m128i b8 = _mm_min_epi16(_mm_max_epi16(b, zero), top);
        const __m128i g8 = _mm_min_epi16(_mm_max_epi16(g, zero), top);
        const __m128i r8 = _mm_min_epi16(_mm_max_epi16(r, zero), top);
        const __m128i blueGreen = _mm_or_si128(b8, _mm_slli_epi16(g8, 8));
        _mm_store_si128(reinterpret_cast<__m128i*>(pixels), _mm_unpacklo_epi16(blueGreen, r8));
        _mm_store_si128(reinterpret_cast<__m128i*>(pixels + 4), _mm_unpackhi_epi16(blueGreen, r8));
        for (int k = 0; k < 8; ++k) std::memcpy(bgr + 3 * (x + k), &pixels[k], 4);
    }
    for (; x < n; ++x) {
        const int c = halfChroma ? x >> 1 : x;
        colourPixel(luma[x], cb[c], cr[c], f, bgr + 3 * x);
    }
}

const FitKernels kSse2 = {"sse2", verticalRowSse2, horizontalRowSse2, colourRowSse2};

}  // namespace

const FitKernels* sse2FitKernels() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2") ? &kSse2 : nullptr;
}

}  // namespace amvtools

#else

namespace amvtools {
const FitKernels* sse2FitKernels() { return nullptr; }
}  // namespace amvtools

#endif
