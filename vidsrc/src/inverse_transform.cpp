#include "inverse_transform.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace vidsrc {

namespace {

inline uint8_t clampSample(float v) {
    // v is bounded by the clamped coefficients (well inside int range);
    // +128 undoes the level shift, +0.5 rounds.
    int i = int(v + 128.5f);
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

        o[0] = clampSample(tmp0 + tmp7);
        o[7] = clampSample(tmp0 - tmp7);
        o[1] = clampSample(tmp1 + tmp6);
        o[6] = clampSample(tmp1 - tmp6);
        o[2] = clampSample(tmp2 + tmp5);
        o[5] = clampSample(tmp2 - tmp5);
        o[4] = clampSample(tmp3 + tmp4);
        o[3] = clampSample(tmp3 - tmp4);
    }
}


#if defined(__SSE2__)

namespace {

// One 1-D AAN pass over eight vectors: element k of the transform is x[k];
// the four lanes are four independent rows or columns. GCC and Clang give
// __m128 the arithmetic operators.
inline void aan8(const __m128 x[8], __m128 y[8]) {
    const __m128 k1414 = _mm_set1_ps(1.414213562f), k1847 = _mm_set1_ps(1.847759065f);
    const __m128 k1082 = _mm_set1_ps(1.082392200f), kMinus2613 = _mm_set1_ps(-2.613125930f);
    __m128 tmp10 = x[0] + x[4], tmp11 = x[0] - x[4];
    __m128 tmp13 = x[2] + x[6], tmp12 = (x[2] - x[6]) * k1414 - tmp13;
    __m128 tmp0 = tmp10 + tmp13, tmp3 = tmp10 - tmp13;
    __m128 tmp1 = tmp11 + tmp12, tmp2 = tmp11 - tmp12;

    __m128 z13 = x[5] + x[3], z10 = x[5] - x[3], z11 = x[1] + x[7], z12 = x[1] - x[7];
    __m128 tmp7 = z11 + z13;
    tmp11 = (z11 - z13) * k1414;
    __m128 z5 = (z10 + z12) * k1847;
    tmp10 = k1082 * z12 - z5;
    tmp12 = kMinus2613 * z10 + z5;
    __m128 tmp6 = tmp12 - tmp7;
    __m128 tmp5 = tmp11 - tmp6;
    __m128 tmp4 = tmp10 + tmp5;

    y[0] = tmp0 + tmp7;
    y[7] = tmp0 - tmp7;
    y[1] = tmp1 + tmp6;
    y[6] = tmp1 - tmp6;
    y[2] = tmp2 + tmp5;
    y[5] = tmp2 - tmp5;
    y[4] = tmp3 + tmp4;
    y[3] = tmp3 - tmp4;
}

}  // namespace

// Tight inner loop, four lanes at a time: columns first (each vector is
// half a row), transpose, rows (each vector is half a column), transpose
// back, then round, level-shift and saturate to bytes.
void inverseTransform(const float in[64], uint8_t* out, int stride) {
    __m128 x[8], left[8], right[8];
    for (int r = 0; r < 8; ++r) x[r] = _mm_loadu_ps(in + r * 8);
    aan8(x, left);  // left[r] = columns 0..3 of row r
    for (int r = 0; r < 8; ++r) x[r] = _mm_loadu_ps(in + r * 8 + 4);
    aan8(x, right);  // right[r] = columns 4..7 of row r

    __m128 rows[2][8];  // rows[half][k]: row-half (rows 0-3 / 4-7), column k
    for (int half = 0; half < 2; ++half) {
        __m128 a0 = left[4 * half], a1 = left[4 * half + 1], a2 = left[4 * half + 2], a3 = left[4 * half + 3];
        __m128 b0 = right[4 * half], b1 = right[4 * half + 1], b2 = right[4 * half + 2], b3 = right[4 * half + 3];
        _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
        _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
        __m128 columns[8] = {a0, a1, a2, a3, b0, b1, b2, b3};
        aan8(columns, rows[half]);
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

#else

void inverseTransform(const float in[64], uint8_t* out, int stride) { inverseTransformScalar(in, out, stride); }

#endif

}  // namespace vidsrc
