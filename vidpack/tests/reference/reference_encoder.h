// Reference AMV encoder: a plain, slow, stage-by-stage model of the encoder,
// written independently of the library's optimised code and used as a test
// oracle for it. Every stage works on whole values with no shortcuts: the
// picture is rearranged into tiles, each pixel is converted through the eight
// colour tables, blocks go through the two-pass integer DCT and the reciprocal
// quantiser, and the coefficients are Huffman coded with the JPEG Annex K
// tables one bit group at a time. The sound path down-mixes, decimates,
// interpolates and IMA ADPCM codes one share per picture.
//
// Nothing here is tuned for speed; readability and literalness come first.
#ifndef VIDPACK_TESTS_REFERENCE_ENCODER_H
#define VIDPACK_TESTS_REFERENCE_ENCODER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vidpack.h"

namespace amvref {

// ---------------------------------------------------------------- geometry

// Tile rows and columns are looked up by picture height; a tile covers
// 16 x 16 pixels, and for heights 120 and 600 the last tile row covers only
// the last 8 lines.
struct PictureGeometry {
    int width;
    int height;
    int tileRows;
    int tileColumns;
};

const std::vector<PictureGeometry> &SupportedGeometries();
// False when the height is not one of the ten supported ones.
bool LookUpGeometry(int height, PictureGeometry *geometry);
// True when tile row `tileRow` is the half-height (8-line) last row.
bool IsHalfTileRow(const PictureGeometry &geometry, int tileRow);

// ---------------------------------------------------------- colour, tiles

// Entry i of colour table k: floor((F[k] * i + A[k]) / 4) (JFIF BT.601
// full-range coefficients at 16 fractional bits, kept at 14).
int32_t ColourTableEntry(int table, int index);

struct YCbCr {
    int y;
    int cb;
    int cr;
};
YCbCr ConvertPixel(uint8_t blue, uint8_t green, uint8_t red);

// 2 x 2 chroma average with the alternating bias: +1 in even chroma columns,
// +2 in odd ones, then >> 2. `sumOfFour` is the sum of four 8-bit values.
int SubsampleChroma(int sumOfFour, int chromaColumn);

// The caller's picture (BGR, top row first) rearranged band by band into
// tiles: each tile is 16 (or 8, for a half row) lines of 48 bytes, tiles in
// raster order, one after the other.
std::vector<uint8_t> RearrangeIntoTiles(const uint8_t *picture, const PictureGeometry &geometry);

struct TileSamples {
    uint8_t y[16][16];
    uint8_t cb[8][8];
    uint8_t cr[8][8];
};
// `tileBytes` is one tile as laid out by RearrangeIntoTiles.
TileSamples BuildTileSamples(const uint8_t *tileBytes, bool halfRow);

// ------------------------------------------------------ transform, quantiser

using Block32 = std::array<int32_t, 64>;  // natural (row-major) order
using Block16 = std::array<int16_t, 64>;  // natural (row-major) order

// 8 x 8 samples (row stride `stride` bytes) minus 128.
Block32 LevelShift(const uint8_t *samples, int stride);
// The row pass then the column pass, in place; eight times the orthonormal
// 2-D DCT, rounded.
void ForwardDct(Block32 &block);

// JPEG Annex K.1 / K.2 tables scaled for quality 75, natural order.
const std::array<uint16_t, 64> &LuminanceQuantTable();
const std::array<uint16_t, 64> &ChrominanceQuantTable();
// floor(65536 / q) + 1.
uint32_t Reciprocal(uint16_t q);
int16_t QuantiseCoefficient(int32_t x, uint16_t q);
Block16 Quantise(const Block32 &block, const std::array<uint16_t, 64> &table);

// The six quantised blocks of one tile: Y upper-left, Y upper-right,
// Y lower-left, Y lower-right, Cb, Cr.
std::array<Block16, 6> TileBlocks(const TileSamples &samples, bool halfRow);

// --------------------------------------------------------- entropy coding

struct HuffmanTable {
    // Indexed by category (DC, 12 used) or run * 16 + category (AC).
    std::array<uint16_t, 256> code{};
    std::array<uint8_t, 256> length{};  // 0: no code for this symbol
};
const HuffmanTable &LuminanceDcTable();    // Annex K, Table K.3
const HuffmanTable &ChrominanceDcTable();  // Table K.4
const HuffmanTable &LuminanceAcTable();    // Table K.5
const HuffmanTable &ChrominanceAcTable();  // Table K.6

// Natural index of zig-zag position k (T.81 Figure A.6).
int ZigZag(int k);
// Number of significant bits of |value| (0 for 0).
int Category(int value);

// Pending-bit writer with 0xFF byte stuffing.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t> &out) : out_(out) {}
    // Appends the n low bits of value (1 <= n <= 16), most significant first.
    void Write(uint32_t value, int n);
    // Seven 1-bits, then drops whatever incomplete byte remains.
    void FinalFill();
    int PendingBits() const { return count_; }

private:
    std::vector<uint8_t> &out_;
    uint64_t pending_ = 0;
    int count_ = 0;
};

