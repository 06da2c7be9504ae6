// Stages of the picture coder, in pipeline order:
//   tiling and colour conversion  -> TileSamples        (tile_samples.cpp)
//   forward transform             -> 8x8 int32 block     (forward_dct.cpp)
//   quantisation                  -> TileCoefficients    (quantise.cpp)
//   entropy coding + bit writer   -> payload bytes       (entropy_coder.cpp,
//                                                         entropy_block.h)
// EncodePicture (picture_coder.cpp) runs them tile by tile. The files above
// are the plain (scalar) reference; kernels_sse2.cpp and kernels_avx2.cpp
// hold vector forms of the per-tile work that give the same bytes and are
// chosen at run time (VideoKernels below).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "encoder_internal.h"

namespace vidpack::video {

constexpr int kTileSize = 16;           // pixels across and down a full tile
constexpr int kBlockCoefficients = 64;

// One tile's samples: Y 16x16, Cb and Cr 8x8 (2x2 subsampled), row-major.
// Cb and Cr share rows of 16 bytes (Cb in 0..7, Cr in 8..15) so that both
// chroma blocks sit side by side like the two luminance blocks of a row.
struct TileSamples {
    uint8_t y[kTileSize * kTileSize];
    uint8_t chroma[8][16];
    uint8_t *cb(int row) { return chroma[row]; }
    uint8_t *cr(int row) { return chroma[row] + 8; }
    const uint8_t *cb(int row) const { return chroma[row]; }
    const uint8_t *cr(int row) const { return chroma[row] + 8; }
};

// Quantised blocks of one tile in natural (row-major) order, in coding
// order: Y upper-left, Y upper-right, Y lower-left, Y lower-right, Cb, Cr.
// nonZero[b] has bit i set when block[b][i] is not 0.
struct TileCoefficients {
    int16_t block[6][kBlockCoefficients];
    uint64_t nonZero[6];
};

// Bit i set when coefficient i is not 0.
uint64_t NonZeroMask(const int16_t block[kBlockCoefficients]);

// --- Colour conversion (tile_samples.cpp) ---------------------------------

// Eight tables of 256 entries: entry i of table k is (F[k] * i + A[k]) >> 2,
// the JFIF (BT.601 full range) coefficients at 14 fractional bits.
struct ColourTables {
    std::array<int32_t, 256> t[8];
};
extern const ColourTables kColourTables;

struct YCbCr {
    uint8_t y, cb, cr;
};
YCbCr ConvertPixel(uint8_t blue, uint8_t green, uint8_t red);

// Builds a tile's samples from the caller's rows. tileOrigin points at the
// tile's top-left pixel, rowBytes is the picture's row length, lines is 16
// for a full tile and 8 for a half-row tile (whose chroma rows 4..7 repeat
// row 3).
void BuildTileSamples(const uint8_t *tileOrigin, size_t rowBytes, int lines, TileSamples &tile);

// --- Forward transform (forward_dct.cpp) ----------------------------------

// Level-shifts an 8x8 block of samples (stride in bytes) and transforms it:
// eight times the orthonormal 2-D DCT, rounded, in natural order.
void ForwardDct(const uint8_t *samples, size_t stride, int32_t out[kBlockCoefficients]);

// --- Quantisation (quantise.cpp) ------------------------------------------

struct QuantTable {
    uint16_t q[kBlockCoefficients];          // natural order
    uint32_t reciprocal[kBlockCoefficients]; // floor(65536 / q) + 1
    // The same for 16-bit vector lanes: 4q, and the reciprocal, which fits
    // 16 bits for every q >= 2 (here q >= 5).
    uint16_t q4[kBlockCoefficients];
    uint16_t reciprocal16[kBlockCoefficients];
};
extern const QuantTable kLuminanceQuant;
extern const QuantTable kChrominanceQuant;

// For q up to 256 the threshold |x| < 4q needs no test of its own: then
// t = (|x| + 4q) >> 3 <= q - 1 and t * (floor(65536 / q) + 1) < 65536, so the
// reciprocal product is 0 already. Both tables stay in that range (checked
// in quantise.cpp); vector kernels rely on it.
constexpr int kQuantThresholdIsImpliedUpTo = 256;

void Quantise(const int32_t in[kBlockCoefficients], const QuantTable &table,
              int16_t out[kBlockCoefficients]);

// --- Entropy coding (entropy_coder.cpp) -----------------------------------

// Natural index read at zig-zag position k.
extern const uint8_t (&kZigZag)[kBlockCoefficients];

// A code and its length in one word, so that a symbol costs one load.
struct HuffmanCode {
    uint32_t packed;   // code << 8 | length; length 0: the symbol has no code
    constexpr uint32_t code() const { return packed >> 8; }
    constexpr int length() const { return static_cast<int>(packed & 0xFF); }
};
struct DcHuffmanTable {
    HuffmanCode symbol[12];    // by magnitude category
};
struct AcHuffmanTable {
    HuffmanCode symbol[256];   // by run * 16 + category
};
extern const DcHuffmanTable kLuminanceDc;
extern const DcHuffmanTable kChrominanceDc;
extern const AcHuffmanTable kLuminanceAc;
extern const AcHuffmanTable kChrominanceAc;

// Appends bits most significant first; a packed 0xFF byte is followed by a
// stuffed 0x00. Pending bits wait in a 64-bit accumulator, which leaves as
// eight bytes at once when it is full: one (rarely taken) branch per 64
// bits rather than per 32.
class BitWriter {
public:
    explicit BitWriter(uint8_t *out) : out_(out) {}

