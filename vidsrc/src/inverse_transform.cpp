#include "inverse_transform.h"

#include <cmath>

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
void inverseTransform(const float in[64], uint8_t* out, int stride) {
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

}  // namespace vidsrc
