// SSE2 forms of the fitting kernels: eight 16-bit lanes, products summed in
// pairs by pmaddwd, so every sum is the portable one exactly.
#include <cstring>

#include "cpu/cpu_pick.h"
#include "fit_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

// Lets the compiler emit SSE2 in these functions even where the rest of the build targets less, as
// 32-bit x86 may. They may therefore run only once the processor has been checked.
#define TOOLS_SSE2 __attribute__((target("sse2")))

namespace amvtools {

namespace {

// Two 16-bit factors side by side in each 32-bit lane, for pmaddwd.
TOOLS_SSE2 inline __m128i pair(int low, int high) {
    // The casts to uint16_t keep the sign of a negative low factor out of the high half: low = -1,
    // high = 2 gives 0x0002FFFF.
    return _mm_set1_epi32(int32_t(uint32_t(uint16_t(low)) | uint32_t(uint16_t(high)) << 16));
}

TOOLS_SSE2 void verticalRowSse2(const uint8_t* const* rows, const int16_t* weights, int taps, int16_t* mid, int n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(1 << (kWeightBits - kMidBits - 1));
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        // Four sums of four pixels each, since the products need 32 bits. Starting them at the
        // rounding term saves adding it at the end.
        __m128i acc0 = round, acc1 = round, acc2 = round, acc3 = round;
        for (int t = 0; t < taps; t += 2) {
            // With an odd number of taps the last row is paired with zeros, so neither rows[taps]
            // nor weights[taps] is read.
            const bool second = t + 1 < taps;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + i));
            const __m128i b = second ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t + 1] + i)) : zero;
            const __m128i w = pair(weights[t], second ? weights[t + 1] : 0);
            const __m128i aLow = _mm_unpacklo_epi8(a, zero), aHigh = _mm_unpackhi_epi8(a, zero);
            const __m128i bLow = _mm_unpacklo_epi8(b, zero), bHigh = _mm_unpackhi_epi8(b, zero);
            // Interleaving the two rows puts both values of one pixel in a 32-bit lane, and
            // pmaddwd then yields a * weights[t] + b * weights[t + 1] for it.
            acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi16(aLow, bLow), w));
            acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi16(aLow, bLow), w));
            acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi16(aHigh, bHigh), w));
            acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi16(aHigh, bHigh), w));
        }
        const int shift = kWeightBits - kMidBits;
        // Weights that sum to 16384 with none negative keep the results within 16 bits: 255 in
        // each row gives (255 * 16384 + 128) >> 8 = 16320, so the signed pack does not saturate.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + i),
                         _mm_packs_epi32(_mm_srai_epi32(acc0, shift), _mm_srai_epi32(acc1, shift)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + i + 8),
                         _mm_packs_epi32(_mm_srai_epi32(acc2, shift), _mm_srai_epi32(acc3, shift)));
    }
    for (; i < n; ++i) mid[i] = verticalValue(rows, weights, taps, i);
}

