// Picture decoding: exact results for flat pictures, the half tile row, and
// damaged data (decoded tiles kept, the rest left as the previous picture).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "amv_tables.h"
#include "colour_conversion.h"
#include "inverse_transform.h"
#include "picture_decoder.h"
#include "testkit.h"

using testkit::Bytes;
using testkit::Ycc;

namespace {

// Pixel (x, y), y counted from the top, of a bottom-up BGR picture.
const uint8_t* pixel(const Bytes& picture, int width, int height, int x, int y) {
    return &picture[(size_t(height - 1 - y) * width + x) * 3];
}

Ycc tileLevel(int tx, int ty) { return Ycc{40 + (9 * tx + 3 * ty) % 180, 128 - 2 * (ty % 20), 128 + 3 * (tx % 30)}; }

void expectNear(const uint8_t* got, const uint8_t* want, int tolerance, const char* where) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << where << " channel " << c;
}

}  // namespace

TEST(PictureDecoder, MidGreyPayloadOfTheSmallestSizeIsExact) {
    // 24 tiles each coded as "28 A2 8A 00": DC difference 0 and end of block
    // for all six blocks.
    Bytes payload = {0xFF, 0xD8};
    for (int i = 0; i < 24; ++i) payload.insert(payload.end(), {0x28, 0xA2, 0x8A, 0x00});
    payload.insert(payload.end(), {0xFF, 0xD9});
    vidsrc::PictureDecoder decoder(96, 64);
    Bytes picture(decoder.pictureBytes(), 7);
    vidsrc::PictureResult r = decoder.decode(payload.data(), payload.size(), picture.data());
    EXPECT_TRUE(r.complete());
    EXPECT_EQ(r.problem, nullptr);
    for (uint8_t v : picture) ASSERT_EQ(v, 128);
}

TEST(PictureDecoder, FlatTilesLandInTheirPlaceAtEverySize) {
    for (const vidsrc::PictureSize& size : vidsrc::kPictureSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        Bytes payload = testkit::flatTilePicture(size.width, size.height, tileLevel);
        vidsrc::PictureDecoder decoder(size.width, size.height);
        Bytes picture(decoder.pictureBytes(), 0);
        vidsrc::PictureResult r = decoder.decode(payload.data(), payload.size(), picture.data());
        ASSERT_TRUE(r.complete());
        // Probe a few tiles including the last (half) tile row; every pixel
        // of a tile has the tile's colour.
        const int rows = (size.height + 15) / 16, cols = size.width / 16;
        const int probes[][2] = {{0, 0}, {cols - 1, 0}, {cols / 2, rows / 2}, {0, rows - 1}, {cols - 1, rows - 1}};
        for (const auto& p : probes) {
            uint8_t want[3];
            testkit::yccToBgr(tileLevel(p[0], p[1]), want);
            int lastLine = p[1] * 16 + 15 < size.height ? p[1] * 16 + 15 : size.height - 1;
            expectNear(pixel(picture, size.width, size.height, p[0] * 16, p[1] * 16), want, 2, "tile corner");
            expectNear(pixel(picture, size.width, size.height, p[0] * 16 + 15, lastLine), want, 2, "tile end");
        }
    }
}

TEST(PictureDecoder, TruncatedPictureKeepsThePreviousPictureBelowTheDamage) {
    const int w = 160, h = 120;
    Bytes first = testkit::flatTilePicture(w, h, [](int, int) { return Ycc{200, 128, 128}; });
    Bytes second = testkit::flatTilePicture(w, h, [](int, int) { return Ycc{50, 128, 128}; });
    vidsrc::PictureDecoder decoder(w, h);
    Bytes picture(decoder.pictureBytes(), 0);
    ASSERT_TRUE(decoder.decode(first.data(), first.size(), picture.data()).complete());
    Bytes cut(second.begin(), second.begin() + long(second.size() / 2));
    vidsrc::PictureResult r = decoder.decode(cut.data(), cut.size(), picture.data());
    EXPECT_FALSE(r.complete());
    EXPECT_GT(r.tilesDecoded, 10);
    EXPECT_LT(r.tilesDecoded, r.tilesTotal);
    ASSERT_NE(r.problem, nullptr);
    EXPECT_NEAR(pixel(picture, w, h, 0, 0)[1], 50, 1);        // decoded top-left tile
    EXPECT_NEAR(pixel(picture, w, h, w - 1, h - 1)[1], 200, 1);  // last tile: previous picture
}

