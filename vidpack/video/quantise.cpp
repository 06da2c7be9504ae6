// Quantisation with reciprocals: the JPEG Annex K tables K.1 (luminance) and
// K.2 (chrominance) scaled by 50% (quality 75), and floor(65536 / q) + 1.
#include <cstdlib>

#include "video/video_coder.h"

namespace vidpack::video {

namespace {

// ITU-T T.81 Table K.1 and Table K.2, natural order.
constexpr uint16_t kAnnexKLuminance[kBlockCoefficients] = {
    16, 11, 10, 16, 24, 40, 51, 61,
    12, 12, 14, 19, 26, 58, 60, 55,
    14, 13, 16, 24, 40, 57, 69, 56,
    14, 17, 22, 29, 51, 87, 80, 62,
    18, 22, 37, 56, 68, 109, 103, 77,
    24, 35, 55, 64, 81, 104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101,
    72, 92, 95, 98, 112, 100, 103, 99,
};
constexpr uint16_t kAnnexKChrominance[kBlockCoefficients] = {
    17, 18, 24, 47, 99, 99, 99, 99,
    18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99,
    47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
};

constexpr QuantTable MakeQuantTable(const uint16_t (&annexK)[kBlockCoefficients])
{
    QuantTable table{};
    for (int i = 0; i < kBlockCoefficients; ++i) {
        table.q[i] = static_cast<uint16_t>((annexK[i] * 50 + 50) / 100);
        table.reciprocal[i] = 65536u / table.q[i] + 1u;
        table.q4[i] = static_cast<uint16_t>(4u * table.q[i]);
        table.reciprocal16[i] = static_cast<uint16_t>(table.reciprocal[i]);
    }
    return table;
}

}  // namespace

const QuantTable kLuminanceQuant = MakeQuantTable(kAnnexKLuminance);
const QuantTable kChrominanceQuant = MakeQuantTable(kAnnexKChrominance);
constexpr bool AllAtMost(const QuantTable &table, int limit)
{
    for (uint16_t q : table.q)
        if (q > limit)
            return false;
    return true;
}
static_assert(AllAtMost(MakeQuantTable(kAnnexKLuminance), kQuantThresholdIsImpliedUpTo) &&
                  AllAtMost(MakeQuantTable(kAnnexKChrominance), kQuantThresholdIsImpliedUpTo),
              "vector quantisation leaves out the 4q test");
static_assert(MakeQuantTable(kAnnexKLuminance).reciprocal[63] < 65536u &&
                  MakeQuantTable(kAnnexKChrominance).reciprocal[0] < 65536u,
              "reciprocals fit 16-bit lanes");

void Quantise(const int32_t in[kBlockCoefficients], const QuantTable &table,
              int16_t out[kBlockCoefficients])
{
    // The transform output is 8 times the DCT, so |x| / (8 q) rounded is
    // ((|x| + 4q) >> 3) / q, with the division done by the reciprocal.
    // Written without branches: coefficient signs and the 4q threshold are
    // unpredictable, and the loop vectorises this way.
    for (int i = 0; i < kBlockCoefficients; ++i) {
        const int32_t x = in[i];
        const uint32_t magnitude = static_cast<uint32_t>(x < 0 ? -x : x);
        const uint32_t q4 = 4u * table.q[i];
        const uint32_t scaled = (((magnitude + q4) >> 3) * table.reciprocal[i]) >> 16;
        const int32_t v = static_cast<int32_t>(magnitude >= q4 ? scaled : 0u);
        out[i] = static_cast<int16_t>(x < 0 ? -v : v);
    }
}

}  // namespace vidpack::video
