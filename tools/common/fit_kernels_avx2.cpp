// AVX2 forms of the fitting kernels: sixteen 16-bit lanes. The 256-bit
// unpack and pack instructions work within each 128-bit half; unpacking low
// and high and then packing the two results together restores pixel order.
#include <cstring>

#include "cpu/cpu_pick.h"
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
    static_assert(kWeightBits - kMidBits == 8, "the two-weight path shifts by 8");
    if (taps == 2 && weights[0] + weights[1] == 1 << kWeightBits) {
        // Two weights that make one (area averaging by up to 2 : 1, and
        // bilinear): w0 a + w1 b = 2^14 a + w1 (b - a), and pmulhrsw gives
        // (w1 (b - a) + 128) >> 8 exactly from (b - a) << 7, so that sixteen
        // values take one product instead of two unpacks and two.
        const __m256i w1 = _mm256_set1_epi16(weights[1]);
        for (; i + 16 <= n; i += 16) {
            const __m256i a = widen(rows[0] + i), b = widen(rows[1] + i);
            const __m256i change = _mm256_mulhrs_epi16(_mm256_slli_epi16(_mm256_sub_epi16(b, a), 7), w1);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(mid + i),
                                _mm256_add_epi16(_mm256_slli_epi16(a, kMidBits), change));
        }
    }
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
                                  uint8_t* out, int n, const int8_t* picks) {
    const __m256i round = _mm256_set1_epi32(1 << (kWeightBits + kMidBits - 1));
    int o = 0;
    for (; o + 8 <= n; o += 8) {
        __m256i acc = round;
        const int8_t* blockPicks = picks + 4 * o;
        if (blockPicks[0] >= 0) {
            // Windows of four neighbouring outputs that lie within eight
            // values (every scale from 2 : 1 up, when a window is two wide):
            // one load per four outputs and a byte shuffle instead of a gather.
            __m256i pick = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blockPicks));
            const __m256i values = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mid + first[o]))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(mid + first[o + 4])), 1);
            for (int p = 0; p < pairs; ++p) {
                const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weightPairs + p * n + o));
                acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_shuffle_epi8(values, pick), weights));
                pick = _mm256_add_epi8(pick, _mm256_set1_epi8(4));
            }
            acc = _mm256_srai_epi32(acc, kWeightBits + kMidBits);
            const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + o), _mm_packus_epi16(words, words));
            continue;
        }
        // Each gathered lane holds mid[first + 2p] and the value after it.
        const __m256i firsts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + o));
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

TOOLS_AVX2 void halveRowAvx2(const uint8_t* top, const uint8_t* bottom, uint8_t* out, int n) {
    const __m256i ones = _mm256_set1_epi8(1), two = _mm256_set1_epi16(2);
    int o = 0;
    for (; o + 32 <= n; o += 32) {
        __m256i sums[2];
        for (int h = 0; h < 2; ++h) {
            // pmaddubsw by ones: each neighbouring pair summed into a word.
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + 2 * o + 32 * h));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + 2 * o + 32 * h));
            sums[h] = _mm256_add_epi16(_mm256_maddubs_epi16(a, ones), _mm256_maddubs_epi16(b, ones));
            sums[h] = _mm256_srli_epi16(_mm256_add_epi16(sums[h], two), 2);
        }
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(sums[0], sums[1]), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + o), bytes);
    }
    for (; o < n; ++o) out[o] = halvedValue(top, bottom, o);
}

// Quotient and remainder (plus `add`) by 8192 of the 32-bit products of
// sixteen words and a factor below 32768, from the two halves of each product.
TOOLS_AVX2 inline void divideProducts(__m256i values, int factor, __m256i add, __m256i& quotient, __m256i& rest) {
    const __m256i f = _mm256_set1_epi16(int16_t(factor));
    const __m256i low = _mm256_mullo_epi16(values, f), high = _mm256_mulhi_epi16(values, f);
    quotient = _mm256_or_si256(_mm256_slli_epi16(high, 16 - kColourBits), _mm256_srli_epi16(low, kColourBits));
    rest = _mm256_add_epi16(_mm256_and_si256(low, _mm256_set1_epi16((1 << kColourBits) - 1)), add);
}