    // Appends the bitCount low bits of value (1 <= bitCount <= 32; the
    // bits above bitCount must be 0).
    void Write(uint32_t value, int bitCount)
    {
        freeBits_ -= bitCount;
        if (freeBits_ >= 0) {
            pending_ = (pending_ << bitCount) | value;
            return;
        }
        // The accumulator takes the value's first bitCount - overflow bits
        // and goes out; the overflow bits stay. The bits above them in
        // pending_ are stale and are shifted out before the next emit.
        const int overflow = -freeBits_;
        EmitWord((pending_ << (bitCount - overflow)) | (uint64_t{value} >> overflow));
        pending_ = value;
        freeBits_ += 64;
    }

    // Completes a partial byte with 1-bits (seven 1-bits are written, what
    // does not fill a byte is dropped) and emits every pending byte.
    void Fill();
    void WriteMarker(uint8_t second) { *out_++ = 0xFF; *out_++ = second; }
    uint8_t *Position() const { return out_; }

private:
    // Emits 64 bits, oldest first.
    void EmitWord(uint64_t word)
    {
        // A 0xFF byte (a zero byte of ~word) needs stuffing.
        constexpr uint64_t kLow = 0x0101010101010101u, kHigh = 0x8080808080808080u;
        if (((~word - kLow) & word & kHigh) == 0) {
            const uint64_t bigEndian = __builtin_bswap64(word);
            __builtin_memcpy(out_, &bigEndian, 8);
            out_ += 8;
        } else {
            out_ = EmitStuffedWord(out_, word);
        }
    }
    // Not a member: the writer's address must not escape, so that its fields
    // can stay in registers while a block is coded.
    static uint8_t *EmitStuffedWord(uint8_t *out, uint64_t word);
    void EmitByte(uint8_t byte)
    {
        *out_++ = byte;
        if (byte == 0xFF)
            *out_++ = 0x00;
    }

    uint8_t *out_;
    uint64_t pending_ = 0;   // the low 64 - freeBits_ bits are pending
    int freeBits_ = 64;
};

// Largest output of one tile: 6 blocks of at most 65 symbols, each at
// most 16 code bits and 16 value bits, doubled by byte stuffing.
constexpr size_t kMaxTileBytes = 6u * 65u * 32u / 8u * 2u;
static_assert(kMaxTileBytes == AMV_MAX_TILE_BYTES, "public bound follows the tile bound");

// Codes a tile's six blocks with the writer and the DC predictions of Y,
// Cb and Cr (entropy_block.h).
using TileCodingFunction = void (*)(BitWriter &writer, int dcPrediction[3], const TileCoefficients &tile);
void CodeTileScalar(BitWriter &writer, int dcPrediction[3], const TileCoefficients &tile);

// Codes one picture's tiles into a payload. The writer stores only complete
// bytes of the picture's stream, so the payload needs room for exactly the
// bytes coded (at most AMV_MAX_VIDEO_PAYLOAD).
class EntropyCoder {
public:
    explicit EntropyCoder(uint8_t *payload, TileCodingFunction codeTile = CodeTileScalar);
    void BeginPicture();                          // DC predictions 0, start marker
    void CodeTile(const TileCoefficients &tile);
    size_t FinishPicture();                       // fill, end marker; payload bytes

private:
    uint8_t *payload_;
    TileCodingFunction codeTile_;
    int dcPrediction_[3] = {0, 0, 0};   // Y, Cb, Cr
    BitWriter writer_;
};

// --- Kernels --------------------------------------------------------------

// The per-tile arithmetic, in a scalar form and in vector forms chosen at
// run time (kernels_sse2.cpp, kernels_avx2.cpp). Every form gives the same
// bytes; the scalar one above is the reference.
struct VideoKernels {
    const char *name;
    // BuildTileSamples.
    void (*buildTileSamples)(const uint8_t *tileOrigin, size_t rowBytes, int lines, TileSamples &tile);
    // ForwardDct followed by Quantise, for two 8x8 blocks with the same
    // stride and table (the two blocks of a luminance row, or Cb and Cr),
    // with the NonZeroMask of each result.
    void (*transformQuantisePair)(const uint8_t *first, const uint8_t *second, size_t stride,
                                  const QuantTable &table, int16_t firstOut[kBlockCoefficients],
                                  int16_t secondOut[kBlockCoefficients], uint64_t nonZero[2]);
    // Huffman coding of one tile (CodeTileScalar or a form of it compiled
    // for the kernels' instruction set).
    TileCodingFunction codeTile;
};

const VideoKernels &ScalarKernels();
const VideoKernels *Sse2Kernels();   // null where the processor or build lacks SSE2
const VideoKernels *Avx2Kernels();   // null where the processor or build lacks AVX2
// The fastest kernels this processor runs, chosen once.
const VideoKernels &SelectedKernels();

// --- Picture flow (picture_coder.cpp) -------------------------------------

// Codes one caller picture into a "00dc" payload at out; returns its size
// (at most AMV_MAX_VIDEO_PAYLOAD for the geometry).
size_t EncodePicture(const uint8_t *picture, const PictureGeometry &geometry, uint8_t *out);
size_t EncodePicture(const uint8_t *picture, const PictureGeometry &geometry, uint8_t *out,
                     const VideoKernels &kernels);

}  // namespace vidpack::video
