// SSE2 forms of the tile kernels, eight 16-bit lanes. Same results as the
// scalar forms, bit for bit:
//  - colour conversion: the sum of three table entries floor((F i + A) / 4)
//    equals (F_r r + F_g g + F_b b + A - remainders) / 4, the remainders
//    being (F i + A) mod 4, which depend on i mod 4 only; the products come
//    from pmaddwd on (value, value) pairs, exact in 32 bits;
//  - transform: every intermediate fits 16 bits (row outputs lie in
//    -4096..4064), the products and sums are formed exactly by pmaddwd;
//  - quantisation: (|x| + 4q) >> 3 fits 16 bits and every reciprocal fits
//    16 bits, so pmulhuw gives ((|x| + 4q) >> 3) * R >> 16 exactly.
#include "video/video_coder.h"

#include "cpu/cpu_pick.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

#include <cstring>

#define VIDPACK_SSE2 __attribute__((target("sse2")))

namespace vidpack::video {

namespace {

// A 32-bit lane holding the 16-bit pair (low, high), for pmaddwd.
VIDPACK_SSE2 inline __m128i Pair(int low, int high)
{
    return _mm_set1_epi32(static_cast<int>(static_cast<uint16_t>(low) |
                                           static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}

// --- Colour conversion ------------------------------------------------------

// Converts eight pixels (16-bit blue, green, red lanes) to Y, Cb, Cr (16-bit).
VIDPACK_SSE2 inline void ConvertEight(__m128i b, __m128i g, __m128i r, __m128i &y, __m128i &cb, __m128i &cr)
{
    const __m128i three = _mm_set1_epi16(3);
    const __m128i zero = _mm_setzero_si128();
    const __m128i r3 = _mm_and_si128(_mm_add_epi16(_mm_add_epi16(r, r), r), three);
    const __m128i g2 = _mm_and_si128(_mm_add_epi16(g, g), three);
    const __m128i g3 = _mm_and_si128(_mm_add_epi16(_mm_add_epi16(g, g), g), three);
    const __m128i b3 = _mm_and_si128(_mm_add_epi16(_mm_add_epi16(b, b), b), three);
    // Remainders: Y 3r, 2g, 3b (mod 4); Cb r, 3g and 3 from table 5; Cr 3
    // from table 5, g, 3b.
    const __m128i remY = _mm_add_epi16(_mm_add_epi16(r3, g2), b3);
    const __m128i remCb = _mm_add_epi16(_mm_and_si128(r, three), g3);
    const __m128i remCr = _mm_add_epi16(_mm_and_si128(g, three), b3);

    const __m128i kYrg = Pair(19595, 19235), kYgb = Pair(19235, 7471);
    const __m128i kCbrg = Pair(-11059, -21709), kHalf = Pair(16384, 16384), kCrgb = Pair(-27439, -5329);
    const __m128i yAdd = _mm_set1_epi32(32768), chromaAdd = _mm_set1_epi32(8421375 - 3);

    __m128i out[3][2];
    for (int half = 0; half < 2; ++half) {
        const __m128i rg = half ? _mm_unpackhi_epi16(r, g) : _mm_unpacklo_epi16(r, g);
        const __m128i gb = half ? _mm_unpackhi_epi16(g, b) : _mm_unpacklo_epi16(g, b);
        const __m128i bb = half ? _mm_unpackhi_epi16(b, b) : _mm_unpacklo_epi16(b, b);
        const __m128i rr = half ? _mm_unpackhi_epi16(r, r) : _mm_unpacklo_epi16(r, r);
        const __m128i ry = half ? _mm_unpackhi_epi16(remY, zero) : _mm_unpacklo_epi16(remY, zero);
        const __m128i rcb = half ? _mm_unpackhi_epi16(remCb, zero) : _mm_unpacklo_epi16(remCb, zero);
        const __m128i rcr = half ? _mm_unpackhi_epi16(remCr, zero) : _mm_unpacklo_epi16(remCr, zero);
        const __m128i sy = _mm_add_epi32(_mm_madd_epi16(rg, kYrg), _mm_madd_epi16(gb, kYgb));
        const __m128i scb = _mm_add_epi32(_mm_madd_epi16(rg, kCbrg), _mm_madd_epi16(bb, kHalf));
        const __m128i scr = _mm_add_epi32(_mm_madd_epi16(rr, kHalf), _mm_madd_epi16(gb, kCrgb));
        out[0][half] = _mm_srai_epi32(_mm_sub_epi32(_mm_add_epi32(sy, yAdd), ry), 16);
        out[1][half] = _mm_srai_epi32(_mm_sub_epi32(_mm_add_epi32(scb, chromaAdd), rcb), 16);
        out[2][half] = _mm_srai_epi32(_mm_sub_epi32(_mm_add_epi32(scr, chromaAdd), rcr), 16);
    }
    y = _mm_packs_epi32(out[0][0], out[0][1]);
    cb = _mm_packs_epi32(out[1][0], out[1][1]);
    cr = _mm_packs_epi32(out[2][0], out[2][1]);
}

// Sixteen pixels of one line: Y stored, Cb and Cr (16-bit) returned.
VIDPACK_SSE2 inline void ConvertLine(const uint8_t *pixel, uint8_t *yOut, __m128i cb[2], __m128i cr[2])
{
    alignas(16) int16_t channel[3][16];
    for (int x = 0; x < 16; ++x) {
        channel[0][x] = pixel[3 * x];
        channel[1][x] = pixel[3 * x + 1];
        channel[2][x] = pixel[3 * x + 2];
    }
    __m128i y[2];
    for (int half = 0; half < 2; ++half) {
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i *>(channel[0] + 8 * half));
        const __m128i g = _mm_load_si128(reinterpret_cast<const __m128i *>(channel[1] + 8 * half));
        const __m128i r = _mm_load_si128(reinterpret_cast<const __m128i *>(channel[2] + 8 * half));
        ConvertEight(b, g, r, y[half], cb[half], cr[half]);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(yOut), _mm_packus_epi16(y[0], y[1]));
}

// Eight chroma samples from two lines: 2x2 sums, bias 1 in even and 2 in
// odd columns, shift by 2.
VIDPACK_SSE2 inline void Subsample(const __m128i upper[2], const __m128i lower[2], uint8_t *out)
{
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i bias = _mm_set_epi32(2, 1, 2, 1);
    __m128i sums[2];
    for (int half = 0; half < 2; ++half) {
        const __m128i pairs = _mm_madd_epi16(_mm_add_epi16(upper[half], lower[half]), ones);
        sums[half] = _mm_srai_epi32(_mm_add_epi32(pairs, bias), 2);
    }
    const __m128i packed = _mm_packs_epi32(sums[0], sums[1]);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(packed, packed));
}

VIDPACK_SSE2 void BuildTileSamplesSse2(const uint8_t *tileOrigin, size_t rowBytes, int lines, TileSamples &tile)
{
    for (int pair = 0; pair < lines / 2; ++pair) {
        __m128i cb[2][2], cr[2][2];
        for (int line = 0; line < 2; ++line) {
            const int row = pair * 2 + line;
            ConvertLine(tileOrigin + static_cast<size_t>(row) * rowBytes, tile.y + row * kTileSize, cb[line],
                        cr[line]);
        }
        Subsample(cb[0], cb[1], tile.cb(pair));
        Subsample(cr[0], cr[1], tile.cr(pair));
    }
    for (int row = lines / 2; row < 8; ++row) {
        std::memcpy(tile.chroma[row], tile.chroma[lines / 2 - 1], 16);
    }
}

// --- Transform and quantisation ---------------------------------------------

VIDPACK_SSE2 inline void Transpose(__m128i v[8])
{
    const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
    const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
    const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
    const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    v[0] = _mm_unpacklo_epi64(b0, b4);
    v[1] = _mm_unpackhi_epi64(b0, b4);
    v[2] = _mm_unpacklo_epi64(b1, b5);
    v[3] = _mm_unpackhi_epi64(b1, b5);
    v[4] = _mm_unpacklo_epi64(b2, b6);
    v[5] = _mm_unpackhi_epi64(b2, b6);
    v[6] = _mm_unpacklo_epi64(b3, b7);
    v[7] = _mm_unpackhi_epi64(b3, b7);
}

// (k1 x + k2 y + round) >> shift per lane, exact in 32 bits.
VIDPACK_SSE2 inline __m128i Rotate2(__m128i x, __m128i y, int k1, int k2, __m128i round, int shift)
{
    const __m128i k = Pair(k1, k2);
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(x, y), k);
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(x, y), k);
    return _mm_packs_epi32(_mm_sra_epi32(_mm_add_epi32(lo, round), _mm_cvtsi32_si128(shift)),
                           _mm_sra_epi32(_mm_add_epi32(hi, round), _mm_cvtsi32_si128(shift)));
}

