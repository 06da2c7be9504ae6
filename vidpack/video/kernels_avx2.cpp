// AVX2 forms of the tile kernels: sixteen 16-bit lanes. The transform and
// quantisation arithmetic is that of the SSE2 forms (see kernels_sse2.cpp
// for why it is exact), with two 8x8 blocks side by side (one per 128-bit
// half); colour conversion splits each table entry at 14 bits instead and
// works on a whole tile line in 16-bit lanes (exact as explained below).
#include "video/entropy_block.h"
#include "video/video_coder.h"

#include "cpu/cpu_pick.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstring>

#define VIDPACK_AVX2 __attribute__((target("avx2")))

namespace vidpack::video {

namespace {

VIDPACK_AVX2 inline __m256i Pair(int low, int high)
{
    return _mm256_set1_epi32(static_cast<int>(static_cast<uint16_t>(low) |
                                              static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}

// --- Colour conversion ------------------------------------------------------

// Each table entry floor((F i + A) / 4) is split at 14 fractional bits.
// With F i = 65536 H + M (H the high and M the low half of the 16-bit
// product, pmulhw/pmulhuw and pmullw), floor(F i / 4) = 16384 H + (M >> 2),
// so the sum of a pixel's three entries shifted by 14 is
//   H_red + H_green + H_blue + D + (((M_red >> 2) + (M_green >> 2) + (M_blue >> 2) + C) >> 14)
// with the offsets A folded into C and D: Y from blue adds 32768 / 4 =
// 8192 (C = 8192, D = 0). The low sum stays below 3 * 16384 + 8192, inside
// 16 unsigned bits, so a line's sixteen pixels are converted in 16-bit
// lanes without tracking remainders.
// Cb and Cr each have one entry of table 5, 8192 i + 2105343 exactly, with
// 2105343 = 128 * 16384 + 8191. With H and L the high and low sums of the
// other two entries, the sum shifted by 14 is
//   H + 128 + ((((L + 8191) >> 13) + i) >> 1)
// as floor((x + 8192 i) / 16384) = floor((floor(x / 8192) + i) / 2), so i
// needs no product of its own (and L + 8191 < 3 * 16384).

// pshufb masks that widen one channel of a line's pixels to 16-bit lanes,
// pixels 0-7 in the lower and 8-15 in the upper half. A half's eight pixels
// span 24 bytes, so they come from two loads: bytes 0-15 (24-39 for the
// upper half) hold pixels 0-4, bytes 8-23 (32-47) pixels 5-7 at offset 7.
// No read goes past the tile's 48 bytes of the line.
struct ChannelMasks {
    uint8_t mask[3][2][32];   // [blue, green, red][first or second load][byte]
};

constexpr ChannelMasks MakeChannelMasks()
{
    ChannelMasks masks{};
    for (int channel = 0; channel < 3; ++channel)
        for (int load = 0; load < 2; ++load)
            for (int half = 0; half < 2; ++half)
                for (int pixel = 0; pixel < 8; ++pixel) {
                    uint8_t *out = &masks.mask[channel][load][16 * half + 2 * pixel];
                    const bool fromThisLoad = (pixel < 5) == (load == 0);
                    out[0] = fromThisLoad ? static_cast<uint8_t>(3 * pixel + channel - 8 * load) : 0x80;
                    out[1] = 0x80;   // zero high byte
                }
    return masks;
}
constexpr ChannelMasks kChannelMasks = MakeChannelMasks();

VIDPACK_AVX2 inline __m256i Channel(__m256i first, __m256i second, int channel)
{
    const auto *masks = reinterpret_cast<const __m256i *>(kChannelMasks.mask[channel]);
    return _mm256_or_si256(_mm256_shuffle_epi8(first, _mm256_loadu_si256(masks)),
                           _mm256_shuffle_epi8(second, _mm256_loadu_si256(masks + 1)));
}

// floor(F i / 4) of every lane as 16384 * high + low.
struct SplitProduct {
    __m256i high, low;
};

// factor is F as a 16-bit pattern: negative factors take the signed high
// half, the others (up to 65535) the unsigned one.
VIDPACK_AVX2 inline SplitProduct Multiply(__m256i value, int factor)
{
    const __m256i f = _mm256_set1_epi16(static_cast<int16_t>(factor));
    SplitProduct p;
    p.high = factor < 0 ? _mm256_mulhi_epi16(value, f) : _mm256_mulhi_epu16(value, f);
    p.low = _mm256_srli_epi16(_mm256_mullo_epi16(value, f), 2);
    return p;
}

VIDPACK_AVX2 inline __m256i Luminance(SplitProduct red, SplitProduct green, SplitProduct blue)
{
    const __m256i low =
        _mm256_add_epi16(_mm256_add_epi16(red.low, green.low), _mm256_add_epi16(blue.low, _mm256_set1_epi16(8192)));
    const __m256i high = _mm256_add_epi16(_mm256_add_epi16(red.high, green.high), blue.high);
    return _mm256_add_epi16(high, _mm256_srli_epi16(low, 14));
}

// Cb or Cr less its offset D = 128 (which Subsample adds to the sums), from
// two split products and the channel i that table 5 takes (blue for Cb, red
// for Cr).
VIDPACK_AVX2 inline __m256i Chrominance(SplitProduct first, SplitProduct second, __m256i tableFiveChannel)
{
    const __m256i low = _mm256_add_epi16(_mm256_add_epi16(first.low, second.low), _mm256_set1_epi16(8191));
    const __m256i rest = _mm256_srli_epi16(_mm256_add_epi16(_mm256_srli_epi16(low, 13), tableFiveChannel), 1);
    return _mm256_add_epi16(_mm256_add_epi16(first.high, second.high), rest);
}

// One tile line of 16 pixels: Y stored; Cb and Cr returned in 16-bit lanes,
// pixels 0-7 | 8-15.
VIDPACK_AVX2 inline void ConvertLine(const uint8_t *pixel, uint8_t *yOut, __m256i &cb, __m256i &cr)
{
    const __m256i first = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(pixel + 24),
                                              reinterpret_cast<const __m128i *>(pixel));
    const __m256i second = _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(pixel + 32),
                                               reinterpret_cast<const __m128i *>(pixel + 8));
    const __m256i blue = Channel(first, second, 0), green = Channel(first, second, 1),
                  red = Channel(first, second, 2);

    const __m256i y = Luminance(Multiply(red, 19595), Multiply(green, 38470), Multiply(blue, 7471));
    cb = Chrominance(Multiply(red, -11059), Multiply(green, -21709), blue);
    cr = Chrominance(Multiply(green, -27439), Multiply(blue, -5329), red);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(yOut),
                     _mm_packus_epi16(_mm256_castsi256_si128(y), _mm256_extracti128_si256(y, 1)));
}

// Eight 2x2 sums of one chroma component over two lines, plus the four
// samples' offsets 4 * 128 and the bias 1 in even and 2 in odd columns,
// shifted by 2: columns 0-3 | 4-7 (32-bit lanes).
VIDPACK_AVX2 inline __m256i Subsample(__m256i upper, __m256i lower)
{
    const __m256i pairs = _mm256_madd_epi16(_mm256_add_epi16(upper, lower), _mm256_set1_epi16(1));
    constexpr int kOffsets = 4 * 128;   // the chroma offset of the four samples
    const __m256i bias = _mm256_set_epi32(2, 1, 2, 1, 2, 1, 2, 1);
    return _mm256_srai_epi32(_mm256_add_epi32(pairs, _mm256_add_epi32(bias, _mm256_set1_epi32(kOffsets))), 2);
}

// One chroma row of the tile samples (Cb 0..7, Cr 0..7) from both
// components' sums.
VIDPACK_AVX2 inline void StoreChromaRow(__m256i cb, __m256i cr, uint8_t *row)
{
    // Words: Cb c0-c3, Cr c0-c3 | Cb c4-c7, Cr c4-c7.
    const __m256i words = _mm256_packs_epi32(cb, cr);
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(row), _mm_shuffle_epi32(bytes, _MM_SHUFFLE(3, 1, 2, 0)));
}

