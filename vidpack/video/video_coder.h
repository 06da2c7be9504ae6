// Stages of the picture coder, in pipeline order:
//   tiling and colour conversion  -> TileSamples        (tile_samples.cpp)
//   forward transform             -> 8x8 int32 block     (forward_dct.cpp)
//   quantisation                  -> TileCoefficients    (quantise.cpp)
//   entropy coding + bit writer   -> payload bytes       (entropy_coder.cpp)
// EncodePicture (picture_coder.cpp) runs them tile by tile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "../encoder_internal.h"

namespace vidpack::video {

constexpr int kTileSize = 16;           // pixels across and down a full tile
constexpr int kBlockCoefficients = 64;

// One tile's samples: Y 16x16, Cb and Cr 8x8 (2x2 subsampled), row-major.
struct TileSamples {
    uint8_t y[kTileSize * kTileSize];
    uint8_t cb[8 * 8];
    uint8_t cr[8 * 8];
};

// Quantised blocks of one tile in natural (row-major) order, in coding
// order: Y upper-left, Y upper-right, Y lower-left, Y lower-right, Cb, Cr.
struct TileCoefficients {
    int16_t block[6][kBlockCoefficients];
};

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
};
extern const QuantTable kLuminanceQuant;
extern const QuantTable kChrominanceQuant;

void Quantise(const int32_t in[kBlockCoefficients], const QuantTable &table,
              int16_t out[kBlockCoefficients]);

// --- Entropy coding (entropy_coder.cpp) -----------------------------------

// Natural index read at zig-zag position k.
extern const uint8_t kZigZag[kBlockCoefficients];

struct HuffmanCode {
    uint16_t code;
    uint8_t length;   // 0: symbol has no code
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
// stuffed 0x00. Pending bits wait in a 64-bit accumulator and leave four
// bytes at a time once 32 are complete (fewer than 32 stay pending).
class BitWriter {
public:
    explicit BitWriter(uint8_t *out) : out_(out) {}

    // Appends the bitCount low bits of value (1 <= bitCount <= 32; the
    // bits above bitCount must be 0).
    void Write(uint32_t value, int bitCount)
    {
        pending_ = (pending_ << bitCount) | value;
        pendingBits_ += bitCount;
        if (pendingBits_ >= 32)
            EmitWord();
    }

    // Completes a partial byte with 1-bits (seven 1-bits are written, what
    // does not fill a byte is dropped) and emits every pending byte.
    void Fill();
    void WriteMarker(uint8_t second) { *out_++ = 0xFF; *out_++ = second; }
    uint8_t *Position() const { return out_; }
    void Rebase(uint8_t *out) { out_ = out; }

private:
    void EmitWord();
    void EmitByte(uint8_t byte)
    {
        *out_++ = byte;
        if (byte == 0xFF)
            *out_++ = 0x00;
    }

    uint8_t *out_;
    uint64_t pending_ = 0;   // the low pendingBits_ bits are pending
    int pendingBits_ = 0;
};

// Largest staged output of one tile: 6 blocks of at most 65 symbols, each at
// most 16 code bits and 16 value bits, doubled by byte stuffing.
constexpr size_t kMaxTileBytes = 6u * 65u * 32u / 8u * 2u;
static_assert(kMaxTileBytes == AMV_MAX_TILE_BYTES, "public bound follows the tile bound");

// Codes one picture's tiles into a payload. Bytes are collected per tile in
// a staging area and copied to the payload when the tile is complete.
class EntropyCoder {
public:
    explicit EntropyCoder(uint8_t *payload);
    void BeginPicture();                          // DC predictions 0, start marker
    void CodeTile(const TileCoefficients &tile);
    size_t FinishPicture();                       // fill, end marker; payload bytes

private:
    void CodeBlock(const int16_t block[kBlockCoefficients], int component,
                   const DcHuffmanTable &dc, const AcHuffmanTable &ac);
    void AppendStaged();

    // Room for a whole tile plus the start marker, up to 31 bits carried in
    // from the tile before (4 bytes, 8 when stuffed), the final fill byte
    // with its stuffing and the end marker.
    static constexpr size_t kStagingBytes = 4096;
    static_assert(kStagingBytes >= 2 + 8 + kMaxTileBytes + 2 + 2, "a tile always fits");

    uint8_t *payload_;
    size_t payloadBytes_ = 0;
    int dcPrediction_[3] = {0, 0, 0};   // Y, Cb, Cr
    uint8_t staging_[kStagingBytes];
    BitWriter writer_;
};

// --- Picture flow (picture_coder.cpp) -------------------------------------

// Codes one caller picture into a "00dc" payload at out; returns its size
// (at most AMV_MAX_VIDEO_PAYLOAD for the geometry).
size_t EncodePicture(const uint8_t *picture, const PictureGeometry &geometry, uint8_t *out);

}  // namespace vidpack::video
