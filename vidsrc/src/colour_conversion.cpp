#include "colour_conversion.h"

#include <cmath>

namespace vidsrc {

namespace {

struct ColourTables {
    int32_t crToR[256];
    int32_t cbToB[256];
    int32_t cbCrToG[256][2];  // 16.16 fixed point, rounding half in the Cb half
    uint8_t clamp[1024];      // clamp[v + 384] = v limited to 0..255

    ColourTables() {
        for (int i = 0; i < 256; ++i) {
            double c = i - 128;
            crToR[i] = int32_t(std::lround(1.402 * c));
            cbToB[i] = int32_t(std::lround(1.772 * c));
            cbCrToG[i][0] = int32_t(std::lround(-0.344136 * c * 65536.0)) + 32768;
            cbCrToG[i][1] = int32_t(std::lround(-0.714136 * c * 65536.0));
        }
        for (int v = 0; v < 1024; ++v) {
            int s = v - 384;
            clamp[v] = uint8_t(s < 0 ? 0 : (s > 255 ? 255 : s));
        }
    }
};

const ColourTables& tables() {
    static const ColourTables t;
    return t;
}

}  // namespace

// Tight inner loop: one chroma pair serves a 2 x 2 block of pixels.
void convertTile(const TileSamples& tile, int rows, uint8_t* picture, int stride, int height, int x, int y) {
    const ColourTables& t = tables();
    const uint8_t* clamp = t.clamp + 384;
    for (int r = 0; r < rows; ++r) {
        uint8_t* out = picture + size_t(height - 1 - (y + r)) * size_t(stride) + size_t(x) * 3;
        const uint8_t* ySamples = tile.y + r * 16;
        const uint8_t* cb = tile.cb + (r >> 1) * 8;
        const uint8_t* cr = tile.cr + (r >> 1) * 8;
        for (int c = 0; c < 8; ++c) {
            int addR = t.crToR[cr[c]];
            int addB = t.cbToB[cb[c]];
            int addG = (t.cbCrToG[cb[c]][0] + t.cbCrToG[cr[c]][1]) >> 16;
            int y0 = ySamples[2 * c], y1 = ySamples[2 * c + 1];
            out[0] = clamp[y0 + addB];
            out[1] = clamp[y0 + addG];
            out[2] = clamp[y0 + addR];
            out[3] = clamp[y1 + addB];
            out[4] = clamp[y1 + addG];
            out[5] = clamp[y1 + addR];
            out += 6;
        }
    }
}

}  // namespace vidsrc