// Codes one block; `prediction` is the component's DC prediction and is
// updated to the block's DC.
void CodeBlock(BitWriter &writer, const Block16 &block, int &prediction, const HuffmanTable &dc,
               const HuffmanTable &ac);

// One complete "00dc" payload. When `tileEnds` is given it receives, for every
// tile, the payload offset just past that tile's bytes (diagnostics).
std::vector<uint8_t> EncodePicture(const uint8_t *picture, const PictureGeometry &geometry,
                                   std::vector<size_t> *tileEnds = nullptr);

// ------------------------------------------------------------------ sound

struct ResamplerModel {
    float ratio = 0;     // R / input rate, single precision
    int inputChannels = 0;
    int outputChannels = 0;
    int32_t decimation = 1;  // D
    int32_t average = 0;     // floor(65536 / D)
    int32_t accumulator = 0;
    int32_t missing = 0;     // samples still missing from the decimation group
    int32_t step = 0;        // 16.16
    int32_t position = 0;    // 16.16
    int32_t previous = 0;
};

// False (and no model) when a channel count is above 2.
bool CreateResampler(int outputChannels, int inputChannels, int outputRate, int inputRate,
                     ResamplerModel *model);
// Converts one share of `frames` sample frames (interleaved when stereo).
std::vector<int16_t> ConvertShare(ResamplerModel &model, const int16_t *samples, int frames);

const std::array<int16_t, 89> &AdpcmStepTable();
const std::array<int8_t, 16> &AdpcmIndexTable();
// Codes the samples from predictor/index, updates them, returns packed codes.
std::vector<uint8_t> AdpcmEncode(const std::vector<int16_t> &samples, int16_t &predictor,
                                 uint8_t &stepIndex);

// ----------------------------------------------------------- container

// Where each chunk of an encoded second lies (diagnostics).
struct ChunkSpan {
    bool video;
    int picture;
    size_t headerOffset;   // offset of the 8-byte chunk header
    size_t payloadSize;
    std::vector<size_t> tileEnds;  // video only, payload offsets
};

class ReferenceEncoder {
public:
    // Mirrors AmvEncoderInit. Keeps `reserved` (the caller's reserved byte).
    void Init(const AmvEncParam &param, uint8_t reserved);
    bool ResamplerCreated() const { return resamplerCreated_; }
    const ResamplerModel &Resampler() const { return resampler_; }
    int EncodedRate() const { return encodedRate_; }

    std::vector<uint8_t> Header() const;

    // Mirrors one AmvEncoder call: one second of sound (inputSampleRate
    // frames) and `pictureCount` pictures.
    std::vector<uint8_t> EncodeSecond(const int16_t *sound, int pictureCount, const uint8_t *pictures,
                                      std::vector<ChunkSpan> *spans = nullptr);

    int16_t predictor = 0;
    uint8_t stepIndex = 0;
    uint8_t reserved = 0;

private:
    AmvEncParam param_{};
    PictureGeometry geometry_{};
    int encodedRate_ = 0;
    ResamplerModel resampler_;
    bool resamplerCreated_ = false;
};

// The share of input sample frames of picture `index` out of `pictures`.
int ShareFrames(int inputRate, int pictures, int index);

// Names the place of byte `offset` of an encoded second (chunk, field, tile).
std::string DescribeOffset(const std::vector<ChunkSpan> &spans, size_t offset);

}  // namespace amvref

#endif  // VIDPACK_TESTS_REFERENCE_ENCODER_H