TEST(PictureDecoder, GarbageNeverWritesOutsideThePicture) {
    vidsrc::PictureDecoder decoder(96, 64);
    testkit::Lcg random(1u);
    for (int round = 0; round < 200; ++round) {
        Bytes payload(size_t(round * 7 % 900));
        for (auto& b : payload) b = uint8_t(random.Next() >> 16);
        if (round % 2 && payload.size() >= 2) payload[0] = 0xFF, payload[1] = 0xD8;
        // Guard bytes around the picture catch stray writes (ASan does too).
        Bytes area(decoder.pictureBytes() + 64, 0xA5);
        decoder.decode(payload.data(), payload.size(), area.data() + 32);
        for (int i = 0; i < 32; ++i) {
            ASSERT_EQ(area[size_t(i)], 0xA5);
            ASSERT_EQ(area[area.size() - 1 - size_t(i)], 0xA5);
        }
    }
}

TEST(InverseTransform, MatchesTheDefiningFormula) {
    // Random sparse blocks through both transform versions against the
    // textbook 2-D inverse DCT of the dequantised coefficients.
    vidsrc::DequantTable dq = vidsrc::makeDequantTable(vidsrc::kLumaQuant);
    testkit::Lcg random(7u);
    auto next = [&random]() { return random.Next(); };
    const double pi = 3.14159265358979323846;
    for (int round = 0; round < 200; ++round) {
        int quantised[64] = {};
        quantised[0] = int(next() % 200) - 100;
        for (int n = int(next() % 12); n > 0; --n) quantised[next() % 64] = int(next() % 41) - 20;
        float scaled[64];
        for (int i = 0; i < 64; ++i) scaled[i] = float(quantised[i]) * dq.multiplier[i];
        uint8_t fast[64], plain[64];
        vidsrc::inverseTransform(scaled, fast, 8);
        vidsrc::inverseTransformScalar(scaled, plain, 8);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                double sum = 0;
                for (int v = 0; v < 8; ++v) {
                    for (int u = 0; u < 8; ++u) {
                        double cu = u ? 1.0 : std::sqrt(0.5), cv = v ? 1.0 : std::sqrt(0.5);
                        sum += cu * cv * quantised[v * 8 + u] * vidsrc::kLumaQuant[v * 8 + u] *
                               std::cos((2 * x + 1) * u * pi / 16) * std::cos((2 * y + 1) * v * pi / 16);
                    }
                }
                double want = std::min(255.0, std::max(0.0, std::round(sum / 4 + 128)));
                ASSERT_NEAR(fast[y * 8 + x], want, 1.0) << "round " << round << " at " << x << "," << y;
                ASSERT_NEAR(plain[y * 8 + x], want, 1.0) << "round " << round << " at " << x << "," << y;
            }
        }
    }
}

TEST(InverseTransform, EveryInstructionSetGivesThePortableBytes) {
    // Every vector form this processor runs, on random dense and sparse
    // blocks (values up to the clamped DC range, so samples saturate too)
    // and on whole pictures: byte for byte what the portable form gives.
    struct Form {
        const char* name;
        vidsrc::InverseTransformFn transform;
    };
    const Form forms[] = {{"sse2", vidsrc::inverseTransformSse2()}, {"avx2", vidsrc::inverseTransformAvx2()}};
    vidsrc::DequantTable dq = vidsrc::makeDequantTable(vidsrc::kChromaQuant);
    testkit::Lcg random(11u);
    auto next = [&random]() { return random.Next(); };
    // Pictures: random entropy-coded data decodes into blocks full of AC
    // terms until it stops being valid; both areas start alike.
    std::vector<testkit::Bytes> payloads;
    for (int p = 0; p < 40; ++p) {
        testkit::Bytes bytes(4096);
        for (uint8_t& b : bytes) b = uint8_t(next() == 0xFF ? 0 : next());
        bytes[0] = 0xFF, bytes[1] = 0xD8;
        payloads.push_back(bytes);
    }
    const vidsrc::PictureDecoder portable(320, 240, vidsrc::inverseTransformScalar);
    int tried = 0;
    for (const Form& form : forms) {
        if (!form.transform) continue;  // not on this processor
        SCOPED_TRACE(form.name);
        ++tried;
        for (int round = 0; round < 20000; ++round) {
            float scaled[64] = {};
            const int dense = round % 3 == 0 ? 64 : int(next() % 10);
            scaled[0] = float(int(next() % 4095) - 2047) * dq.multiplier[0];
            for (int n = 0; n < dense; ++n) {
                const int at = int(next() % 64);
                scaled[at] = float(int(next() % 401) - 200) * dq.multiplier[at];
            }
            uint8_t plain[64], fast[64];
            vidsrc::inverseTransformScalar(scaled, plain, 8);
            form.transform(scaled, fast, 8);
            ASSERT_EQ(std::memcmp(plain, fast, 64), 0) << "round " << round;
        }
        const vidsrc::PictureDecoder decoder(320, 240, form.transform);
        int tiles = 0;
        for (const testkit::Bytes& payload : payloads) {
            testkit::Bytes want(portable.pictureBytes(), 0x5A), got(want);
            tiles += portable.decode(payload.data(), payload.size(), want.data()).tilesDecoded;
            decoder.decode(payload.data(), payload.size(), got.data());
            ASSERT_TRUE(got == want);
        }
        EXPECT_GT(tiles, 40);
    }
    std::printf("[ measured ] %d vector forms compared with the portable one\n", tried);
}