VIDPACK_AVX2 void BuildTileSamplesAvx2(const uint8_t *tileOrigin, size_t rowBytes, int lines, TileSamples &tile)
{
    for (int pair = 0; pair < lines / 2; ++pair) {
        __m256i cb[2], cr[2];
        for (int line = 0; line < 2; ++line) {
            const int row = pair * 2 + line;
            ConvertLine(tileOrigin + static_cast<size_t>(row) * rowBytes, tile.y + row * kTileSize, cb[line],
                        cr[line]);
        }
        StoreChromaRow(Subsample(cb[0], cb[1]), Subsample(cr[0], cr[1]), tile.chroma[pair]);
    }
    for (int row = lines / 2; row < 8; ++row) {
        std::memcpy(tile.chroma[row], tile.chroma[lines / 2 - 1], 16);
    }
}

// --- Transform and quantisation, two blocks at once -------------------------

VIDPACK_AVX2 inline void Transpose(__m256i v[8])
{
    const __m256i a0 = _mm256_unpacklo_epi16(v[0], v[1]), a1 = _mm256_unpackhi_epi16(v[0], v[1]);
    const __m256i a2 = _mm256_unpacklo_epi16(v[2], v[3]), a3 = _mm256_unpackhi_epi16(v[2], v[3]);
    const __m256i a4 = _mm256_unpacklo_epi16(v[4], v[5]), a5 = _mm256_unpackhi_epi16(v[4], v[5]);
    const __m256i a6 = _mm256_unpacklo_epi16(v[6], v[7]), a7 = _mm256_unpackhi_epi16(v[6], v[7]);
    const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
    const __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
    const __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
    const __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
    v[0] = _mm256_unpacklo_epi64(b0, b4);
    v[1] = _mm256_unpackhi_epi64(b0, b4);
    v[2] = _mm256_unpacklo_epi64(b1, b5);
    v[3] = _mm256_unpackhi_epi64(b1, b5);
    v[4] = _mm256_unpacklo_epi64(b2, b6);
    v[5] = _mm256_unpackhi_epi64(b2, b6);
    v[6] = _mm256_unpacklo_epi64(b3, b7);
    v[7] = _mm256_unpackhi_epi64(b3, b7);
}

