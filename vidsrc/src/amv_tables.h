// Fixed tables of AMV pictures: they carry no table segments, so the reader
// must already know the JPEG Annex K Huffman tables, the quantisation tables
// (Annex K.1/K.2 scaled for quality 75) and the ten supported picture sizes.
#pragma once

#include <cstdint>

namespace vidsrc {

// Huffman table in the form of a JPEG DHT segment: code counts per length
// 1..16, then the symbols in code order.
struct HuffmanSpec {
    uint8_t counts[16];
    const uint8_t* symbols;
    int symbolCount;
};

extern const HuffmanSpec kLumaDc;    // ITU-T T.81 Table K.3
extern const HuffmanSpec kChromaDc;  // Table K.4
extern const HuffmanSpec kLumaAc;    // Table K.5
extern const HuffmanSpec kChromaAc;  // Table K.6

// Quantisation tables in natural (row-major) order.
extern const uint16_t kLumaQuant[64];
extern const uint16_t kChromaQuant[64];

// kZigZag[k] is the natural index of the k-th coefficient in coded order
// (ITU-T T.81 Figure A.6).
extern const uint8_t kZigZag[64];

// The picture sizes an AMV file may have; true when width x height is one.
bool isSupportedPictureSize(int32_t width, int32_t height);

struct PictureSize {
    int width;
    int height;
};
extern const PictureSize kPictureSizes[10];

}  // namespace vidsrc
