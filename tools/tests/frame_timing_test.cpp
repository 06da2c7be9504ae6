// Picking input pictures by time: the common rate changes, exact NTSC rates
// over two hours, and the 128-bit arithmetic under it.
#include <gtest/gtest.h>

#include "frame_timing.h"

using namespace amvtools;

TEST(FrameSelector, PicksTheInputPictureThatCoversEachOutputTime) {
    struct Case {
        Ratio in;
        int out;
        std::vector<int64_t> first;  // inputFor(0), inputFor(1), ...
    };
    const Case cases[] = {
        {{25, 1}, 12, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 25, 27}},  // drops
        {{12, 1}, 25, {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6}},           // repeats
        {{10, 1}, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},                        // unchanged
        {{30000, 1001}, 15, {0, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21}},      // 1.998 per picture
    };
    for (const Case& c : cases) {
        FrameSelector s(c.in, c.out);
        for (size_t k = 0; k < c.first.size(); ++k) EXPECT_EQ(s.inputFor(int64_t(k)), c.first[k]) << c.in.num << " -> " << c.out << " at " << k;
    }
}

TEST(FrameSelector, OutputLastsAsLongAsTheInputWithinOnePicture) {
    struct Case {
        Ratio in;
        int out;
        int64_t inputPictures;
    };
    const Case cases[] = {
        {{25, 1}, 12, 250},
        {{30000, 1001}, 15, 300},
        {{12, 1}, 25, 120},
        {{10, 1}, 10, 100},
        {{30000, 1001}, 15, 215784},   // two hours of 29.97 pictures per second
        {{24000, 1001}, 120, 172627},  // two hours of 23.976 up to 120
        {{60, 1}, 1, 432000},          // two hours at 60 down to 1
    };
    for (const Case& c : cases) {
        FrameSelector s(c.in, c.out);
        const int64_t n = s.outputCount(c.inputPictures);
        const double inSeconds = double(c.inputPictures) * double(c.in.den) / double(c.in.num);
        const double outSeconds = double(n) / c.out;
        EXPECT_LE(std::abs(outSeconds - inSeconds), 1.0 / c.out) << c.in.num << " -> " << c.out;
        // The count is exactly the pictures whose input exists.
        EXPECT_LT(s.inputFor(n - 1), c.inputPictures);
        EXPECT_GE(s.inputFor(n), c.inputPictures);
        // And the last one shows the input's last picture or one close to it.
        EXPECT_GE(s.inputFor(n - 1), c.inputPictures - 1 - int64_t(double(c.in.num) / double(c.in.den) / c.out));
    }
}

TEST(FrameSelector, MultiplyAndDivideIsExactBeyondSixtyFourBits) {
    uint64_t rest = 0;
    EXPECT_EQ(mulDivFloor(6, 7, 4, &rest), 10u);
    EXPECT_EQ(rest, 2u);
    // (2^40 + 3) * (2^40 + 5) / (2^41 + 1), by hand: the product is
    // 2^80 + 8 * 2^40 + 15.
    const uint64_t a = (uint64_t(1) << 40) + 3, b = (uint64_t(1) << 40) + 5, c = (uint64_t(1) << 41) + 1;
    const uint64_t q = mulDivFloor(a, b, c, &rest);
    // q * c + rest == a * b, checked in two 64-bit halves modulo 2^64 and by size.
    EXPECT_EQ(q * c + rest, a * b);  // equal modulo 2^64
    EXPECT_LT(rest, c);
    EXPECT_EQ(q, 549755813888u + 3u);  // 2^39 + 3: (2^80 + 2^43 + 15) / (2^41 + 1)
}