TOOLS_SSE2 inline int32_t load32(const int16_t* p) {
    // memcpy because mid + first[o] may be only 2-byte aligned. On little-endian x86 the first
    // value lands in the low 16 bits, where a weight pair holds its first weight.
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

TOOLS_SSE2 void horizontalRowSse2(const int16_t* mid, const int* first, const int32_t* weightPairs, int pairs,
                                  uint8_t* out, int n, const int8_t*) {
    // The picks go unused: SSE2 has no variable byte shuffle, so each pair of values is loaded on
    // its own, and the block loop reads nothing outside the windows.
    const __m128i round = _mm_set1_epi32(1 << (kWeightBits + kMidBits - 1));
    int o = 0;
    for (; o + 8 <= n; o += 8) {
        __m128i acc[2] = {round, round};
        for (int half = 0; half < 2; ++half) {
            const int* f = first + o + 4 * half;
            for (int p = 0; p < pairs; ++p) {
                // _mm_set_epi32 takes the highest lane first, so f[3] leads and f[0] ends in the
                // lowest lane, in step with the weights loaded below.
                const __m128i values = _mm_set_epi32(load32(mid + f[3] + 2 * p), load32(mid + f[2] + 2 * p),
                                                     load32(mid + f[1] + 2 * p), load32(mid + f[0] + 2 * p));
                // The weights are laid out by pair, then by output: all n outputs' first pairs,
                // then all their second ones. Four neighbouring outputs thus need a single load.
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

TOOLS_SSE2 inline __m128i pairSums(__m128i bytes) {
    // Even bytes by mask, odd bytes by shift, added as words: bytes 10 and 20 form the word 0x140A
    // and give 10 + 20 = 30. A sum is at most 510.
    return _mm_add_epi16(_mm_and_si128(bytes, _mm_set1_epi16(0xFF)), _mm_srli_epi16(bytes, 8));
}

TOOLS_SSE2 void halveRowSse2(const uint8_t* top, const uint8_t* bottom, uint8_t* out, int n) {
    const __m128i two = _mm_set1_epi16(2);
    int o = 0;
    for (; o + 16 <= n; o += 16) {
        __m128i sums[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 2 * o + 16 * h));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 2 * o + 16 * h));
            // Four bytes and the rounding reach at most 1022, and 1022 >> 2 = 255, so the pack
            // below has nothing to clamp.
            sums[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(pairSums(a), pairSums(b)), two), 2);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_packus_epi16(sums[0], sums[1]));
    }
    for (; o < n; ++o) out[o] = halvedValue(top, bottom, o);
}

// Quotient and remainder (plus `add`) by 8192 of the 32-bit products of
// eight words and a factor below 32768, from the two halves of each product.
TOOLS_SSE2 inline void divideProducts(__m128i values, int factor, __m128i add, __m128i& quotient, __m128i& rest) {
    const __m128i f = _mm_set1_epi16(int16_t(factor));
    const __m128i low = _mm_mullo_epi16(values, f), high = _mm_mulhi_epi16(values, f);
    // The product is high * 65536 + low, and 65536 / 8192 = 8, hence the shift of high by 3. For
    // 100 * 16525 = 1652500, high is 25 and low 14100, so the quotient is 200 | 1 = 201 and the
    // remainder 5908. Negative products round down: -16525 gives -3 and 8051.
    quotient = _mm_or_si128(_mm_slli_epi16(high, 16 - kColourBits), _mm_srli_epi16(low, kColourBits));
    rest = _mm_add_epi16(_mm_and_si128(low, _mm_set1_epi16((1 << kColourBits) - 1)), add);
}

// The six terms of eight chroma samples (words, less 128), stored at `at`.
TOOLS_SSE2 inline void storeTerms(__m128i u, __m128i v, const ColourFactors& f, int16_t* terms, size_t stride,
                                  size_t at) {
    const __m128i rounding = _mm_set1_epi16(1 << (kColourBits - 1));
    __m128i t[kTermArrays];
    // Arrays 0 and 1 are blue, 2 and 3 green, 4 and 5 red. colourRowSse2 reads them as 2c and 2c +
    // 1 for byte c of a pixel, so the two must change together.
    divideProducts(u, f.blueFromCb, rounding, t[0], t[1]);
    divideProducts(v, f.redFromCr, rounding, t[4], t[5]);
    // Both chroma products of green are summed before the split, so that green has one quotient
    // and one remainder like the other channels and the colour loop needs just one carry for it.
    const __m128i green = pair(-f.greenFromCb, -f.greenFromCr);
    const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi16(u, v), green);
    const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi16(u, v), green);
    const __m128i mask = _mm_set1_epi32((1 << kColourBits) - 1);
    t[2] = _mm_packs_epi32(_mm_srai_epi32(low, kColourBits), _mm_srai_epi32(high, kColourBits));
    t[3] = _mm_add_epi16(_mm_packs_epi32(_mm_and_si128(low, mask), _mm_and_si128(high, mask)), rounding);
    for (int k = 0; k < kTermArrays; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(terms + size_t(k) * stride + at), t[k]);
}

