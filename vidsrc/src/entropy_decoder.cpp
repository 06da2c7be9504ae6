/*
 * Expands code counts and symbols into the look-up tables that BitReader::decode reads, then
 * derives from the finished fast_ table a second one that also holds the coefficient's value.
 */
#include "entropy_decoder.h"

namespace vidsrc {

HuffmanTable::HuffmanTable(const HuffmanCodes& codes) {
    for (int i = 0; i < codes.symbolCount && i < 256; ++i) symbols_[i] = codes.symbols[i];
    // Canonical code assignment (ITU-T T.81 Annex C).
    int32_t code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        int count = codes.counts[length - 1];
        valueOffset_[length] = index - code;
        for (int i = 0; i < count; ++i, ++index, ++code) {
            if (length <= kFastBits) {
                int shift = kFastBits - length;
                for (int fill = 0; fill < (1 << shift); ++fill) {
                    // Every peek that begins with the code gets the same entry: code 00 of length
                    // 2 fills 0 to 511.
                    fast_[(code << shift) | fill] = uint16_t((length << 8) | codes.symbols[index]);
                }
            }
        }
        maxCode_[length] = code;
        code <<= 1;
    }
    maxCode_[17] = 0x7FFFFFFF;

    // A whole coefficient from one look-up: code, run and value bits.
    for (int peek = 0; peek < (1 << kFastBits); ++peek) {
        const uint16_t entry = fast_[peek];
        if (!entry) continue;
        const int length = entry >> 8, symbol = entry & 0xFF;
        const int run = symbol >> 4, size = symbol & 15;
        // Such entries stay 0, as symbols without value bits or pairs too long for one peek.
        if (size == 0 || length + size > kFastBits) continue;
        const int raw = (peek >> (kFastBits - length - size)) & ((1 << size) - 1);
        // With size 2, raw 01 gives 1 - 4 + 1 = -2, while raw 10 stays 2.
        const int value = raw < (1 << (size - 1)) ? raw - (1 << size) + 1 : raw;
        fastAc_[peek] = int16_t(value * 256 + (run << 4) + length + size);
    }
}

}  // namespace vidsrc
