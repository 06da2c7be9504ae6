#include "inverse_transform.h"

#include "cpu/cpu_pick.h"

#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VIDSRC_X86 1
#define VIDSRC_SSE2 __attribute__((target("sse2")))
#define VIDSRC_AVX2 __attribute__((target("avx2")))
#endif

namespace vidsrc {

namespace {

inline uint8_t clampSample(float v) {
    // v is bounded by the clamped coefficients (well inside int range);
    // +128 undoes the level shift, +0.5 rounds.
    int i = int(v + 128.5f);
    return uint8_t(i < 0 ? 0 : (i > 255 ? 255 : i));
}

// The transform's output: +128 undoes the level shift, then rounding to
// nearest with ties to even (as the processor's vector conversion does) and
// saturation to bytes.
inline uint8_t roundedSample(float v) {
    long i = std::lrintf(v + 128.0f);
    return uint8_t(i < 0 ? 0 : (i > 255 ? 255 : i));
}

}  // namespace

DequantTable makeDequantTable(const uint16_t quant[64]) {
    DequantTable t{};
    double scale[8];
    scale[0] = 1.0;
    for (int k = 1; k < 8; ++k) scale[k] = std::sqrt(2.0) * std::cos(k * 3.14159265358979323846 / 16.0);
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            t.multiplier[row * 8 + col] = float(quant[row * 8 + col] * scale[row] * scale[col] / 8.0);
        }
    }
    return t;
}

uint8_t flatBlockSample(float dcCoefficient) { return clampSample(dcCoefficient); }

// Tight inner loop: both passes are the AAN butterfly.
void inverseTransformScalar(const float in[64], uint8_t* out, int stride) {
    float work[64];
    // Pass 1: columns. A column with only a DC term stays flat.
    for (int col = 0; col < 8; ++col) {
        const float* c = in + col;
        float* w = work + col;
        if (c[8] == 0 && c[16] == 0 && c[24] == 0 && c[32] == 0 && c[40] == 0 && c[48] == 0 && c[56] == 0) {
            float dc = c[0];
            for (int r = 0; r < 8; ++r) w[r * 8] = dc;
            continue;
        }
        float tmp0 = c[0], tmp1 = c[16], tmp2 = c[32], tmp3 = c[48];
        float tmp10 = tmp0 + tmp2, tmp11 = tmp0 - tmp2;
        float tmp13 = tmp1 + tmp3, tmp12 = (tmp1 - tmp3) * 1.414213562f - tmp13;
        tmp0 = tmp10 + tmp13;
        tmp3 = tmp10 - tmp13;
        tmp1 = tmp11 + tmp12;
        tmp2 = tmp11 - tmp12;

        float tmp4 = c[8], tmp5 = c[24], tmp6 = c[40], tmp7 = c[56];
        float z13 = tmp6 + tmp5, z10 = tmp6 - tmp5, z11 = tmp4 + tmp7, z12 = tmp4 - tmp7;
        tmp7 = z11 + z13;
        tmp11 = (z11 - z13) * 1.414213562f;
        float z5 = (z10 + z12) * 1.847759065f;
        tmp10 = 1.082392200f * z12 - z5;
        tmp12 = -2.613125930f * z10 + z5;
        tmp6 = tmp12 - tmp7;
        tmp5 = tmp11 - tmp6;
        tmp4 = tmp10 + tmp5;

        w[0] = tmp0 + tmp7;
        w[56] = tmp0 - tmp7;
        w[8] = tmp1 + tmp6;
        w[48] = tmp1 - tmp6;
        w[16] = tmp2 + tmp5;
        w[40] = tmp2 - tmp5;
        w[32] = tmp3 + tmp4;
        w[24] = tmp3 - tmp4;
    }
    // Pass 2: rows, straight to samples.
    for (int row = 0; row < 8; ++row) {
        const float* w = work + row * 8;
        uint8_t* o = out + row * stride;
        float tmp10 = w[0] + w[4], tmp11 = w[0] - w[4];
        float tmp13 = w[2] + w[6], tmp12 = (w[2] - w[6]) * 1.414213562f - tmp13;
        float tmp0 = tmp10 + tmp13, tmp3 = tmp10 - tmp13;
        float tmp1 = tmp11 + tmp12, tmp2 = tmp11 - tmp12;

        float z13 = w[5] + w[3], z10 = w[5] - w[3], z11 = w[1] + w[7], z12 = w[1] - w[7];
        float tmp7 = z11 + z13;
        tmp11 = (z11 - z13) * 1.414213562f;
        float z5 = (z10 + z12) * 1.847759065f;
        tmp10 = 1.082392200f * z12 - z5;
        tmp12 = -2.613125930f * z10 + z5;
        float tmp6 = tmp12 - tmp7;
        float tmp5 = tmp11 - tmp6;
        float tmp4 = tmp10 + tmp5;

        o[0] = roundedSample(tmp0 + tmp7);
        o[7] = roundedSample(tmp0 - tmp7);
        o[1] = roundedSample(tmp1 + tmp6);
        o[6] = roundedSample(tmp1 - tmp6);
        o[2] = roundedSample(tmp2 + tmp5);
        o[5] = roundedSample(tmp2 - tmp5);
        o[4] = roundedSample(tmp3 + tmp4);
        o[3] = roundedSample(tmp3 - tmp4);
    }
}


