/*
 * Turns a tile of 16 x 16 luma and 8 x 8 chroma samples into BGR lines by adding an amount for B,
 * G and R, derived from the chroma, to each luma sample and limiting the sum to a byte. The scalar
 * form looks the amounts up in tables, the SSE2 form first copies them from there into
 * ChromaTerms, and the AVX2 form computes them. selectedConvertTile settles on one form at its
 * first call and returns the same one afterwards. Tables and masks are built on first use and only
 * read later. A change to one form's arithmetic must be matched in the others.
 */
#include "colour_conversion.h"

#include "cpu/cpu_pick.h"

#include <cmath>
#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VIDSRC_X86 1
// The attribute lets a single function use these instructions whatever the build's target, so a
// function marked with it may run only once the processor is known to support them.
#define VIDSRC_SSE2 __attribute__((target("sse2")))
#define VIDSRC_AVX2 __attribute__((target("avx2")))
#endif

namespace vidsrc {

namespace {

struct ColourTables {
    int16_t crToR[256];
    int16_t cbToB[256];
    int32_t cbCrToG[256][2];  // 16.16 fixed point, rounding half in the Cb half
    uint8_t clamp[1024];      // clamp[v + 384] = v limited to 0..255

    ColourTables() {
        for (int i = 0; i < 256; ++i) {
            double c = i - 128;
            crToR[i] = int16_t(std::lround(1.402 * c));
            cbToB[i] = int16_t(std::lround(1.772 * c));
            // The added 32768 is one half in 16.16, so the later >> 16 rounds the sum of both
            // parts. It stands in one part only, or it would count twice. For cb = 128 and cr =
            // 255 the sum is about -90.7 + 0.5, and the shift gives -91.
            cbCrToG[i][0] = int32_t(std::lround(-0.344136 * c * 65536.0)) + 32768;
            cbCrToG[i][1] = int32_t(std::lround(-0.714136 * c * 65536.0));
        }
        for (int v = 0; v < 1024; ++v) {
            // The bias of 384 lets negative sums index the table. The sums run from 0 - 227 to 255
            // + 225, which is entries 157 to 864, inside the 1024.
            int s = v - 384;
            clamp[v] = uint8_t(s < 0 ? 0 : (s > 255 ? 255 : s));
        }
    }
};

const ColourTables& tables() {
    static const ColourTables t;
    return t;
}

inline uint8_t* lineStart(uint8_t* picture, int stride, int height, int x, int y) {
    return picture + size_t(height - 1 - y) * size_t(stride) + size_t(x) * 3;
}

#ifdef VIDSRC_X86

// What each chroma sample adds to Y for B, G and R (the portable form's
// table values), for the tile's 8 x 8 chroma samples.
struct ChromaTerms {
    // The aligned loads and stores on these arrays rely on the 32-byte alignment: AVX2 stores 16
    // terms at a time, and channel code loads 8 from an offset that is a multiple of 8.
    alignas(32) int16_t b[64];
    alignas(32) int16_t g[64];
    alignas(32) int16_t r[64];
};

inline void chromaTerms(const TileSamples& tile, ChromaTerms& terms) {
    const ColourTables& t = tables();
    for (int i = 0; i < 64; ++i) {
        const int cb = tile.cb[i], cr = tile.cr[i];
        terms.b[i] = t.cbToB[cb];
        terms.r[i] = t.crToR[cr];
        terms.g[i] = int16_t((t.cbCrToG[cb][0] + t.cbCrToG[cr][1]) >> 16);
    }
}

// Sixteen pixels of one line: Y (16 bytes) plus the terms of 8 chroma
// samples, each serving two neighbours; saturation to 0..255 is the
// portable form's clamp (the sums lie within -384..639).
VIDSRC_SSE2 inline __m128i channelSse2(__m128i yLow, __m128i yHigh, const int16_t* terms) {
    // Unpacking t with itself gives t0 t0 t1 t1 and so on, so pixels 0 to 7 take samples 0 to 3
    // and pixels 8 to 15 take samples 4 to 7.
    const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(terms));
    return _mm_packus_epi16(_mm_add_epi16(yLow, _mm_unpacklo_epi16(t, t)), _mm_add_epi16(yHigh, _mm_unpackhi_epi16(t, t)));
}

// Four pixels B G R 0 (one per 32-bit lane) to 12 bytes B G R ... at the
// bottom of the register, zeros above.
VIDSRC_SSE2 inline __m128i packPixelsSse2(__m128i p) {
    const __m128i low3 = _mm_set1_epi64x(0x0000000000FFFFFFll), next3 = _mm_set1_epi64x(0x0000FFFFFF000000ll);
    // Each 64-bit half holds B G R 0 B G R 0. Shifting by one byte moves the second pixel from
    // bytes 4-6 to 3-5, over the unused byte, leaving six packed bytes per half.
    const __m128i halves = _mm_or_si128(_mm_and_si128(p, low3), _mm_and_si128(_mm_srli_epi64(p, 8), next3));
    const __m128i first6 = _mm_set_epi64x(0, 0x0000FFFFFFFFFFFFll);
    // The upper half's six bytes move from 8-13 to 6-11; the mask keeps the shifted copy from
    // disturbing bytes 0-5.
    return _mm_or_si128(_mm_and_si128(halves, first6), _mm_andnot_si128(first6, _mm_srli_si128(halves, 2)));
}

VIDSRC_SSE2 void convertTileSse2Form(const TileSamples& tile, int rows, uint8_t* picture, int stride, int height, int x,
                                     int y) {
    ChromaTerms terms;
    chromaTerms(tile, terms);
    const __m128i zero = _mm_setzero_si128();
    for (int r = 0; r < rows; ++r) {
        const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tile.y + r * 16));
        const __m128i yLow = _mm_unpacklo_epi8(luma, zero), yHigh = _mm_unpackhi_epi8(luma, zero);
        const int c = (r >> 1) * 8;
        const __m128i b = channelSse2(yLow, yHigh, terms.b + c);
        const __m128i g = channelSse2(yLow, yHigh, terms.g + c);
        const __m128i red = channelSse2(yLow, yHigh, terms.r + c);
        const __m128i bgLow = _mm_unpacklo_epi8(b, g), bgHigh = _mm_unpackhi_epi8(b, g);
        const __m128i rLow = _mm_unpacklo_epi8(red, zero), rHigh = _mm_unpackhi_epi8(red, zero);
        const __m128i c0 = packPixelsSse2(_mm_unpacklo_epi16(bgLow, rLow));
        const __m128i c1 = packPixelsSse2(_mm_unpackhi_epi16(bgLow, rLow));
        const __m128i c2 = packPixelsSse2(_mm_unpacklo_epi16(bgHigh, rHigh));
        const __m128i c3 = packPixelsSse2(_mm_unpackhi_epi16(bgHigh, rHigh));
        __m128i* out = reinterpret_cast<__m128i*>(lineStart(picture, stride, height, x, y + r));
        // Four groups of 12 bytes become three stores of 16, split 12 + 4, 8 + 8 and 4 + 12. The
        // OR works because packPixelsSse2 leaves zeros above its 12 bytes. The 48 bytes are
        // exactly 16 pixels, so nothing to the right of the tile is touched.
        _mm_storeu_si128(out, _mm_or_si128(c0, _mm_slli_si128(c1, 12)));
        _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(c1, 4), _mm_slli_si128(c2, 8)));
        _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(c2, 8), _mm_slli_si128(c3, 4)));
    }
}

