// Dequantisation and inverse DCT of one 8 x 8 block.
//
// The transform is the separable floating-point AAN algorithm (Arai, Agui,
// Nakajima); its per-coefficient scale factors, the quantiser step and the
// final division by 8 are folded into one multiplier table per quantisation
// table, so dequantisation is a single multiply done while entropy decoding.
#pragma once

#include <cstdint>

namespace vidsrc {

struct DequantTable {
    // multiplier[i] for natural index i: Q[i] * s[row] * s[col] / 8 with
    // s[0] = 1 and s[k] = sqrt(2) * cos(k * pi / 16).
    float multiplier[64];
};

DequantTable makeDequantTable(const uint16_t quant[64]);

// coefficients: dequantised (already multiplied), natural order.
// Writes 8 rows of 8 level-shifted, rounded (to nearest, ties to even) and
// clamped samples, `stride` bytes apart.
using InverseTransformFn = void (*)(const float coefficients[64], uint8_t* out, int stride);

// The portable form; the vector forms compute the same operations in the
// same order (no fused multiply-add), so every form gives the same bytes.
void inverseTransformScalar(const float coefficients[64], uint8_t* out, int stride);
// Null where the processor (or the build's target) lacks the instructions.
InverseTransformFn inverseTransformSse2();
InverseTransformFn inverseTransformAvx2();
// The fastest form this processor runs, chosen once.
InverseTransformFn selectedInverseTransform();
inline void inverseTransform(const float coefficients[64], uint8_t* out, int stride) {
    selectedInverseTransform()(coefficients, out, stride);
}

// A block whose AC coefficients are all zero is flat: one value.
uint8_t flatBlockSample(float dcCoefficient);

}  // namespace vidsrc