// The six terms of sixteen chroma samples (words, less 128), stored at `at`.
TOOLS_AVX2 inline void storeTerms(__m256i u, __m256i v, const ColourFactors& f, int16_t* terms, size_t stride,
                                  size_t at) {
    const __m256i rounding = _mm256_set1_epi16(1 << (kColourBits - 1));
    __m256i t[kTermArrays];
    divideProducts(u, f.blueFromCb, rounding, t[0], t[1]);
    divideProducts(v, f.redFromCr, rounding, t[4], t[5]);
    // Green's two products summed in 32 bits, then split.
    const __m256i green = pair(-f.greenFromCb, -f.greenFromCr);
    const __m256i low = _mm256_madd_epi16(_mm256_unpacklo_epi16(u, v), green);
    const __m256i high = _mm256_madd_epi16(_mm256_unpackhi_epi16(u, v), green);
    const __m256i mask = _mm256_set1_epi32((1 << kColourBits) - 1);
    t[2] = _mm256_packs_epi32(_mm256_srai_epi32(low, kColourBits), _mm256_srai_epi32(high, kColourBits));
    t[3] = _mm256_add_epi16(_mm256_packs_epi32(_mm256_and_si256(low, mask), _mm256_and_si256(high, mask)), rounding);
    for (int k = 0; k < kTermArrays; ++k)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(terms + size_t(k) * stride + at), t[k]);
}

// Blocks of 32 pixels. Half chroma: the terms in sample order, sixteen a
// block. Full chroma: per block the even pixels' terms, then the odd ones',
// as the colour loop splits its pixels. Past the blocks, in sample order.
TOOLS_AVX2 void chromaTermsAvx2(const uint8_t* cb, const uint8_t* cr, bool halfChroma, int n, const ColourFactors& f,
                                int16_t* terms) {
    const size_t stride = colourTermStride(n);
    const __m256i centre = _mm256_set1_epi16(128), lowBytes = _mm256_set1_epi16(0xFF);
    const int blocks = n / 32;
    const int samples = halfChroma ? (n + 1) / 2 : n;
    int done = 0;
    for (int b = 0; b < blocks; ++b) {
        if (halfChroma) {
            const __m256i u = _mm256_sub_epi16(widen(cb + 16 * b), centre);
            const __m256i v = _mm256_sub_epi16(widen(cr + 16 * b), centre);
            storeTerms(u, v, f, terms, stride, size_t(16 * b));
            done = 16 * (b + 1);
        } else {
            const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cb + 32 * b));
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cr + 32 * b));
            storeTerms(_mm256_sub_epi16(_mm256_and_si256(u, lowBytes), centre),
                       _mm256_sub_epi16(_mm256_and_si256(v, lowBytes), centre), f, terms, stride, size_t(32 * b));
            storeTerms(_mm256_sub_epi16(_mm256_srli_epi16(u, 8), centre), _mm256_sub_epi16(_mm256_srli_epi16(v, 8), centre),
                       f, terms, stride, size_t(32 * b + 16));
            done = 32 * (b + 1);
        }
    }
    for (int i = done; i < samples; ++i) chromaTermsAt(cb[i], cr[i], f, terms, stride, size_t(i));
}

// Byte shuffles that interleave sixteen blue, green and red bytes into 48
// bytes of BGR: picks[k][c] gives output bytes 16k .. 16k + 15 from channel c.
struct Interleave {
    alignas(32) int8_t picks[3][3][32];
    Interleave() {
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < 32; ++i) {
                    const int at = 16 * k + i % 16;
                    picks[k][c][i] = int8_t(at % 3 == c ? at / 3 : -1);
                }
    }
};
const Interleave kInterleave;

