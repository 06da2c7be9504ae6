// 4-bit IMA (DVI) ADPCM coding with the predictor and step index carried
// from chunk to chunk.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vidpack::audio {

// IMA ADPCM step sizes (89 entries, 7..32767) and index adjustments, as
// published by the Interactive Multimedia Association.
extern const int16_t kAdpcmStepTable[89];
constexpr int8_t kAdpcmIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// The index adjustment as arithmetic on the magnitude bits (0..7).
constexpr int IndexAdjustment(int magnitude)
{
    return magnitude < 4 ? -1 : 2 * magnitude - 6;
}

constexpr bool IndexAdjustmentMatchesTable()
{
    for (int nibble = 0; nibble < 16; ++nibble)
        if (IndexAdjustment(nibble & 7) != kAdpcmIndexTable[nibble])
            return false;
    return true;
}
static_assert(IndexAdjustmentMatchesTable(), "index adjustment formula");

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

    // One sample: the standard IMA quantiser of the difference to the
    // predictor in three steps (step, step / 2, step / 4). Written with
    // masks instead of branches: the decisions are unpredictable.
    uint8_t CodeNibble(int16_t sample)
    {
        const int32_t step = kAdpcmStepTable[stepIndex_];
        int32_t d = sample - predictor_;
        const int32_t negative = -(d < 0);   // all ones when d < 0
        d = (d ^ negative) - negative;
        int32_t code = 0;
        int32_t delta = step >> 3;
        const int32_t half = step >> 1, quarter = step >> 2;
        const int32_t m4 = -(d >= step);
        code |= 4 & m4;
        d -= step & m4;
        delta += step & m4;
        const int32_t m2 = -(d >= half);
        code |= 2 & m2;
        d -= half & m2;
        delta += half & m2;
        const int32_t m1 = -(d >= quarter);
        code |= 1 & m1;
        delta += quarter & m1;

        predictor_ += (delta ^ negative) - negative;
        predictor_ = predictor_ > 32767 ? 32767 : predictor_ < -32768 ? -32768 : predictor_;
        const uint8_t nibble = static_cast<uint8_t>(code | (8 & negative));
        // kAdpcmIndexTable[nibble] without a load on the sample-to-sample
        // chain.
        stepIndex_ += IndexAdjustment(code);
        stepIndex_ = stepIndex_ < 0 ? 0 : stepIndex_ > 88 ? 88 : stepIndex_;
        return nibble;
    }

private:
    int32_t predictor_;
    int32_t stepIndex_;
    uint8_t *codes_;
    size_t samples_ = 0;
};

}  // namespace vidpack::audio
