#include "entropy_decoder.h"

namespace vidsrc {

HuffmanTable::HuffmanTable(const HuffmanSpec& spec) {
    for (int i = 0; i < spec.symbolCount && i < 256; ++i) symbols_[i] = spec.symbols[i];
    // Canonical code assignment (ITU-T T.81 Annex C).
    int32_t code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        int count = spec.counts[length - 1];
        valueOffset_[length] = index - code;
        for (int i = 0; i < count; ++i, ++index, ++code) {
            if (length <= kFastBits) {
                int shift = kFastBits - length;
                for (int fill = 0; fill < (1 << shift); ++fill) {
                    fast_[(code << shift) | fill] = uint16_t((length << 8) | spec.symbols[index]);
                }
            }
        }
        maxCode_[length] = code;
        code <<= 1;
    }
    maxCode_[17] = 0x7FFFFFFF;
}

}  // namespace vidsrc
