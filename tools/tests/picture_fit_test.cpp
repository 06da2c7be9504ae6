// Colour conversion and scaling of input pictures: every vector path gives
// the portable path's bytes, area averaging does not alias, flat stays flat,
// and the pixel aspect decides the borders.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "amv_tables.h"
#include "fit_kernels.h"
#include "picture_fit.h"

using namespace amvtools;

namespace {

// A raw picture with its own storage.
struct OwnedRaw {
    std::vector<uint8_t> bytes[3];
    RawPicture raw;
};

OwnedRaw makeRaw(PixelLayout layout, int w, int h, bool fullRange, const std::function<uint8_t(int, int, int)>& value) {
    OwnedRaw o;
    o.raw.layout = layout;
    o.raw.width = w;
    o.raw.height = h;
    o.raw.fullRange = fullRange;
    const int planes = layout == PixelLayout::Bgr ? 1 : 3;
    for (int p = 0; p < planes; ++p) {
        const bool chroma = p > 0;
        const int pw = layout == PixelLayout::Bgr ? w * 3 : (chroma && layout == PixelLayout::Yuv420 ? (w + 1) / 2 : w);
        const int ph = chroma && layout == PixelLayout::Yuv420 ? (h + 1) / 2 : h;
        o.bytes[p].resize(size_t(pw) * size_t(ph));
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) o.bytes[p][size_t(y) * size_t(pw) + size_t(x)] = value(p, x, y);
        o.raw.planes[p] = o.bytes[p].data();
        o.raw.strides[p] = size_t(pw);
    }
    return o;
}

std::vector<const FitKernels*> vectorKernels() {
    std::vector<const FitKernels*> k;
    if (const FitKernels* s = sse2FitKernels()) k.push_back(s);
    if (const FitKernels* a = avx2FitKernels()) k.push_back(a);
    return k;
}

std::vector<uint8_t> fitWith(const OwnedRaw& in, int outW, int outH, const FitKernels& kernels, Ratio aspect = {1, 1}) {
    std::vector<uint8_t> out(size_t(outW) * size_t(outH) * 3, 0xAB);
    PictureFitter(in.raw, aspect, outW, outH, kernels).fit(in.raw, out.data());
    return out;
}

}  // namespace

TEST(FitKernels, EveryVectorPathGivesThePortableBytes) {
    const std::vector<const FitKernels*> paths = vectorKernels();
    if (paths.empty()) GTEST_SKIP() << "no vector kernels on this processor";
    std::mt19937 random(1234);
    struct Case {
        int w, h;
        PixelLayout layout;
        bool fullRange;
        bool everyOutputSize;  // else 320x240 and 1280x960 only
    };
    // Odd sizes into every output size, in each layout; sizes that need no
    // scaling; a tiny and a large input.
    const Case cases[] = {
        {17, 9, PixelLayout::Yuv420, false, true},   {641, 479, PixelLayout::Yuv420, false, true},
        {33, 31, PixelLayout::Yuv444, true, true},   {321, 243, PixelLayout::Bgr, false, true},
        {320, 240, PixelLayout::Yuv420, true, false}, {1, 1, PixelLayout::Yuv420, false, false},
        {1920, 1080, PixelLayout::Yuv420, false, false}, {1600, 1200, PixelLayout::Yuv444, false, false},
    };
    for (const Case& c : cases) {
        const OwnedRaw raw = makeRaw(c.layout, c.w, c.h, c.fullRange, [&](int, int, int) { return uint8_t(random()); });
        for (const vidsrc::PictureSize& out : vidsrc::kPictureSizes) {
            if (!c.everyOutputSize && out.width != 320 && out.width != 1280) continue;
            const std::vector<uint8_t> want = fitWith(raw, out.width, out.height, portableFitKernels());
            for (const FitKernels* k : paths) {
                ASSERT_EQ(fitWith(raw, out.width, out.height, *k), want)
                    << k->name << " " << c.w << "x" << c.h << " layout " << int(c.layout) << " to " << out.width << "x"
                    << out.height;
            }
        }
    }
}