#ifdef VIDSRC_X86

namespace {

// One 1-D AAN pass over eight vectors: element k of the transform is x[k];
// the lanes are independent rows or columns. The same operations in the
// same order as the portable form (GCC and Clang give vector types the
// arithmetic operators); a macro, so that each instruction set's function
// has its own copy.
#define VIDSRC_AAN8(V, x, y, k1414, k1847, k1082, kMinus2613)          \
    do {                                                               \
        V tmp10 = x[0] + x[4], tmp11 = x[0] - x[4];                    \
        V tmp13 = x[2] + x[6], tmp12 = (x[2] - x[6]) * k1414 - tmp13;  \
        V tmp0 = tmp10 + tmp13, tmp3 = tmp10 - tmp13;                  \
        V tmp1 = tmp11 + tmp12, tmp2 = tmp11 - tmp12;                  \
        V z13 = x[5] + x[3], z10 = x[5] - x[3];                        \
        V z11 = x[1] + x[7], z12 = x[1] - x[7];                        \
        V tmp7 = z11 + z13;                                            \
        tmp11 = (z11 - z13) * k1414;                                   \
        V z5 = (z10 + z12) * k1847;                                    \
        tmp10 = k1082 * z12 - z5;                                      \
        tmp12 = kMinus2613 * z10 + z5;                                 \
        V tmp6 = tmp12 - tmp7;                                         \
        V tmp5 = tmp11 - tmp6;                                         \
        V tmp4 = tmp10 + tmp5;                                         \
        y[0] = tmp0 + tmp7;                                            \
        y[7] = tmp0 - tmp7;                                            \
        y[1] = tmp1 + tmp6;                                            \
        y[6] = tmp1 - tmp6;                                            \
        y[2] = tmp2 + tmp5;                                            \
        y[5] = tmp2 - tmp5;                                            \
        y[4] = tmp3 + tmp4;                                            \
        y[3] = tmp3 - tmp4;                                            \
    } while (0)

VIDSRC_SSE2 inline void aan8Sse2(const __m128 x[8], __m128 y[8]) {
    const __m128 k1414 = _mm_set1_ps(1.414213562f), k1847 = _mm_set1_ps(1.847759065f);
    const __m128 k1082 = _mm_set1_ps(1.082392200f), kMinus2613 = _mm_set1_ps(-2.613125930f);
    VIDSRC_AAN8(__m128, x, y, k1414, k1847, k1082, kMinus2613);
}

// Four lanes at a time: columns first (each vector is half a row),
// transpose, rows (each vector is half a column), transpose back, then
// round, level-shift and saturate to bytes.
VIDSRC_SSE2 void inverseTransformSse2Form(const float in[64], uint8_t* out, int stride) {
    __m128 x[8], left[8], right[8];
    for (int r = 0; r < 8; ++r) x[r] = _mm_loadu_ps(in + r * 8);
    aan8Sse2(x, left);  // left[r] = columns 0..3 of row r
    for (int r = 0; r < 8; ++r) x[r] = _mm_loadu_ps(in + r * 8 + 4);
    aan8Sse2(x, right);  // right[r] = columns 4..7 of row r

    __m128 rows[2][8];  // rows[half][k]: row-half (rows 0-3 / 4-7), column k
    for (int half = 0; half < 2; ++half) {
        __m128 a0 = left[4 * half], a1 = left[4 * half + 1], a2 = left[4 * half + 2], a3 = left[4 * half + 3];
        __m128 b0 = right[4 * half], b1 = right[4 * half + 1], b2 = right[4 * half + 2], b3 = right[4 * half + 3];
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
        _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
        __m128 columns[8] = {a0, a1, a2, a3, b0, b1, b2, b3};
        aan8Sse2(columns, rows[half]);
    }
    const __m128 bias = _mm_set1_ps(128.0f);
    for (int half = 0; half < 2; ++half) {
        __m128 a0 = rows[half][0], a1 = rows[half][1], a2 = rows[half][2], a3 = rows[half][3];
        __m128 b0 = rows[half][4], b1 = rows[half][5], b2 = rows[half][6], b3 = rows[half][7];
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
        _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
        const __m128 lo[4] = {a0, a1, a2, a3}, hi[4] = {b0, b1, b2, b3};
        for (int r = 0; r < 4; ++r) {
            __m128i l = _mm_cvtps_epi32(_mm_add_ps(lo[r], bias));
            __m128i h = _mm_cvtps_epi32(_mm_add_ps(hi[r], bias));
            __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(l, h), _mm_setzero_si128());
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (4 * half + r) * stride), bytes);
        }
    }
}