// Blocks of sixteen pixels, while a pixel is still to come after the block
// (the colour loop stores four bytes a pixel). Half chroma: terms in sample
// order, eight a block; full chroma: per block the even pixels' terms, then
// the odd ones'. Past the blocks, in sample order.
inline int sse2Blocks(int n) { return n > 0 ? (n - 1) / 16 : 0; }

TOOLS_SSE2 void chromaTermsSse2(const uint8_t* cb, const uint8_t* cr, bool halfChroma, int n, const ColourFactors& f,
                                int16_t* terms) {
    const size_t stride = colourTermStride(n);
    const __m128i zero = _mm_setzero_si128(), centre = _mm_set1_epi16(128), lowBytes = _mm_set1_epi16(0xFF);
    // colourRowSse2 must arrive at the same block count, as full chroma is ordered differently
    // inside the blocks and after them. Widths 1 to 16 give no block, 17 to 32 one, 33 two.
    const int blocks = sse2Blocks(n);
    // An odd width rounds up, since the last pixel has a chroma sample to itself: 17 pixels use 9
    // samples.
    const int samples = halfChroma ? (n + 1) / 2 : n;
    int done = 0;
    for (int b = 0; b < blocks; ++b) {
        if (halfChroma) {
            const __m128i u = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + 8 * b));
            const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + 8 * b));
            storeTerms(_mm_sub_epi16(_mm_unpacklo_epi8(u, zero), centre), _mm_sub_epi16(_mm_unpacklo_epi8(v, zero), centre),
                       f, terms, stride, size_t(8 * b));
            done = 8 * (b + 1);
        } else {
            const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + 16 * b));
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + 16 * b));
            storeTerms(_mm_sub_epi16(_mm_and_si128(u, lowBytes), centre), _mm_sub_epi16(_mm_and_si128(v, lowBytes), centre),
                       f, terms, stride, size_t(16 * b));
            // Odd pixels' terms follow eight places after the even ones', the distance at which
            // colourRowSse2 looks for them.
            storeTerms(_mm_sub_epi16(_mm_srli_epi16(u, 8), centre), _mm_sub_epi16(_mm_srli_epi16(v, 8), centre), f, terms,
                       stride, size_t(16 * b + 8));
            done = 16 * (b + 1);
        }
    }
    // Without blocks `done` is still 0 and this loop makes all the terms.
    for (int i = done; i < samples; ++i) chromaTermsAt(cb[i], cr[i], f, terms, stride, size_t(i));
}