// (k1 a + k2 b + k3 c + k4 d + round) >> shift per lane.
VIDPACK_SSE2 inline __m128i Rotate4(__m128i a, __m128i b, __m128i c, __m128i d, int k1, int k2, int k3, int k4,
                                    __m128i round, int shift)
{
    const __m128i kab = Pair(k1, k2), kcd = Pair(k3, k4);
    const __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), kab),
                                     _mm_madd_epi16(_mm_unpacklo_epi16(c, d), kcd));
    const __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), kab),
                                     _mm_madd_epi16(_mm_unpackhi_epi16(c, d), kcd));
    return _mm_packs_epi32(_mm_sra_epi32(_mm_add_epi32(lo, round), _mm_cvtsi32_si128(shift)),
                           _mm_sra_epi32(_mm_add_epi32(hi, round), _mm_cvtsi32_si128(shift)));
}

// One pass over eight lanes at once (lane = the row or column being
// transformed, register = position within it). The row pass scales the
// even outputs by 4 and rounds the others at 11 bits; the column pass
// rounds the even outputs at 2 bits and the others at 15.
VIDPACK_SSE2 inline void Pass(__m128i v[8], bool columns)
{
    const __m128i s07 = _mm_add_epi16(v[0], v[7]), d07 = _mm_sub_epi16(v[0], v[7]);
    const __m128i s16 = _mm_add_epi16(v[1], v[6]), d16 = _mm_sub_epi16(v[1], v[6]);
    const __m128i s25 = _mm_add_epi16(v[2], v[5]), d25 = _mm_sub_epi16(v[2], v[5]);
    const __m128i s34 = _mm_add_epi16(v[3], v[4]), d34 = _mm_sub_epi16(v[3], v[4]);
    const __m128i round = _mm_set1_epi32(columns ? 16384 : 1024);
    const int shift = columns ? 15 : 11;
    if (columns) {
        // Column sums of the row DC terms reach -32768: form them in 32 bits.
        const __m128i two = _mm_set1_epi32(2);
        v[0] = Rotate4(s07, s16, s25, s34, 1, 1, 1, 1, two, 2);
        v[4] = Rotate4(s07, s16, s25, s34, 1, -1, -1, 1, two, 2);
    } else {
        v[0] = _mm_slli_epi16(_mm_add_epi16(_mm_add_epi16(s07, s16), _mm_add_epi16(s25, s34)), 2);
        v[4] = _mm_slli_epi16(_mm_sub_epi16(_mm_add_epi16(s07, s34), _mm_add_epi16(s16, s25)), 2);
    }
    const __m128i e = _mm_sub_epi16(s07, s34), f = _mm_sub_epi16(s16, s25);
    v[2] = Rotate2(e, f, 10703, 4433, round, shift);
    v[6] = Rotate2(e, f, 4433, -10704, round, shift);
    v[1] = Rotate4(d07, d16, d25, d34, 11363, 9633, 6437, 2260, round, shift);
    v[3] = Rotate4(d07, d16, d25, d34, 9633, -2259, -11362, -6436, round, shift);
    v[5] = Rotate4(d07, d16, d25, d34, 6437, -11362, 2261, 9633, round, shift);
    v[7] = Rotate4(d07, d16, d25, d34, 2260, -6436, 9633, -11363, round, shift);
}

