// Frame-rate conversion by time: output picture k, shown at k / outputRate
// seconds, shows the input picture whose time span covers that instant. All
// arithmetic is exact on whole numbers, so there is no drift over hours.
#pragma once

#include <cstdint>

#include "media_input.h"

namespace amvtools {

// floor(a * b / c) for a, b < 2^63 and 0 < c < 2^62, exact through a
// 128-bit product; the remainder goes to `rest` when given.
uint64_t mulDivFloor(uint64_t a, uint64_t b, uint64_t c, uint64_t* rest = nullptr);

class FrameSelector {
public:
    // inputRate: pictures per second as a ratio (both parts positive);
    // outputRate: whole pictures per second.
    FrameSelector(Ratio inputRate, int outputRate) : input_(inputRate), output_(outputRate) {}
    // The input picture (0-based) that output picture k shows.
    int64_t inputFor(int64_t k) const {
        return int64_t(mulDivFloor(uint64_t(k), uint64_t(input_.num), uint64_t(output_) * uint64_t(input_.den)));
    }
    // Output pictures for `inputPictures` input pictures: those whose time
    // falls before the input's end, so both last as long within one picture.
    int64_t outputCount(int64_t inputPictures) const {
        // k < inputPictures * output * den / num, so the count is that ratio
        // rounded up.
        uint64_t rest = 0;
        const uint64_t whole =
            mulDivFloor(uint64_t(inputPictures), uint64_t(output_) * uint64_t(input_.den), uint64_t(input_.num), &rest);
        return int64_t(whole + (rest ? 1 : 0));
    }

private:
    Ratio input_;
    int output_;
};

}  // namespace amvtools
