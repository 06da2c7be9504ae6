// AVX2 forms of the tile kernels: sixteen 16-bit lanes. The arithmetic is
// that of the SSE2 forms (see kernels_sse2.cpp for why it is exact); colour
// conversion builds its pmaddwd pairs straight from the pixel bytes, and the
// transform carries two 8x8 blocks side by side (one per 128-bit half).
#include "entropy_block.h"
#include "video_coder.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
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

// The products come from pmaddwd on 16-bit pairs built straight from the
// pixel bytes by pshufb: (red, green), (green, blue), (blue, blue),
// (red, red). Each 128-bit half of a register holds four pixels, loaded so
// that no read goes past the tile's 48 bytes of the line: pixels 0-3 from
// byte 0, 4-7 from byte 12, 8-11 from byte 24 and 12-15 from byte 32 (where
// they start at offset 4).
enum PairKind { kRedGreen, kGreenBlue, kBlueBlue, kRedRed };
constexpr int kLoadOffset[4] = {0, 12, 24, 32};
constexpr int kPixelOffset[4] = {0, 0, 0, 4};

struct PairMasks {
    uint8_t mask[4][2][32];   // [kind][half of the line][byte]; 16 bytes per quarter
};

constexpr PairMasks MakePairMasks()
{
    // Channels in a pixel: 0 blue, 1 green, 2 red.
    constexpr int kChannels[4][2] = {{2, 1}, {1, 0}, {0, 0}, {2, 2}};
    PairMasks masks{};
    for (int kind = 0; kind < 4; ++kind)
        for (int quarter = 0; quarter < 4; ++quarter)
            for (int pixel = 0; pixel < 4; ++pixel)
                for (int element = 0; element < 2; ++element) {
                    uint8_t *out = &masks.mask[kind][quarter / 2][16 * (quarter % 2) + pixel * 4 + element * 2];
                    out[0] = static_cast<uint8_t>(kPixelOffset[quarter] + 3 * pixel + kChannels[kind][element]);
                    out[1] = 0x80;   // zero high byte
                }
    return masks;
}
constexpr PairMasks kPairMasks = MakePairMasks();

VIDPACK_AVX2 inline __m256i PairMask(int kind, int half)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kPairMasks.mask[kind][half]));
}

struct Converted {
    __m256i y, cb, cr;   // 32-bit lanes, eight pixels
};

// Eight pixels (half 0: pixels 0-7, half 1: 8-15) of a tile line. The table
// remainders (F i + A) mod 4 come from the low two bits of 16-bit products:
// Y: 3r, 2g, 3b; Cb: r, 3g (and 3 from table 5); Cr: g, 3b (and 3).
VIDPACK_AVX2 inline Converted ConvertEight(const uint8_t *pixel, int half)
{
    const __m256i source =
        _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(pixel + kLoadOffset[2 * half + 1]),
                            reinterpret_cast<const __m128i *>(pixel + kLoadOffset[2 * half]));
    const __m256i rg = _mm256_shuffle_epi8(source, PairMask(kRedGreen, half));
    const __m256i gb = _mm256_shuffle_epi8(source, PairMask(kGreenBlue, half));
    const __m256i bb = _mm256_shuffle_epi8(source, PairMask(kBlueBlue, half));
    const __m256i rr = _mm256_shuffle_epi8(source, PairMask(kRedRed, half));

    const __m256i three = _mm256_set1_epi16(3), ones = _mm256_set1_epi16(1);
    const __m256i remCr = _mm256_and_si256(_mm256_mullo_epi16(gb, Pair(1, 3)), three);
    const __m256i remCb = _mm256_and_si256(_mm256_mullo_epi16(rg, Pair(1, 3)), three);
    const __m256i remY = _mm256_add_epi16(_mm256_and_si256(_mm256_mullo_epi16(rg, Pair(3, 2)), three),
                                          _mm256_and_si256(remCr, Pair(0, 3)));

    const __m256i yAdd = _mm256_set1_epi32(32768), chromaAdd = _mm256_set1_epi32(8421375 - 3);
    Converted c;
    c.y = _mm256_add_epi32(_mm256_madd_epi16(rg, Pair(19595, 19235)), _mm256_madd_epi16(gb, Pair(19235, 7471)));
    c.y = _mm256_srai_epi32(_mm256_sub_epi32(_mm256_add_epi32(c.y, yAdd), _mm256_madd_epi16(remY, ones)), 16);
    c.cb = _mm256_add_epi32(_mm256_madd_epi16(rg, Pair(-11059, -21709)), _mm256_madd_epi16(bb, Pair(16384, 16384)));
    c.cb = _mm256_srai_epi32(_mm256_sub_epi32(_mm256_add_epi32(c.cb, chromaAdd), _mm256_madd_epi16(remCb, ones)), 16);
    c.cr = _mm256_add_epi32(_mm256_madd_epi16(rr, Pair(16384, 16384)), _mm256_madd_epi16(gb, Pair(-27439, -5329)));
    c.cr = _mm256_srai_epi32(_mm256_sub_epi32(_mm256_add_epi32(c.cr, chromaAdd), _mm256_madd_epi16(remCr, ones)), 16);
    return c;
}

// One tile line of 16 pixels: Y stored; Cb and Cr returned as 16-bit lanes
// in the order packs leaves them: pixels 0-3, 8-11 | 4-7, 12-15.
VIDPACK_AVX2 inline void ConvertLine(const uint8_t *pixel, uint8_t *yOut, __m256i &cb, __m256i &cr)
{
    const Converted low = ConvertEight(pixel, 0), high = ConvertEight(pixel, 1);
    const __m256i y16 = _mm256_packs_epi32(low.y, high.y);
    const __m256i y8 = _mm256_packus_epi16(y16, y16);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(yOut),
                     _mm_unpacklo_epi32(_mm256_castsi256_si128(y8), _mm256_extracti128_si256(y8, 1)));
    cb = _mm256_packs_epi32(low.cb, high.cb);
    cr = _mm256_packs_epi32(low.cr, high.cr);
}

// Eight 2x2 sums of one chroma component over two lines, with the bias 1 in
// even and 2 in odd columns, shifted by 2. Adjacent pixels stay adjacent in
// the packed order, so the results come out for columns 0, 1, 4, 5 | 2, 3,
// 6, 7 (32-bit lanes).
VIDPACK_AVX2 inline __m256i Subsample(__m256i upper, __m256i lower)
{
    const __m256i pairs = _mm256_madd_epi16(_mm256_add_epi16(upper, lower), _mm256_set1_epi16(1));
    return _mm256_srai_epi32(_mm256_add_epi32(pairs, _mm256_set_epi32(2, 1, 2, 1, 2, 1, 2, 1)), 2);
}

// One chroma row of the tile samples (Cb 0..7, Cr 0..7) from both
// components' sums.
VIDPACK_AVX2 inline void StoreChromaRow(__m256i cb, __m256i cr, uint8_t *row)
{
    // Per half: Cb c0 c1 c4 c5 Cr c0 c1 c4 c5 | Cb c2 c3 c6 c7 Cr c2 c3 c6 c7.
    const __m256i words = _mm256_packs_epi32(cb, cr);
    const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    const __m128i order = _mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(row), _mm_shuffle_epi8(bytes, order));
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

// lzcnt is reported in the extended leaf (ABM bit).
bool HasLzcnt()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 5)) != 0;
}

}  // namespace

const VideoKernels *Avx2Kernels()
{
    __builtin_cpu_init();
    const bool usable = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                        __builtin_cpu_supports("bmi2") && HasLzcnt();
    return usable ? &kAvx2Kernels : nullptr;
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
