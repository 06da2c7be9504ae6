// Helpers for vidsrc's tests and benchmark: AMV files built in memory, a
// small encoder for flat-tile pictures and IMA ADPCM sound, quality measures,
// and (natively) libjpeg as the independent standard codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testkit {

using Bytes = std::vector<uint8_t>;

// The 316-byte AMV header.
Bytes amvHeader(int width, int height, int fps, int audioRate, int32_t lengthField = 0);
void appendChunk(Bytes& file, const char id[4], const Bytes& payload);
void appendChunk(Bytes& file, const char id[4], uint32_t declaredSize, const Bytes& payload);

struct Ycc {
    int y, cb, cr;  // 0..255
};
// A picture payload in which every tile is flat: tileColour(tx, ty) gives
// its level. Coded as DC-only blocks with the Annex K tables.
Bytes flatTilePicture(int width, int height, const std::function<Ycc(int tx, int ty)>& tileColour);
// BGR of a YCbCr level, as a JFIF decoder gives it.
void yccToBgr(const Ycc& c, uint8_t bgr[3]);

// IMA ADPCM sound chunk payload for `samples`, carrying predictor/index.
Bytes soundChunk(const std::vector<int16_t>& samples, int16_t& predictor, uint8_t& index);

// A complete AMV file of `seconds` x fps flat pictures (picture i has tile
// (0,0) at level Y = 16 + i % 200) plus `samplesPerPicture` of a tone per
// picture. pictureCount overrides the number of pictures when >= 0.
Bytes flatMovie(int width, int height, int fps, int audioRate, int pictureCount, int samplesPerPicture,
                int32_t lengthField = 0);

// Standard JPEG (SOI, DQT, SOF0, DHT, SOS) around a headerless AMV payload.
Bytes wrapStandardJpeg(const Bytes& payload, int width, int height);

double psnr(const uint8_t* a, const uint8_t* b, size_t n);
double snrDb(const int16_t* reference, const int16_t* decoded, size_t n);

// A picture with smooth gradients, edges and some texture: BGR, top row first.
Bytes testPattern(int width, int height, int frame);
// Flips a BGR picture between top-down and bottom-up row order.
Bytes flipRows(const uint8_t* picture, int width, int height);

Bytes readFile(const std::string& path);
bool writeFile(const std::string& path, const Bytes& data);
std::string tempPath(const std::string& name);

#ifdef TESTKIT_HAVE_LIBJPEG
// libjpeg encodes BGR top-down at quality 75, 4:2:0, standard tables; the
// headers are stripped to give an AMV payload (FF D8, entropy data, FF D9).
Bytes libjpegAmvPayload(const Bytes& bgrTopDown, int width, int height);
// libjpeg's full output (for table comparisons).
Bytes libjpegEncode(const Bytes& bgrTopDown, int width, int height);
// Decodes a standard JPEG to BGR top-down; empty on failure.
Bytes libjpegDecode(const Bytes& jpeg, int& width, int& height, bool fancyUpsampling = true);
// The same into `out`, whose storage is reused when it already has the size.
bool libjpegDecodeInto(const Bytes& jpeg, Bytes& out, int& width, int& height, bool fancyUpsampling = true);
#endif

// Repeatable test randomness: the classic 32-bit linear congruential
// generator; Next() gives the upper 24 bits of each new state.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    uint32_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }

private:
    uint32_t state_;
};

}  // namespace testkit