// The even pixels in one word vector, the odd ones in another, so that
// chroma shared by two pixels needs no widening: each lane of the terms
// serves the same lane of both.
TOOLS_AVX2 void colourRowAvx2(const uint8_t* luma, const int16_t* terms, bool halfChroma, uint8_t* bgr, int n,
                              const ColourFactors& f) {
    const size_t stride = colourTermStride(n);
    const __m256i lumaOffset = _mm256_set1_epi16(f.lumaOffset), lowBytes = _mm256_set1_epi16(0xFF);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i oddAfterEven = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2, 10,
                                                  3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    __m256i picks[3][3];
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c)
            picks[k][c] = _mm256_load_si256(reinterpret_cast<const __m256i*>(kInterleave.picks[k][c]));
    int x = 0;
    for (; x + 32 <= n; x += 32) {
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + x));
        __m256i quotient[2], rest[2];
        divideProducts(_mm256_sub_epi16(_mm256_and_si256(y, lowBytes), lumaOffset), f.luma, zero, quotient[0], rest[0]);
        divideProducts(_mm256_sub_epi16(_mm256_srli_epi16(y, 8), lumaOffset), f.luma, zero, quotient[1], rest[1]);
        const size_t at[2] = {size_t(halfChroma ? x / 2 : x), size_t(halfChroma ? x / 2 : x + 16)};
        __m256i channel[3][2];  // blue, green, red of the even and the odd pixels
        for (int c = 0; c < 3; ++c) {
            for (int h = 0; h < 2; ++h) {
                const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(terms + size_t(2 * c) * stride + at[h]));
                const __m256i r =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(terms + size_t(2 * c + 1) * stride + at[h]));
                const __m256i carry = _mm256_srli_epi16(_mm256_add_epi16(rest[h], r), kColourBits);
                channel[c][h] = _mm256_add_epi16(_mm256_add_epi16(quotient[h], q), carry);
            }
        }
        // Saturating packs clamp to 0..255; unpacking even with odd bytes
        // restores pixel order: pixels 0-15 in the low half, 16-31 in the high.
        const __m256i blueGreenEven = _mm256_packus_epi16(channel[0][0], channel[1][0]);
        const __m256i blueGreenOdd = _mm256_packus_epi16(channel[0][1], channel[1][1]);
        const __m256i planes[3] = {
            _mm256_unpacklo_epi8(blueGreenEven, blueGreenOdd), _mm256_unpackhi_epi8(blueGreenEven, blueGreenOdd),
            _mm256_shuffle_epi8(_mm256_packus_epi16(channel[2][0], channel[2][1]), oddAfterEven)};
        __m256i parts[3];
        for (int k = 0; k < 3; ++k)
            parts[k] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(planes[0], picks[k][0]),
                                                       _mm256_shuffle_epi8(planes[1], picks[k][1])),
                                       _mm256_shuffle_epi8(planes[2], picks[k][2]));
        uint8_t* row = bgr + 3 * x;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), _mm256_permute2x128_si256(parts[0], parts[1], 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 32), _mm256_permute2x128_si256(parts[2], parts[0], 0x30));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 64), _mm256_permute2x128_si256(parts[1], parts[2], 0x31));
    }
    for (; x < n; ++x) colourFromTerms(luma[x], terms, stride, size_t(halfChroma ? x >> 1 : x), f, bgr + 3 * x);
}

const FitKernels kAvx2 = {"avx2", verticalRowAvx2, horizontalRowAvx2, halveRowAvx2, chromaTermsAvx2, colourRowAvx2};

}  // namespace

const FitKernels* avx2FitKernels() {
    return cpu::IfRuns({cpu::Feature::Avx2}, &kAvx2);
}

}  // namespace amvtools

#else

namespace amvtools {
const FitKernels* avx2FitKernels() { return nullptr; }
}  // namespace amvtools

#endif
