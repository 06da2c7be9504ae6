// IMA ADPCM sound chunks: exact reconstruction, quality, and chunks whose
// header does not match their data.
#include <gtest/gtest.h>

#include <cmath>

#include "adpcm_decoder.h"
#include "testkit.h"

using testkit::Bytes;

TEST(SoundDecoder, ReconstructsTheCoderPredictions) {
    // 32767, 32767, 0 coded from predictor 0 / index 0 are the codes 7, 7, C.
    Bytes payload = {0, 0, 0, 0, 3, 0, 0, 0, 0x77, 0xC0};
    int16_t out[3] = {};
    vidsrc::SoundChunkResult r = vidsrc::decodeSoundChunk(payload.data(), payload.size(), out, 3);
    EXPECT_EQ(r.problem, nullptr);
    ASSERT_EQ(r.samplesWritten, 3u);
    // From step 7, code 7 adds 0 + 7 + 3 + 1 = 11 and raises the index to 8. From step 16 it adds
    // 2 + 16 + 8 + 4 = 30, giving 41. At index 16 the step is 34, and code C takes away 4 + 34 =
    // 38, leaving 3.
    EXPECT_EQ(out[0], 11);
    EXPECT_EQ(out[1], 41);
    EXPECT_EQ(out[2], 3);
}

TEST(SoundDecoder, ToneSurvivesWithSnrFloor) {
    const int rate = 22050;
    std::vector<int16_t> tone(static_cast<size_t>(rate));
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(12000 * std::sin(2 * 3.14159265 * 523.25 * i / rate));
    int16_t predictor = 0;
    uint8_t index = 0;
    std::vector<int16_t> decoded;
    // In pieces, as picture-sized chunks, each starting from its own header.
    for (size_t at = 0; at < tone.size(); at += 1837) {
        // The 22050 samples make twelve chunks of 1837 and a last one of 6. The odd length leaves
        // an unused low nibble at the end of each full chunk.
        std::vector<int16_t> part(tone.begin() + long(at), tone.begin() + long(std::min(tone.size(), at + 1837)));
        Bytes chunk = testkit::soundChunk(part, predictor, index);
        std::vector<int16_t> out(part.size());
        vidsrc::SoundChunkResult r = vidsrc::decodeSoundChunk(chunk.data(), chunk.size(), out.data(), out.size());
        ASSERT_EQ(r.problem, nullptr);
        ASSERT_EQ(r.samplesWritten, part.size());
        decoded.insert(decoded.end(), out.begin(), out.end());
    }
    // 25 dB allows noise power of about 1/316 of the tone's power.
    EXPECT_GE(testkit::snrDb(tone.data(), decoded.data(), tone.size()), 25.0);
}

TEST(SoundDecoder, DamagedHeadersAreBoundedAndReported) {
    struct Case {
        const char* name;
        Bytes payload;
        size_t capacity;
        size_t expectSamples;
        bool expectProblem;
    };
    // The claimed sample count sits in bytes 4 to 7, low byte first, and each data byte holds two
    // samples, so a claim of 0x7FFFFFFF with two data bytes must yield 4. Surplus data counts as a
    // problem; a smaller capacity does not.
    const Case cases[] = {
        {"shorter than the header", {1, 2, 3}, 100, 0, true},
        {"claims more than it holds", {0, 0, 10, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x12, 0x34}, 100, 4, true},
        {"step index above 88", {0, 0, 200, 0, 2, 0, 0, 0, 0x12}, 100, 2, true},
        {"odd count, exact size", {0, 0, 0, 0, 3, 0, 0, 0, 0x12, 0x30}, 100, 3, false},
        {"capacity smaller than the chunk", {0, 0, 0, 0, 4, 0, 0, 0, 0x12, 0x34}, 3, 3, false},
        {"size larger than the count needs", {0, 0, 0, 0, 1, 0, 0, 0, 0x12, 0x34}, 100, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight samples behind the capacity hold a marker value, so a write past the limit shows
        // in the loop below.
        std::vector<int16_t> out(c.capacity + 8, 0x5A5A);
        vidsrc::SoundChunkResult r = vidsrc::decodeSoundChunk(c.payload.data(), c.payload.size(), out.data(), c.capacity);
        EXPECT_EQ(r.samplesWritten, c.expectSamples);
        EXPECT_EQ(r.problem != nullptr, c.expectProblem);
        for (size_t i = c.capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0x5A5A);
    }
}