template <int Shift>
VIDPACK_AVX2 inline __m256i Round(__m256i lo, __m256i hi, __m256i round)
{
    return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(lo, round), Shift),
                              _mm256_srai_epi32(_mm256_add_epi32(hi, round), Shift));
}

template <int Shift>
VIDPACK_AVX2 inline __m256i Rotate2(__m256i x, __m256i y, int k1, int k2, __m256i round)
{
    const __m256i k = Pair(k1, k2);
    return Round<Shift>(_mm256_madd_epi16(_mm256_unpacklo_epi16(x, y), k),
                        _mm256_madd_epi16(_mm256_unpackhi_epi16(x, y), k), round);
}

template <int Shift>
VIDPACK_AVX2 inline __m256i Rotate4(__m256i a, __m256i b, __m256i c, __m256i d, int k1, int k2, int k3, int k4,
                                    __m256i round)
{
    const __m256i kab = Pair(k1, k2), kcd = Pair(k3, k4);
    const __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), kab),
                                        _mm256_madd_epi16(_mm256_unpacklo_epi16(c, d), kcd));
    const __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), kab),
                                        _mm256_madd_epi16(_mm256_unpackhi_epi16(c, d), kcd));
    return Round<Shift>(lo, hi, round);
}

template <bool Columns>
VIDPACK_AVX2 inline void Pass(__m256i v[8])
{
    constexpr int kShift = Columns ? 15 : 11;
    const __m256i s07 = _mm256_add_epi16(v[0], v[7]), d07 = _mm256_sub_epi16(v[0], v[7]);
    const __m256i s16 = _mm256_add_epi16(v[1], v[6]), d16 = _mm256_sub_epi16(v[1], v[6]);
    const __m256i s25 = _mm256_add_epi16(v[2], v[5]), d25 = _mm256_sub_epi16(v[2], v[5]);
    const __m256i s34 = _mm256_add_epi16(v[3], v[4]), d34 = _mm256_sub_epi16(v[3], v[4]);
    const __m256i round = _mm256_set1_epi32(Columns ? 16384 : 1024);
    if (Columns) {
        // Every row output lies in -4096..4080, so these column sums lie in
        // -32768..32704 and, with the rounding 2, still fit 16 bits.
        const __m256i two = _mm256_set1_epi16(2);
        const __m256i a = _mm256_add_epi16(s07, s34), b = _mm256_add_epi16(s16, s25);
        v[0] = _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(a, b), two), 2);
        v[4] = _mm256_srai_epi16(_mm256_add_epi16(_mm256_sub_epi16(a, b), two), 2);
    } else {
        v[0] = _mm256_slli_epi16(_mm256_add_epi16(_mm256_add_epi16(s07, s16), _mm256_add_epi16(s25, s34)), 2);
        v[4] = _mm256_slli_epi16(_mm256_sub_epi16(_mm256_add_epi16(s07, s34), _mm256_add_epi16(s16, s25)), 2);
    }
    const __m256i e = _mm256_sub_epi16(s07, s34), f = _mm256_sub_epi16(s16, s25);
    v[2] = Rotate2<kShift>(e, f, 10703, 4433, round);
    v[6] = Rotate2<kShift>(e, f, 4433, -10704, round);
    v[1] = Rotate4<kShift>(d07, d16, d25, d34, 11363, 9633, 6437, 2260, round);
    v[3] = Rotate4<kShift>(d07, d16, d25, d34, 9633, -2259, -11362, -6436, round);
    v[5] = Rotate4<kShift>(d07, d16, d25, d34, 6437, -11362, 2261, 9633, round);
    v[7] = Rotate4<kShift>(d07, d16, d25, d34, 2260, -6436, 9633, -11363, round);
}