VIDSRC_AVX2 inline void aan8Avx2(const __m256 x[8], __m256 y[8]) {
    const __m256 k1414 = _mm256_set1_ps(1.414213562f), k1847 = _mm256_set1_ps(1.847759065f);
    const __m256 k1082 = _mm256_set1_ps(1.082392200f), kMinus2613 = _mm256_set1_ps(-2.613125930f);
    VIDSRC_AAN8(__m256, x, y, k1414, k1847, k1082, kMinus2613);
}

// m[r] becomes column r of the 8 x 8 matrix whose rows were m[0..7].
VIDSRC_AVX2 inline void transpose8(__m256 m[8]) {
    __m256 t[8], u[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_ps(m[i], m[i + 1]);
        t[i + 1] = _mm256_unpackhi_ps(m[i], m[i + 1]);
    }
    for (int i = 0; i < 8; i += 4) {
        u[i] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(1, 0, 1, 0));
        u[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], _MM_SHUFFLE(3, 2, 3, 2));
        u[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(1, 0, 1, 0));
        u[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], _MM_SHUFFLE(3, 2, 3, 2));
    }
    for (int i = 0; i < 4; ++i) {
        m[i] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x20);
        m[i + 4] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x31);
    }
}

// Eight lanes: each vector a whole row; columns, transpose, rows,
// transpose back.
VIDSRC_AVX2 void inverseTransformAvx2Form(const float in[64], uint8_t* out, int stride) {
    __m256 x[8], y[8];
    for (int r = 0; r < 8; ++r) x[r] = _mm256_loadu_ps(in + r * 8);
    aan8Avx2(x, y);
    transpose8(y);
    aan8Avx2(y, x);
    // x[k] holds column k, lane r for row r: round, saturate to bytes, then
    // transpose the bytes (cheaper than transposing the floats).
    const __m256 bias = _mm256_set1_ps(128.0f);
    __m256i v[8];
    for (int k = 0; k < 8; ++k) v[k] = _mm256_cvtps_epi32(_mm256_add_ps(x[k], bias));
    // Per 128-bit half (rows 0-3, rows 4-7): bytes 4k + r = column k of row r.
    const __m256i left = _mm256_packus_epi16(_mm256_packs_epi32(v[0], v[1]), _mm256_packs_epi32(v[2], v[3]));
    const __m256i right = _mm256_packus_epi16(_mm256_packs_epi32(v[4], v[5]), _mm256_packs_epi32(v[6], v[7]));
    const __m256i byRow = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                           0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i l = _mm256_shuffle_epi8(left, byRow), r = _mm256_shuffle_epi8(right, byRow);
    const __m256i rows01 = _mm256_unpacklo_epi32(l, r);  // rows 0, 1 | rows 4, 5
    const __m256i rows23 = _mm256_unpackhi_epi32(l, r);  // rows 2, 3 | rows 6, 7
    const __m128i pieces[4] = {_mm256_castsi256_si128(rows01), _mm256_castsi256_si128(rows23),
                               _mm256_extracti128_si256(rows01, 1), _mm256_extracti128_si256(rows23, 1)};
    for (int p = 0; p < 4; ++p) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (2 * p) * stride), pieces[p]);
        _mm_storeh_pd(reinterpret_cast<double*>(out + (2 * p + 1) * stride), _mm_castsi128_pd(pieces[p]));
    }
}

}  // namespace

InverseTransformFn inverseTransformSse2() { return cpu::IfRuns({cpu::Feature::Sse2}, &inverseTransformSse2Form); }

InverseTransformFn inverseTransformAvx2() { return cpu::IfRuns({cpu::Feature::Avx2}, &inverseTransformAvx2Form); }

#else

InverseTransformFn inverseTransformSse2() { return nullptr; }
InverseTransformFn inverseTransformAvx2() { return nullptr; }

#endif

InverseTransformFn selectedInverseTransform() {
    static const InverseTransformFn chosen =
        cpu::Fastest({inverseTransformAvx2(), inverseTransformSse2()}, &inverseTransformScalar);
    return chosen;
}

}  // namespace vidsrc