TOOLS_SSE2 void colourRowSse2(const uint8_t* luma, const int16_t* terms, bool halfChroma, uint8_t* bgr, int n,
                              const ColourFactors& f) {
    const size_t stride = colourTermStride(n);
    const __m128i zero = _mm_setzero_si128(), lumaOffset = _mm_set1_epi16(f.lumaOffset), lowBytes = _mm_set1_epi16(0xFF);
    alignas(16) uint32_t pixels[16];
    const int blocks = sse2Blocks(n);
    for (int b = 0; b < blocks; ++b) {
        const int x = 16 * b;
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x));
        __m128i quotient[2], rest[2];
        // Luma below the offset gives a negative word here (0 - 16 = -16). The product is signed
        // and its quotient rounds down, so the remainder stays within 0 to 8191.
        divideProducts(_mm_sub_epi16(_mm_and_si128(y, lowBytes), lumaOffset), f.luma, zero, quotient[0], rest[0]);
        divideProducts(_mm_sub_epi16(_mm_srli_epi16(y, 8), lumaOffset), f.luma, zero, quotient[1], rest[1]);
        // With half chroma, pixels 2i and 2i + 1 share sample i, so the even and the odd vector
        // read the same eight terms.
        const size_t at[2] = {size_t(halfChroma ? x / 2 : x), size_t(halfChroma ? x / 2 : x + 8)};
        __m128i channel[3][2];
        for (int c = 0; c < 3; ++c) {
            for (int h = 0; h < 2; ++h) {
                const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(terms + size_t(2 * c) * stride + at[h]));
                const __m128i r =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(terms + size_t(2 * c + 1) * stride + at[h]));
                // The remainders sum to at most 8191 + 12287 = 20478, which fits a signed word,
                // and the carry is 0, 1 or 2. In limited range, luma 126 gives 128 and 714, Cr 178
                // gives 79 and 10678 for red; the carry is 11392 >> 13 = 1 and red is 208.
                const __m128i carry = _mm_srli_epi16(_mm_add_epi16(rest[h], r), kColourBits);
                channel[c][h] = _mm_add_epi16(_mm_add_epi16(quotient[h], q), carry);
            }
        }
        // Saturating packs clamp to 0..255; even and odd bytes unpacked
        // together come back in pixel order.
        const __m128i blueGreenEven = _mm_packus_epi16(channel[0][0], channel[1][0]);
        const __m128i blueGreenOdd = _mm_packus_epi16(channel[0][1], channel[1][1]);
        // Each pack holds blue in its low eight bytes and green in its high eight, so the low
        // unpack gives sixteen blues in order and the high one sixteen greens.
        const __m128i blue = _mm_unpacklo_epi8(blueGreenEven, blueGreenOdd);
        const __m128i green = _mm_unpackhi_epi8(blueGreenEven, blueGreenOdd);
        const __m128i reds = _mm_packus_epi16(channel[2][0], channel[2][1]);
        // Even reds fill the low eight bytes and odd ones the high eight; the shift brings the odd
        // ones down to be interleaved.
        const __m128i red = _mm_unpacklo_epi8(reds, _mm_srli_si128(reds, 8));
        for (int h = 0; h < 2; ++h) {
            const __m128i blueGreen = h ? _mm_unpackhi_epi8(blue, green) : _mm_unpacklo_epi8(blue, green);
            const __m128i redZero = h ? _mm_unpackhi_epi8(red, zero) : _mm_unpacklo_epi8(red, zero);
            // Joining blue-green words with red-zero words makes one 32-bit pixel with the bytes
            // B, G, R, 0. The aligned store relies on the alignas of `pixels`.
            _mm_store_si128(reinterpret_cast<__m128i*>(pixels + 8 * h), _mm_unpacklo_epi16(blueGreen, redZero));
            _mm_store_si128(reinterpret_cast<__m128i*>(pixels + 8 * h + 4), _mm_unpackhi_epi16(blueGreen, redZero));
        }
        // Four bytes a pixel, the fourth overwritten by the next pixel.
        for (int k = 0; k < 16; ++k) std::memcpy(bgr + 3 * (x + k), &pixels[k], 4);
    }
    // Must run after the blocks: the last block's fourth byte spills into the first pixel written
    // here. With n = 17, pixel 15 writes bytes 45 to 48 and pixel 16 then sets 48 to 50.
    // sse2Blocks leaves at least one pixel for this loop, so the spill stays within the row's 3n
    // bytes.
    for (int x = 16 * blocks; x < n; ++x)
        colourFromTerms(luma[x], terms, stride, size_t(halfChroma ? x >> 1 : x), f, bgr + 3 * x);
}

// Initialised by position, so the order must follow the members of FitKernels.
const FitKernels kSse2 = {"sse2", verticalRowSse2, horizontalRowSse2, halveRowSse2, chromaTermsSse2, colourRowSse2};

}  // namespace

const FitKernels* sse2FitKernels() {
    return cpu::IfRuns({cpu::Feature::Sse2}, &kSse2);
}

}  // namespace amvtools

#else

namespace amvtools {
// Keeps the function defined on other processors, so that selectedFitKernels needs no conditional
// code of its own.
const FitKernels* sse2FitKernels() { return nullptr; }
}  // namespace amvtools

#endif