VIDPACK_AVX2 void TransformQuantisePairAvx2(const uint8_t *first, const uint8_t *second, size_t stride,
                                            const QuantTable &table, int16_t firstOut[kBlockCoefficients],
                                            int16_t secondOut[kBlockCoefficients], uint64_t nonZero[2])
{
    // The level shift (sample - 128) is left out here: it cancels in every
    // difference of the row pass and only lowers each row's DC term by
    // 8 * 128 * 4, which is subtracted after the pass.
    __m256i v[8];
    if (second == first + 8) {
        // Side by side (a row of a tile's blocks): one load per line.
        for (int y = 0; y < 8; ++y)
            v[y] = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(first + y * stride)));
    } else {
        for (int y = 0; y < 8; ++y) {
            const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(first + y * stride));
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(second + y * stride));
            v[y] = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(a, b));
        }
    }
    Transpose(v);
    Pass<false>(v);
    v[0] = _mm256_sub_epi16(v[0], _mm256_set1_epi16(4 * 8 * 128));
    Transpose(v);
    Pass<true>(v);

    // Rows are quantised two at a time, and their zero flags taken at once:
    // packsswb keeps every non-zero value non-zero. Of each movemask, bits
    // 0-15 are the first block's two rows, bits 16-31 the second block's.
    const __m256i zero = _mm256_setzero_si256();
    uint64_t zeros[2] = {0, 0};
    for (int y = 0; y < 8; y += 2) {
        __m256i result[2];
        for (int half = 0; half < 2; ++half) {
            // Below 4q the product is 0 by itself (see
            // kQuantThresholdIsImpliedUpTo), so the threshold needs no
            // compare; psignw restores the sign.
            const int row = y + half;
            const __m256i x = v[row];
            const __m256i q4 = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(table.q4 + 8 * row)));
            const __m256i reciprocal = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(table.reciprocal16 + 8 * row)));
            const __m256i scaled =
                _mm256_mulhi_epu16(_mm256_srli_epi16(_mm256_add_epi16(_mm256_abs_epi16(x), q4), 3), reciprocal);
            result[half] = _mm256_sign_epi16(scaled, x);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(firstOut + 8 * row), _mm256_castsi256_si128(result[half]));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(secondOut + 8 * row),
                             _mm256_extracti128_si256(result[half], 1));
        }
        const __m256i packed = _mm256_packs_epi16(result[0], result[1]);
        const uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(packed, zero)));
        zeros[0] |= static_cast<uint64_t>(bits & 0xFFFFu) << (8 * y);
        zeros[1] |= static_cast<uint64_t>(bits >> 16) << (8 * y);
    }
    nonZero[0] = ~zeros[0];
    nonZero[1] = ~zeros[1];
}

// --- Entropy coding -----------------------------------------------------------

// The plain tile coder compiled with BMI1/BMI2 and lzcnt, which every AVX2
// processor of both vendors has: flag-free variable shifts and bit counts
// shorten each symbol's chain.
__attribute__((target("avx2,bmi,bmi2,lzcnt"))) void CodeTileAvx2(BitWriter &writer, int dcPrediction[3],
                                                                const TileCoefficients &tile)
{
    CodeTileBits(writer, dcPrediction, tile);
}

const VideoKernels kAvx2Kernels = {"avx2", BuildTileSamplesAvx2, TransformQuantisePairAvx2, CodeTileAvx2};

}  // namespace

const VideoKernels *Avx2Kernels()
{
    using cpu::Feature;
    return cpu::IfRuns({Feature::Avx2, Feature::Bmi1, Feature::Bmi2, Feature::Lzcnt}, &kAvx2Kernels);
}

}  // namespace vidpack::video

#else

namespace vidpack::video {
const VideoKernels *Avx2Kernels()
{
    return nullptr;
}
}  // namespace vidpack::video

#endif