// Byte selectors that put 16 B, G or R bytes at their places among the 48
// bytes of 16 BGR pixels: kInterleave[part][channel], 0x80 = zero.
struct InterleaveMasks {
    alignas(16) uint8_t m[3][3][16];
    InterleaveMasks() {
        for (int part = 0; part < 3; ++part)
            for (int channel = 0; channel < 3; ++channel)
                for (int j = 0; j < 16; ++j) {
                    // Output byte 16 (part 1, j = 0) has 16 % 3 = 1 and 16 / 3 = 5, so it takes G
                    // of pixel 5, while the B and R masks put zero there.
                    const int at = 16 * part + j;
                    m[part][channel][j] = uint8_t(at % 3 == channel ? at / 3 : 0x80);
                }
    }
};

const InterleaveMasks& interleaveMasks() {
    static const InterleaveMasks masks;
    return masks;
}

// The same terms in arithmetic, sixteen samples at a time: integer
// formulas that give the tables' values for every sample (the tests compare
// all 256 x 256 pairs): B = (1.772 c) as (c * 29033 + 8164) >> 14,
// R = (c * 5743 + 2048) >> 12, G = (cb * -1443411 + cr * -2995303 + 2097176) >> 22,
// with c the sample minus 128.
VIDSRC_AVX2 inline __m256i termAvx2(__m256i c, __m256i factorAndBias, int shift) {
    const __m256i one = _mm256_set1_epi16(1);
    // Pairing each c with 1 makes madd compute c * factor + 1 * bias in 32 bits. For cb = 255, 127
    // * 29033 + 8164 = 3695355, and >> 14 gives 225. Unpack and pack both work within 128-bit
    // halves, so the samples come back in order.
    const __m256i low = _mm256_madd_epi16(_mm256_unpacklo_epi16(c, one), factorAndBias);
    const __m256i high = _mm256_madd_epi16(_mm256_unpackhi_epi16(c, one), factorAndBias);
    return _mm256_packs_epi32(_mm256_srai_epi32(low, shift), _mm256_srai_epi32(high, shift));
}

