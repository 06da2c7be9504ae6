// 4-bit IMA (DVI) ADPCM coding with the predictor and step index carried
// from chunk to chunk.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vidpack::audio {

// IMA ADPCM step sizes (89 entries, 7..32767) and index adjustments.
extern const int16_t kAdpcmStepTable[89];
extern const int8_t kAdpcmIndexTable[16];

class AdpcmCoder {
public:
    AdpcmCoder(int16_t predictor, uint8_t stepIndex, uint8_t *codes)
        : predictor_(predictor), stepIndex_(stepIndex > 88 ? 88 : stepIndex), codes_(codes) {}

    // Codes one sample; the earlier sample of each pair goes to the high
    // nibble of its byte.
    void Code(int16_t sample)
    {
        const uint8_t nibble = CodeNibble(sample);
        if (samples_ & 1) {
            codes_[samples_ >> 1] |= nibble;
        } else {
            codes_[samples_ >> 1] = static_cast<uint8_t>(nibble << 4);   // low nibble 0 until filled
        }
        ++samples_;
    }

    size_t samples() const { return samples_; }
    size_t codeBytes() const { return (samples_ + 1) / 2; }
    int16_t predictor() const { return static_cast<int16_t>(predictor_); }
    uint8_t stepIndex() const { return static_cast<uint8_t>(stepIndex_); }

    uint8_t CodeNibble(int16_t sample);

private:
    int32_t predictor_;
    int32_t stepIndex_;
    uint8_t *codes_;
    size_t samples_ = 0;
};

}  // namespace vidpack::audio
