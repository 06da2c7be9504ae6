#include "picture_decoder.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "amv_tables.h"
#include "colour_conversion.h"
#include "entropy_decoder.h"
#include "inverse_transform.h"

namespace vidsrc {

namespace {

struct ComponentTables {
    HuffmanTable dc;
    HuffmanTable ac;
    DequantTable dequant;
};

struct DecoderTables {
    ComponentTables luma{HuffmanTable(kLumaDc), HuffmanTable(kLumaAc), makeDequantTable(kLumaQuant)};
    ComponentTables chroma{HuffmanTable(kChromaDc), HuffmanTable(kChromaAc), makeDequantTable(kChromaQuant)};
};

const DecoderTables& decoderTables() {
    static const DecoderTables t;
    return t;
}

// A DC value (sum of differences) of valid 8-bit data lies in -1024..1023;
// damaged data could drift without bound, so the prediction is held to the
// 11-bit category range, which also keeps the transform's values bounded.
inline int32_t clampDc(int32_t v) { return v < -2047 ? -2047 : (v > 2047 ? 2047 : v); }

// Sets the 64 coefficients to zero (a few vector stores; the library's
// memset starts slowly for so small an area).
inline void clearBlock(float coefficients[64]) {
#if defined(__SSE2__)
    for (int i = 0; i < 64; i += 4) _mm_store_ps(coefficients + i, _mm_setzero_ps());
#else
    std::memset(coefficients, 0, 64 * sizeof(float));
#endif
}

// Decodes one block; false on a bit pattern that is no code or a run past
// the 64th coefficient.
bool decodeBlock(BitReader& bits, const ComponentTables& t, int32_t& dcPrediction, uint8_t* out, int stride,
                 InverseTransformFn transform) {
    int category = bits.decode(t.dc);
    if (category < 0 || category > 11) return false;
    int32_t diff = category ? bits.receiveExtend(category) : 0;
    dcPrediction = clampDc(dcPrediction + diff);

    alignas(16) float coefficients[64];
    bool hasAc = false;
    for (int k = 1; k < 64;) {
        bits.fill();
        const int fast = t.ac.fastAc_[bits.peek(HuffmanTable::kFastBits)];
        if (fast) {
            k += (fast >> 4) & 15;
            bits.skip(fast & 15);
            if (k > 63) return false;
            if (!hasAc) {
                clearBlock(coefficients);
                hasAc = true;
            }
            const int natural = kZigZag[k];
            coefficients[natural] = float(fast >> 8) * t.dequant.multiplier[natural];
            ++k;
            continue;
        }
        int symbol = bits.decode(t.ac);
        if (symbol < 0) return false;
        int run = symbol >> 4, size = symbol & 15;
        if (size == 0) {
            if (run != 15) break;  // end of block
            k += 16;
            continue;
        }
        k += run;
        if (k > 63) return false;
        if (!hasAc) {
            clearBlock(coefficients);
            hasAc = true;
        }
        int natural = kZigZag[k];
        coefficients[natural] = float(bits.receiveExtend(size)) * t.dequant.multiplier[natural];
        ++k;
    }
    float dc = float(dcPrediction) * t.dequant.multiplier[0];
    if (!hasAc) {
        uint8_t v = flatBlockSample(dc);
        for (int r = 0; r < 8; ++r) std::memset(out + r * stride, v, 8);
        return true;
    }
    coefficients[0] = dc;
    transform(coefficients, out, stride);
    return true;
}

}  // namespace

PictureDecoder::PictureDecoder(int width, int height, InverseTransformFn transform, ConvertTileFn convert)
    : width_(width),
      height_(height),
      tileColumns_(width / 16),
      tileRows_((height + 15) / 16),
      transform_(transform),
      convert_(convert) {}

void PictureDecoder::copyTilesFrom(const uint8_t* source, uint8_t* picture, int firstTile) const {
    if (firstTile >= tileColumns_ * tileRows_) return;
    const size_t stride = size_t(width_) * 3;
    const int ty = firstTile / tileColumns_, tx = firstTile % tileColumns_;
    // Rows are stored bottom-up: the rest of this tile row, then every line
    // below it, which lie together at the start of the area.
    const int top = ty * 16, lines = height_ - top < 16 ? height_ - top : 16;
    for (int r = 0; r < lines; ++r) {
        const size_t at = size_t(height_ - 1 - (top + r)) * stride + size_t(tx) * 16 * 3;
        std::memcpy(picture + at, source + at, stride - size_t(tx) * 16 * 3);
    }
    const int below = height_ - top - lines;
    if (below > 0) std::memcpy(picture, source, size_t(below) * stride);
}

PictureResult PictureDecoder::decode(const uint8_t* payload, size_t size, uint8_t* picture) const {
    const DecoderTables& tables = decoderTables();
    PictureResult result;
    result.tilesTotal = tileColumns_ * tileRows_;

    size_t start = 0;
    if (size >= 2 && payload[0] == 0xFF && payload[1] == 0xD8) {
        start = 2;
    } else {
        // Without a start-of-image the data is decoded anyway: it is all there is.
        result.problem = "picture does not start with FF D8";
    }
    BitReader bits(payload + start, size - start);
    int32_t dcY = 0, dcCb = 0, dcCr = 0;  // DC predictions restart every picture
    TileSamples tile;
    const int stride = width_ * 3;

    for (int ty = 0; ty < tileRows_; ++ty) {
        const int rows = (height_ - ty * 16) >= 16 ? 16 : height_ - ty * 16;
        for (int tx = 0; tx < tileColumns_; ++tx) {
            bool ok = decodeBlock(bits, tables.luma, dcY, tile.y, 16, transform_) &&
                      decodeBlock(bits, tables.luma, dcY, tile.y + 8, 16, transform_) &&
                      decodeBlock(bits, tables.luma, dcY, tile.y + 128, 16, transform_) &&
                      decodeBlock(bits, tables.luma, dcY, tile.y + 136, 16, transform_) &&
                      decodeBlock(bits, tables.chroma, dcCb, tile.cb, 8, transform_) &&
                      decodeBlock(bits, tables.chroma, dcCr, tile.cr, 8, transform_);
            if (!ok || bits.overrun()) {
                result.problem = ok ? "picture data ends before the last tile" : "invalid entropy-coded data";
                result.problemOffset = start + bits.position(payload + start);
                return result;
            }
            convert_(tile, rows, picture, stride, height_, tx * 16, ty * 16);
            ++result.tilesDecoded;
        }
    }
    return result;
}

}  // namespace vidsrc