VIDSRC_AVX2 inline __m256i widenSigned(__m256i v, bool high) {
    // Interleaving each word with a word of its sign bits gives the sign-extended 32-bit value.
    const __m256i sign = _mm256_srai_epi16(v, 15);
    return high ? _mm256_unpackhi_epi16(v, sign) : _mm256_unpacklo_epi16(v, sign);
}

VIDSRC_AVX2 inline void chromaTermsAvx2(const TileSamples& tile, ChromaTerms& terms) {
    const __m256i offset = _mm256_set1_epi16(128);
    // The factor sits in the low word, to meet c, and the bias in the high word, to meet the 1.
    // Both must stay below 32768, since madd reads signed words.
    const __m256i blue = _mm256_set1_epi32(int32_t(uint32_t(29033) | uint32_t(8164) << 16));
    const __m256i red = _mm256_set1_epi32(int32_t(uint32_t(5743) | uint32_t(2048) << 16));
    // These factors do not fit 16 bits, so green needs full 32-bit products. Their sum stays below
    // 2^30 in size even for c = -128 in both samples.
    const __m256i greenCb = _mm256_set1_epi32(-1443411), greenCr = _mm256_set1_epi32(-2995303);
    const __m256i greenBias = _mm256_set1_epi32(2097176);
    for (int i = 0; i < 64; i += 16) {
        const __m256i cb = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tile.cb + i))), offset);
        const __m256i cr = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tile.cr + i))), offset);
        _mm256_store_si256(reinterpret_cast<__m256i*>(terms.b + i), termAvx2(cb, blue, 14));
        _mm256_store_si256(reinterpret_cast<__m256i*>(terms.r + i), termAvx2(cr, red, 12));
        __m256i green[2];
        for (int half = 0; half < 2; ++half) {
            const __m256i sum = _mm256_add_epi32(
                _mm256_add_epi32(_mm256_mullo_epi32(widenSigned(cb, half), greenCb),
                                 _mm256_mullo_epi32(widenSigned(cr, half), greenCr)),
                greenBias);
            green[half] = _mm256_srai_epi32(sum, 22);
        }
        _mm256_store_si256(reinterpret_cast<__m256i*>(terms.g + i), _mm256_packs_epi32(green[0], green[1]));
    }
}