TEST(FitKernels, ColourRowsOfEveryLengthMatch) {
    // Lengths around the vector widths, for the tails.
    std::mt19937 random(99);
    for (const FitKernels* k : vectorKernels()) {
        for (int n = 1; n < 80; ++n) {
            for (bool half : {false, true}) {
                std::vector<uint8_t> y(static_cast<size_t>(n)), u(static_cast<size_t>(n)), v(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i) y[size_t(i)] = uint8_t(random()), u[size_t(i)] = uint8_t(random()), v[size_t(i)] = uint8_t(random());
                std::vector<uint8_t> want(size_t(n) * 3 + 8, 0x5A), got(want);
                portableFitKernels().colourRow(y.data(), u.data(), v.data(), half, want.data(), n, kLimitedRange);
                k->colourRow(y.data(), u.data(), v.data(), half, got.data(), n, kLimitedRange);
                ASSERT_EQ(got, want) << k->name << " n=" << n << " half=" << half;
            }
        }
    }
}

TEST(PictureFit, AreaAveragingTurnsAFineCheckerboardGreyAndKeepsFlatFlat) {
    for (const FitKernels* k : [] {
             auto v = vectorKernels();
             v.push_back(&portableFitKernels());
             return v;
         }()) {
        SCOPED_TRACE(k->name);
        // One-pixel black and white checkerboard, 1280x960 into 320x240 and
        // 640x480: a point sampler would give black or white.
        const OwnedRaw board =
            makeRaw(PixelLayout::Bgr, 1280, 960, false, [](int, int x, int y) { return uint8_t(((x / 3) + y) % 2 ? 255 : 0); });
        for (int outW : {320, 640}) {
            for (uint8_t v : fitWith(board, outW, outW * 3 / 4, *k)) ASSERT_NEAR(v, 128, 1) << outW;
        }
        // Flat YUV grey, limited range, up and down: every pixel the same.
        const OwnedRaw flat = makeRaw(PixelLayout::Yuv420, 333, 251, false, [](int p, int, int) { return uint8_t(p ? 128 : 126); });
        for (const vidsrc::PictureSize& out : {vidsrc::kPictureSizes[0], vidsrc::kPictureSizes[9]}) {
            const std::vector<uint8_t> got = fitWith(flat, out.width, out.height, *k);
            const FitRect r = fitRect(333, 251, Ratio{1, 1}, out.width, out.height);
            for (int y = r.y; y < r.y + r.height; ++y)
                for (int x = r.x; x < r.x + r.width; ++x)
                    ASSERT_EQ(got[(size_t(y) * size_t(out.width) + size_t(x)) * 3], 128) << x << "," << y;
        }
    }
}

TEST(PictureFit, PixelAspectDecidesTheBorders) {
    // Shown shape = width * aspect.num : height * aspect.den.
    auto expect = [](int w, int h, Ratio a, int outW, int outH, FitRect want) {
        const FitRect r = fitRect(w, h, a, outW, outH);
        EXPECT_EQ(r.x, want.x) << w << "x" << h << " " << a.num << ":" << a.den;
        EXPECT_EQ(r.y, want.y) << w << "x" << h << " " << a.num << ":" << a.den;
        EXPECT_EQ(r.width, want.width) << w << "x" << h << " " << a.num << ":" << a.den;
        EXPECT_EQ(r.height, want.height) << w << "x" << h << " " << a.num << ":" << a.den;
    };
    expect(720, 480, {32, 27}, 640, 480, {0, 60, 640, 360});   // 16:9 shown: letterboxed in 4:3
    expect(720, 480, {8, 9}, 640, 480, {0, 0, 640, 480});      // 4:3 shown: fills
    expect(720, 576, {16, 15}, 640, 480, {0, 0, 640, 480});    // 4:3 shown: fills
    expect(720, 576, {1, 1}, 640, 480, {20, 0, 600, 480});     // square pixels: 5:4, narrower than 4:3
    expect(100, 100, {2, 1}, 320, 240, {0, 40, 320, 160});
    expect(100, 100, {1, 2}, 320, 240, {100, 0, 120, 240});
    expect(320, 240, {0, 0}, 320, 240, {0, 0, 320, 240});

    // And in the pictures themselves: a flat 720x480 16:9 picture has black
    // rows above and below, colour inside.
    const OwnedRaw wide = makeRaw(PixelLayout::Yuv420, 720, 480, false, [](int p, int, int) { return uint8_t(p ? 128 : 200); });
    const std::vector<uint8_t> out = fitWith(wide, 640, 480, portableFitKernels(), Ratio{32, 27});
    EXPECT_EQ(out[(size_t(59) * 640 + 320) * 3], 0);
    EXPECT_GT(out[(size_t(60) * 640 + 320) * 3], 200);
    EXPECT_GT(out[(size_t(419) * 640 + 320) * 3], 200);
    EXPECT_EQ(out[(size_t(420) * 640 + 320) * 3], 0);
}
