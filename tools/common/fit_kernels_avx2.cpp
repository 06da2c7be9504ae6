// AVX2 forms of the fitting kernels: sixteen 16-bit lanes. The 256-bit
// unpack and pack instructions work within each 128-bit half; unpacking low
// and high and then packing the two results together restores pixel order.
#include <cstring>

#include "fit_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define TOOLS_AVX2 __attribute__((target("avx2")))

namespace amvtools {

namespace {

TOOLS_AVX2 inline __m256i pair(int low, int high) {
    return _mm256_set1_epi32(int32_t(uint32_t(uint16_t(low)) | uint32_t(uint16_t(high)) << 16));
}

TOOLS_AVX2 inline __m256i widen(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

TOOLS_AVX2 void verticalRowAvx2(const uint8_t* const* rows, const int16_t* weights, int taps, int16_t* mid, int n) {
    const __m256i round = _mm256_set1_epi32(1 << (kWeightBits - kMidBits - 1));
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i accLow = round, accHigh = round;
        for (int t = 0; t < taps; t += 2) {
            const bool second = t + 1 < taps;
            const __m256i a = widen(rows[t] + i);
            const __m256i b = second ? widen(rows[t + 1] + i) : zero;
            const __m256i w = pair(weights[t], second ? weights[t + 1] : 0);
            accLow = _mm256_add_epi32(accLow, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));
            accHigh = _mm256_add_epi32(accHigh, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));
        }
        const int shift = kWeightBits - kMidBits;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(mid + i),
                            _mm256_packs_epi32(_mm256_srai_epi32(accLow, shift), _mm256_srai_epi32(accHigh, shift)));
    }
    for (; i < n; ++i) mid[i] = verticalValue(rows, weights, taps, i);
}

TOOLS_AVX2 void horizontalRowAvx2(const int16_t* mid, const int* first, const int32_t* weightPairs, int pairs,
                                  uint8_t* out, int n) {
    const __m256i round = _mm256_set1_epi32(1 << (kWeightBits + kMidBits - 1));
    const __m256i evens = _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14);
    int o = 0;
    for (; o + 8 <= n; o += 8) {
        // Each gathered lane holds mid[first + 2p] and the value after it.
        const __m256i firsts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + o));
        __m256i acc = round;
        // Halving two taps wide (the common 2 : 1): the pairs lie side by
        // side, one load instead of a gather.
        const __m256i halving = _mm256_add_epi32(evens, _mm256_set1_epi32(2 * o));
        if (pairs == 1 && _mm256_movemask_epi8(_mm256_cmpeq_epi32(firsts, halving)) == -1) {
            const __m256i values = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mid + 2 * o));
            const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weightPairs + o));
            acc = _mm256_srai_epi32(_mm256_add_epi32(acc, _mm256_madd_epi16(values, weights)), kWeightBits + kMidBits);
            const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o), _mm_packus_epi16(words, words));
            continue;
        }
        // Windows of four neighbouring outputs that lie within eight values
        // (every scale from 2 : 1 up, when a window is two wide): one load
        // per four outputs and a byte shuffle instead of a gather.
        const __m256i bases = _mm256_permutevar8x32_epi32(firsts, _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4));
        const __m256i offsets = _mm256_sub_epi32(firsts, bases);
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(offsets, _mm256_set1_epi32(8 - 2 * pairs))) == 0) {
            // Bytes 2r .. 2r + 3 of the loaded values for an output r values on.
            const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4,
                                                    4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
            const __m256i within = _mm256_setr_epi8(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2,
                                                    3, 0, 1, 2, 3, 0, 1, 2, 3);
            __m256i picks = _mm256_add_epi8(_mm256_shuffle_epi8(_mm256_slli_epi32(offsets, 1), spread), within);
            const __m256i values = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mid + first[o]))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(mid + first[o + 4])), 1);
            for (int p = 0; p < pairs; ++p) {
                const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weightPairs + p * n + o));
                acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_shuffle_epi8(values, picks), weights));
                picks = _mm256_add_epi8(picks, _mm256_set1_epi8(4));
            }
            acc = _mm256_srai_epi32(acc, kWeightBits + kMidBits);
            const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o), _mm_packus_epi16(words, words));
            continue;
        }
        for (int p = 0; p < pairs; ++p) {
            const __m256i index = _mm256_add_epi32(firsts, _mm256_set1_epi32(2 * p));
            const __m256i values = _mm256_i32gather_epi32(reinterpret_cast<const int*>(mid), index, 2);
            const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weightPairs + p * n + o));
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(values, weights));
        }
        acc = _mm256_srai_epi32(acc, kWeightBits + kMidBits);
        const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o), _mm_packus_epi16(words, words));
    }
    for (; o < n; ++o) out[o] = horizontalValue(mid, first, weightPairs, pairs, n, o);
}