VIDSRC_AVX2 inline __m256i channelAvx2(__m256i yLow, __m256i yHigh, const int16_t* terms) {
    const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(terms));
    // Both halves get the same terms because they hold two lines that share a chroma row.
    const __m256i low = _mm256_broadcastsi128_si256(_mm_unpacklo_epi16(t, t));
    const __m256i high = _mm256_broadcastsi128_si256(_mm_unpackhi_epi16(t, t));
    return _mm256_packus_epi16(_mm256_add_epi16(yLow, low), _mm256_add_epi16(yHigh, high));
}

// Two lines at a time (they share their chroma samples): one per 128-bit
// half of each register.
VIDSRC_AVX2 void convertTileAvx2Form(const TileSamples& tile, int rows, uint8_t* picture, int stride, int height, int x,
                                     int y) {
    ChromaTerms terms;
    chromaTermsAvx2(tile, terms);
    const InterleaveMasks& im = interleaveMasks();
    __m256i mask[3][3];
    for (int part = 0; part < 3; ++part)
        for (int channel = 0; channel < 3; ++channel)
            mask[part][channel] =
                _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(im.m[part][channel])));
    const __m256i zero = _mm256_setzero_si256();
    // Each step reads 32 luma bytes and writes two lines, so rows must be even.
    for (int r = 0; r < rows; r += 2) {
        const __m256i luma = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tile.y + r * 16));
        const __m256i yLow = _mm256_unpacklo_epi8(luma, zero), yHigh = _mm256_unpackhi_epi8(luma, zero);
        const int c = (r >> 1) * 8;
        const __m256i channels[3] = {channelAvx2(yLow, yHigh, terms.b + c), channelAvx2(yLow, yHigh, terms.g + c),
                                     channelAvx2(yLow, yHigh, terms.r + c)};
        uint8_t* top = lineStart(picture, stride, height, x, y + r);
        uint8_t* below = lineStart(picture, stride, height, x, y + r + 1);
        for (int part = 0; part < 3; ++part) {
            // For each output byte exactly one of the three shuffles supplies a value and the
            // others give zero, so OR merges the channels.
            const __m256i v = _mm256_or_si256(
                _mm256_or_si256(_mm256_shuffle_epi8(channels[0], mask[part][0]),
                                _mm256_shuffle_epi8(channels[1], mask[part][1])),
                _mm256_shuffle_epi8(channels[2], mask[part][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(top + 16 * part), _mm256_castsi256_si128(v));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(below + 16 * part), _mm256_extracti128_si256(v, 1));
        }
    }
}

#endif  // VIDSRC_X86

}  // namespace

// Tight inner loop: one chroma pair serves a 2 x 2 block of pixels.
void convertTileScalar(const TileSamples& tile, int rows, uint8_t* picture, int stride, int height, int x, int y) {
    const ColourTables& t = tables();
    // Moved to the entry for 0, so that the sums, negative ones included, index it directly.
    const uint8_t* clamp = t.clamp + 384;
    for (int r = 0; r < rows; ++r) {
        uint8_t* out = lineStart(picture, stride, height, x, y + r);
        const uint8_t* ySamples = tile.y + r * 16;
        const uint8_t* cb = tile.cb + (r >> 1) * 8;
        const uint8_t* cr = tile.cr + (r >> 1) * 8;
        for (int c = 0; c < 8; ++c) {
            // For y = 200, cb = 128, cr = 255 the terms are R +178, G -91 and B 0, giving R 255
            // (limited from 378), G 109 and B 200.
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

#ifdef VIDSRC_X86

ConvertTileFn convertTileSse2() { return cpu::IfRuns({cpu::Feature::Sse2}, &convertTileSse2Form); }

ConvertTileFn convertTileAvx2() { return cpu::IfRuns({cpu::Feature::Avx2}, &convertTileAvx2Form); }

#else

ConvertTileFn convertTileSse2() { return nullptr; }
ConvertTileFn convertTileAvx2() { return nullptr; }

#endif

ConvertTileFn selectedConvertTile() {
    // Initialising a local static is thread-safe and happens once, so later calls only read the
    // pointer.
    static const ConvertTileFn chosen = cpu::Fastest({convertTileAvx2(), convertTileSse2()}, &convertTileScalar);
    return chosen;
}

}  // namespace vidsrc