// Quantises one block and returns its NonZeroMask.
VIDPACK_SSE2 uint64_t TransformQuantiseSse2(const uint8_t *samples, size_t stride, const QuantTable &table,
                                            int16_t out[kBlockCoefficients])
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i level = _mm_set1_epi16(128);
    __m128i v[8];
    for (int y = 0; y < 8; ++y) {
        const __m128i row = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(samples + y * stride));
        v[y] = _mm_sub_epi16(_mm_unpacklo_epi8(row, zero), level);
    }
    Transpose(v);        // lanes: rows
    Pass(v, false);
    Transpose(v);        // lanes: columns
    Pass(v, true);       // v[y] is coefficient row y

    __m128i result[8];
    for (int y = 0; y < 8; ++y) {
        const __m128i x = v[y];
        const __m128i sign = _mm_srai_epi16(x, 15);
        const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(x, sign), sign);
        const __m128i q4 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(table.q4 + 8 * y));
        const __m128i reciprocal = _mm_loadu_si128(reinterpret_cast<const __m128i *>(table.reciprocal16 + 8 * y));
        const __m128i scaled = _mm_mulhi_epu16(_mm_srli_epi16(_mm_add_epi16(magnitude, q4), 3), reciprocal);
        const __m128i kept = _mm_andnot_si128(_mm_cmpgt_epi16(q4, magnitude), scaled);
        result[y] = _mm_sub_epi16(_mm_xor_si128(kept, sign), sign);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8 * y), result[y]);
    }
    uint64_t zeros = 0;
    for (int y = 0; y < 8; y += 2) {
        const __m128i packed = _mm_packs_epi16(_mm_cmpeq_epi16(result[y], zero), _mm_cmpeq_epi16(result[y + 1], zero));
        zeros |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(packed))) << (8 * y);
    }
    return ~zeros;
}

VIDPACK_SSE2 void TransformQuantisePairSse2(const uint8_t *first, const uint8_t *second, size_t stride,
                                            const QuantTable &table, int16_t firstOut[kBlockCoefficients],
                                            int16_t secondOut[kBlockCoefficients], uint64_t nonZero[2])
{
    nonZero[0] = TransformQuantiseSse2(first, stride, table, firstOut);
    nonZero[1] = TransformQuantiseSse2(second, stride, table, secondOut);
}

const VideoKernels kSse2Kernels = {"sse2", BuildTileSamplesSse2, TransformQuantisePairSse2, CodeTileScalar};

}  // namespace

const VideoKernels *Sse2Kernels()
{
    return cpu::IfRuns({cpu::Feature::Sse2}, &kSse2Kernels);
}

}  // namespace vidpack::video

#else

namespace vidpack::video {
const VideoKernels *Sse2Kernels()
{
    return nullptr;
}
}  // namespace vidpack::video

#endif