TEST(ColourConversion, EveryInstructionSetGivesThePortableBytes) {
    // Every vector form this processor runs against the portable one: random
    // tiles (every Cb, Cr pair, samples that saturate) of 16 and 8
    // lines at every tile column of a picture, the bytes around the tile
    // untouched; then whole pictures through the decoder.
    struct Form {
        const char* name;
        vidsrc::ConvertTileFn convert;
    };
    const Form forms[] = {{"sse2", vidsrc::convertTileSse2()}, {"avx2", vidsrc::convertTileAvx2()}};
    const int width = 96, height = 40, stride = width * 3;
    testkit::Lcg random(29u);
    int tried = 0;
    for (const Form& form : forms) {
        if (!form.convert) continue;  // not on this processor
        SCOPED_TRACE(form.name);
        ++tried;
        // Four passes over all pairs: random Y, then Y at 0, 128 and 255, so
        // that each pair's B, G and R terms show unclamped in some pass.
        const int flatY[4] = {-1, 0, 128, 255};
        for (int round = 0; round < 4096; ++round) {
            vidsrc::TileSamples tile;
            const int level = flatY[round / 1024];
            for (uint8_t& v : tile.y) v = uint8_t(level >= 0 ? level : (round % 4 == 0 ? (random.Next() & 1) * 255 : random.Next()));
            for (int i = 0; i < 64; ++i) {
                const int pair = (round % 1024) * 64 + i;  // all 65536 pairs in each pass
                tile.cb[i] = uint8_t(pair & 0xFF);
                tile.cr[i] = uint8_t(pair >> 8);
            }
            const int rows = round % 2 ? 8 : 16;
            const int x = 16 * int(random.Next() % (width / 16)), y = round % 3 == 0 ? 0 : 16;
            Bytes want(size_t(stride) * height), got;
            for (uint8_t& b : want) b = uint8_t(random.Next());
            got = want;
            vidsrc::convertTileScalar(tile, rows, want.data(), stride, height, x, y);
            form.convert(tile, rows, got.data(), stride, height, x, y);
            ASSERT_TRUE(got == want) << "round " << round << " rows " << rows << " at " << x << "," << y;
        }
        // Whole pictures: random entropy-coded data of an odd number of
        // tile rows (the last one a half row).
        const vidsrc::PictureDecoder portable(176, 120, vidsrc::selectedInverseTransform(), vidsrc::convertTileScalar);
        const vidsrc::PictureDecoder decoder(176, 120, vidsrc::selectedInverseTransform(), form.convert);
        int tiles = 0;
        for (int p = 0; p < 20; ++p) {
            Bytes payload(8192);
            for (uint8_t& b : payload) b = uint8_t(random.Next() % 255);  // no markers
            payload[0] = 0xFF, payload[1] = 0xD8;
            Bytes want(portable.pictureBytes(), 0x5A), got(want);
            tiles += portable.decode(payload.data(), payload.size(), want.data()).tilesDecoded;
            decoder.decode(payload.data(), payload.size(), got.data());
            ASSERT_TRUE(got == want) << "picture " << p;
        }
        EXPECT_GT(tiles, 20);
    }
    std::printf("[ measured ] %d vector colour forms compared with the portable one\n", tried);
}