TOOLS_AVX2 inline __m256i channel(__m256i first, __m256i second, __m256i factors, __m256i round) {
    const __m256i low = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(first, second), factors), round);
    const __m256i high = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(first, second), factors), round);
    return _mm256_packs_epi32(_mm256_srai_epi32(low, kColourBits), _mm256_srai_epi32(high, kColourBits));
}

TOOLS_AVX2 void colourRowAvx2(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, bool halfChroma, uint8_t* bgr,
                              int n, const ColourFactors& f) {
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(255);
    const __m256i lumaOffset = _mm256_set1_epi16(f.lumaOffset), chromaOffset = _mm256_set1_epi16(128);
    const __m256i blue = pair(f.luma, f.blueFromCb), red = pair(f.luma, f.redFromCr);
    const __m256i lumaOnly = pair(f.luma, 0), green = pair(-f.greenFromCb, -f.greenFromCr);
    const __m256i round = _mm256_set1_epi32(1 << (kColourBits - 1));
    // Four 4-byte pixels to twelve bytes.
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    // Each group of four pixels is stored as 16 bytes, four past its own:
    // the loop stops while two more pixels are still to come.
    for (; x + 18 <= n; x += 16) {
        const int c = halfChroma ? x >> 1 : x;
        __m128i u8, v8;
        if (halfChroma) {
            u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + c));
            v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + c));
            u8 = _mm_unpacklo_epi8(u8, u8);
            v8 = _mm_unpacklo_epi8(v8, v8);
        } else {
            u8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + c));
            v8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + c));
        }
        const __m256i y = _mm256_sub_epi16(widen(luma + x), lumaOffset);
        const __m256i u = _mm256_sub_epi16(_mm256_cvtepu8_epi16(u8), chromaOffset);
        const __m256i v = _mm256_sub_epi16(_mm256_cvtepu8_epi16(v8), chromaOffset);
        const __m256i b = channel(y, u, blue, round);
        const __m256i r = channel(y, v, red, round);
        // Green needs three products: luma alone, then both chroma together.
        const __m256i gLow = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(y, zero), lumaOnly), round),
            _mm256_madd_epi16(_mm256_unpacklo_epi16(u, v), green));
        const __m256i gHigh = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(y, zero), lumaOnly), round),
            _mm256_madd_epi16(_mm256_unpackhi_epi16(u, v), green));
        const __m256i g = _mm256_packs_epi32(_mm256_srai_epi32(gLow, kColourBits), _mm256_srai_epi32(gHigh, kColourBits));
        const __m256i b8 = _mm256_min_epi16(_mm256_max_epi16(b, zero), top);
        const __m256i g8 = _mm256_min_epi16(_mm256_max_epi16(g, zero), top);
        const __m256i r8 = _mm256_min_epi16(_mm256_max_epi16(r, zero), top);
        const __m256i blueGreen = _mm256_or_si256(b8, _mm256_slli_epi16(g8, 8));
        const __m256i low = _mm256_unpacklo_epi16(blueGreen, r8);   // pixels 0-3 | 8-11
        const __m256i high = _mm256_unpackhi_epi16(blueGreen, r8);  // pixels 4-7 | 12-15
        const __m128i groups[4] = {_mm256_castsi256_si128(low), _mm256_castsi256_si128(high),
                                   _mm256_extracti128_si256(low, 1), _mm256_extracti128_si256(high, 1)};
        for (int k = 0; k < 4; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bgr + 3 * (x + 4 * k)), _mm_shuffle_epi8(groups[k], pack));
    }
    for (; x < n; ++x) {
        const int c = halfChroma ? x >> 1 : x;
        colourPixel(luma[x], cb[c], cr[c], f, bgr + 3 * x);
    }
}

const FitKernels kAvx2 = {"avx2", verticalRowAvx2, horizontalRowAvx2, colourRowAvx2};

}  // namespace

const FitKernels* avx2FitKernels() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &kAvx2 : nullptr;
}

}  // namespace amvtools

#else

namespace amvtools {
const FitKernels* avx2FitKernels() { return nullptr; }
}  // namespace amvtools

#endif
