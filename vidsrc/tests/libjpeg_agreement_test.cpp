// vidsrc against libjpeg, the independent standard codec: the fixed tables
// are the ones a standard encoder writes at quality 75, and pictures coded
// by libjpeg (headers stripped) decode to what libjpeg itself decodes.
#include <gtest/gtest.h>

#include "amv_tables.h"
#include "picture_decoder.h"
#include "testkit.h"

using testkit::Bytes;

namespace {

// Body of the first marker segment `m` at or after `from`.
Bytes segment(const Bytes& jpeg, uint8_t m, size_t& from) {
    for (size_t i = from; i + 4 <= jpeg.size() && jpeg[i] == 0xFF;) {
        size_t len = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (jpeg[i + 1] == m) {
            from = i + 2 + len;
            return Bytes(jpeg.begin() + long(i + 4), jpeg.begin() + long(i + 2 + len));
        }
        i += 2 + len;
    }
    return {};
}

}  // namespace

TEST(LibjpegAgreement, TablesAreTheStandardQuality75Tables) {
    Bytes jpeg = testkit::libjpegEncode(testkit::testPattern(96, 64, 0), 96, 64);
    ASSERT_FALSE(jpeg.empty());
    size_t at = 2;
    // libjpeg writes both quantisation tables (zig-zag order), each in its own segment.
    const uint16_t* ours[2] = {vidsrc::kLumaQuant, vidsrc::kChromaQuant};
    for (int t = 0; t < 2; ++t) {
        Bytes dqt = segment(jpeg, 0xDB, at);
        ASSERT_EQ(dqt.size(), 65u);
        for (int k = 0; k < 64; ++k) EXPECT_EQ(dqt[size_t(1 + k)], ours[t][vidsrc::kZigZag[k]]) << "table " << t << " k " << k;
    }
    const vidsrc::HuffmanSpec* specs[4] = {&vidsrc::kLumaDc, &vidsrc::kLumaAc, &vidsrc::kChromaDc, &vidsrc::kChromaAc};
    for (int t = 0; t < 4; ++t) {
        Bytes dht = segment(jpeg, 0xC4, at);
        ASSERT_EQ(dht.size(), size_t(17 + specs[t]->symbolCount)) << "table " << t;
        for (int i = 0; i < 16; ++i) EXPECT_EQ(dht[size_t(1 + i)], specs[t]->counts[i]);
        for (int i = 0; i < specs[t]->symbolCount; ++i) EXPECT_EQ(dht[size_t(17 + i)], specs[t]->symbols[i]);
    }
}

TEST(LibjpegAgreement, PicturesDecodeAsLibjpegDecodesThemAtEverySize) {
    for (const vidsrc::PictureSize& size : vidsrc::kPictureSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        Bytes source = testkit::testPattern(size.width, size.height, 3);
        Bytes payload = testkit::libjpegAmvPayload(source, size.width, size.height);
        ASSERT_GT(payload.size(), 4u);

        vidsrc::PictureDecoder decoder(size.width, size.height);
        Bytes ours(decoder.pictureBytes(), 0);
        vidsrc::PictureResult r = decoder.decode(payload.data(), payload.size(), ours.data());
        ASSERT_TRUE(r.complete()) << (r.problem ? r.problem : "");
        Bytes oursTopDown = testkit::flipRows(ours.data(), size.width, size.height);

        int w = 0, h = 0;
        Bytes reference = testkit::libjpegDecode(testkit::wrapStandardJpeg(payload, size.width, size.height), w, h, false);
        ASSERT_EQ(w, size.width);
        ASSERT_EQ(h, size.height);
        // Same chroma replication, different inverse transforms: only
        // rounding differs.
        EXPECT_GE(testkit::psnr(oursTopDown.data(), reference.data(), ours.size()), 40.0);
        EXPECT_GE(testkit::psnr(oursTopDown.data(), source.data(), ours.size()), 28.0);
    }
}
