#include "picture_tiles.h"

#include "amv_tables.h"
#include "entropy_decoder.h"

namespace amvtools {

namespace {

struct TileTables {
    vidsrc::HuffmanTable lumaDc{vidsrc::kLumaDc}, lumaAc{vidsrc::kLumaAc};
    vidsrc::HuffmanTable chromaDc{vidsrc::kChromaDc}, chromaAc{vidsrc::kChromaAc};
};

const TileTables& tileTables() {
    static const TileTables tables;
    return tables;
}

// Reads past one block's codes without computing its coefficients; false on
// a bit pattern that is no code or a run past the 64th coefficient.
bool skipBlock(vidsrc::BitReader& bits, const vidsrc::HuffmanTable& dc, const vidsrc::HuffmanTable& ac) {
    const int category = bits.decode(dc);
    if (category < 0 || category > 11) return false;
    if (category) bits.skip(category);
    for (int k = 1; k < 64;) {
        // A short code and its value bits in one look-up, as the decoder does.
        bits.fill();
        const int fast = ac.fastAc_[bits.peek(vidsrc::HuffmanTable::kFastBits)];
        if (fast) {
            k += ((fast >> 4) & 15) + 1;
            bits.skip(fast & 15);
            if (k > 64) return false;
            continue;
        }
        const int symbol = bits.decode(ac);
        if (symbol < 0) return false;
        const int run = symbol >> 4, size = symbol & 15;
        if (size == 0) {
            if (run != 15) return true;  // end of block
            k += 16;
            continue;
        }
        k += run;
        if (k > 63) return false;
        bits.skip(size);
        ++k;
    }
    return true;
}

}  // namespace

long countPictureTiles(const uint8_t* payload, size_t size, long limit) {
    const TileTables& t = tileTables();
    const size_t start = size >= 2 && payload[0] == 0xFF && payload[1] == 0xD8 ? 2 : 0;
    vidsrc::BitReader bits(payload + start, size - start);
    long tiles = 0;
    while (tiles < limit) {
        const bool whole = skipBlock(bits, t.lumaDc, t.lumaAc) && skipBlock(bits, t.lumaDc, t.lumaAc) &&
                           skipBlock(bits, t.lumaDc, t.lumaAc) && skipBlock(bits, t.lumaDc, t.lumaAc) &&
                           skipBlock(bits, t.chromaDc, t.chromaAc) && skipBlock(bits, t.chromaDc, t.chromaAc);
        // The encoder's padding (fewer than eight one bits) never makes a
        // whole tile, so a tile that reads past the data is not one.
        if (!whole || bits.overrun()) break;
        ++tiles;
    }
    return tiles;
}

}  // namespace amvtools
