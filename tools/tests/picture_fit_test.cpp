// Colour conversion and scaling of input pictures: every vector path gives
// the portable path's bytes, area averaging does not alias, flat stays flat,
// and the pixel aspect decides the borders.
#include <gtest/gtest.h>

#include <algorithm>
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
        {640, 480, PixelLayout::Yuv420, false, true}, {2, 2, PixelLayout::Yuv444, false, false},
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

namespace {

// Every kernel set, the portable one included: each is checked against the
// plain definitions below, not only against the others.
std::vector<const FitKernels*> allKernels() {
    std::vector<const FitKernels*> k = vectorKernels();
    k.push_back(&portableFitKernels());
    return k;
}

// Colour conversion through chroma terms, against one pixel at a time from
// the definition.
std::vector<uint8_t> colourWith(const FitKernels& k, const std::vector<uint8_t>& y, const std::vector<uint8_t>& u,
                                const std::vector<uint8_t>& v, bool half, const ColourFactors& f) {
    const int n = int(y.size());
    std::vector<int16_t> terms(kTermArrays * colourTermStride(n), 0x7777);
    std::vector<uint8_t> bgr(size_t(n) * 3 + 8, 0x5A);
    k.chromaTerms(u.data(), v.data(), half, n, f, terms.data());
    k.colourRow(y.data(), terms.data(), half, bgr.data(), n, f);
    return bgr;
}

std::vector<uint8_t> colourByDefinition(const std::vector<uint8_t>& y, const std::vector<uint8_t>& u,
                                        const std::vector<uint8_t>& v, bool half, const ColourFactors& f) {
    std::vector<uint8_t> bgr(y.size() * 3 + 8, 0x5A);
    for (size_t x = 0; x < y.size(); ++x) {
        const size_t c = half ? x / 2 : x;
        colourPixel(y[x], u[c], v[c], f, &bgr[3 * x]);
    }
    return bgr;
}

}  // namespace

TEST(FitKernels, ColourConversionGivesTheDefinitionForEveryValueAndLength) {
    for (const FitKernels* k : allKernels()) {
        for (const ColourFactors& f : {kLimitedRange, kFullRange}) {
            SCOPED_TRACE(std::string(k->name) + (f.lumaOffset ? " limited" : " full"));
            // Every luma, Cb and Cr together: luma runs along a row of 256,
            // each row has its own Cb and Cr.
            std::vector<uint8_t> y(256), u(256), v(256);
            for (int i = 0; i < 256; ++i) y[size_t(i)] = uint8_t(i);
            for (int row = 0; row < 65536; ++row) {
                std::fill(u.begin(), u.end(), uint8_t(row & 255));
                std::fill(v.begin(), v.end(), uint8_t(row >> 8));
                ASSERT_EQ(colourWith(*k, y, u, v, false, f), colourByDefinition(y, u, v, false, f)) << "row " << row;
            }
            // Lengths around the blocks of each set, shared and own chroma,
            // for the order of the terms and the tails.
            std::mt19937 random(99);
            for (int n = 1; n < 100; ++n) {
                for (bool half : {false, true}) {
                    std::vector<uint8_t> yr(static_cast<size_t>(n)), ur(static_cast<size_t>(n)), vr(static_cast<size_t>(n));
                    for (int i = 0; i < n; ++i) yr[size_t(i)] = uint8_t(random()), ur[size_t(i)] = uint8_t(random()), vr[size_t(i)] = uint8_t(random());
                    ASSERT_EQ(colourWith(*k, yr, ur, vr, half, f), colourByDefinition(yr, ur, vr, half, f))
                        << "n=" << n << " half=" << half;
                }
            }
        }
    }
}

TEST(FitKernels, HalvingGivesWhatTheTwoScalingPassesGive) {
    // Exact 2 : 1 both ways through the general passes: weights of a half.
    std::mt19937 random(7);
    for (int n = 1; n < 100; ++n) {
        std::vector<uint8_t> top(static_cast<size_t>(2 * n)), bottom(static_cast<size_t>(2 * n));
        for (auto* row : {&top, &bottom})
            for (uint8_t& b : *row) b = uint8_t(random() % 4 == 0 ? 255 : random());
        const uint8_t* rows[2] = {top.data(), bottom.data()};
        const int16_t half[2] = {8192, 8192};
        std::vector<int16_t> mid(size_t(2 * n + kMidReadAhead), 0);
        portableFitKernels().verticalRow(rows, half, 2, mid.data(), 2 * n);
        std::vector<int> first(static_cast<size_t>(n));
        for (int o = 0; o < n; ++o) first[size_t(o)] = 2 * o;
        const std::vector<int32_t> pairs(size_t(n), int32_t(8192 | 8192 << 16));
        std::vector<uint8_t> want(static_cast<size_t>(n));
        portableFitKernels().horizontalRow(mid.data(), first.data(), pairs.data(), 1, want.data(), n, nullptr);
        for (const FitKernels* k : allKernels()) {
            std::vector<uint8_t> got(size_t(n) + 8, 0x5A);
            k->halveRow(top.data(), bottom.data(), got.data(), n);
            ASSERT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + n), want) << k->name << " n=" << n;
            ASSERT_EQ(got[size_t(n)], 0x5A) << k->name << " wrote past the row, n=" << n;
        }
    }
    // And whole pictures that halve: the same bytes as without the shortcut.
    std::mt19937 pictures(8);
    for (PixelLayout layout : {PixelLayout::Yuv420, PixelLayout::Yuv444}) {
        const OwnedRaw raw = makeRaw(layout, 640, 480, false, [&](int, int, int) { return uint8_t(pictures()); });
        FitKernels general = portableFitKernels();
        general.halveRow = nullptr;
        const std::vector<uint8_t> want = fitWith(raw, 320, 240, general);
        for (const FitKernels* k : allKernels()) ASSERT_EQ(fitWith(raw, 320, 240, *k), want) << k->name;
    }
}

TEST(PictureFit, AreaAveragingTurnsAFineCheckerboardGreyAndKeepsFlatFlat) {
    for (const FitKernels* k : allKernels()) {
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

    // A buffer filled before keeps its borders: the next picture into it
    // without writing them again is the same as into a fresh buffer.
    const OwnedRaw next = makeRaw(PixelLayout::Yuv420, 720, 480, false, [](int p, int x, int y) { return uint8_t(p ? 90 + x % 7 : y); });
    PictureFitter fitter(wide.raw, Ratio{32, 27}, 640, 480, portableFitKernels());
    std::vector<uint8_t> reused(out.size(), 0xAB);
    fitter.fit(wide.raw, reused.data());
    fitter.fit(next.raw, reused.data(), true);
    EXPECT_EQ(reused, fitWith(next, 640, 480, portableFitKernels(), Ratio{32, 27}));
}
