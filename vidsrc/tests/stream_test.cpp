// One second per call: exact picture and sound counts, padding of a short
// last second, the end, the duration, bottom-up rows.
#include <gtest/gtest.h>

#include <cstring>

#include "amv_stream.h"
#include "testkit.h"

using testkit::Bytes;

namespace {

std::unique_ptr<vidsrc::AmvStream> openMemory(const Bytes& file) {
    std::string why;
    auto stream = vidsrc::AmvStream::open(std::make_unique<vidsrc::MemorySource>(file.data(), file.size()), why);
    EXPECT_TRUE(stream) << why;
    return stream;
}

// Green of the top-left pixel of picture i in a bottom-up area: the flat
// movie gives picture i a top-left tile of luminance 16 + i % 200.
int topLeftLevel(const uint8_t* picture, int width, int height) {
    return picture[size_t(height - 1) * size_t(width) * 3 + 1];
}

}  // namespace

TEST(AmvStream, DeliversExactlyFPicturesPerSecondAndPadsTheLast) {
    const int w = 96, h = 64, fps = 12, rate = 8000, spp = 666;
    Bytes file = testkit::flatMovie(w, h, fps, rate, 30, spp);
    auto stream = openMemory(file);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->packedDuration(), 3);  // 2.5 s of pictures: three calls
    EXPECT_EQ(stream->pictureChunks(), 30);
    EXPECT_EQ(stream->soundChunks(), 30);

    const size_t bytes = stream->pictureBytes();
    std::vector<int16_t> audio(size_t(4 * rate));
    Bytes pictures(bytes * fps);
    const int expectedAudio[] = {12 * spp, 12 * spp, 6 * spp};
    for (int second = 0; second < 3; ++second) {
        SCOPED_TRACE("second " + std::to_string(second));
        vidsrc::SecondResult r = stream->decodeSecond(audio.data(), audio.size(), pictures.data());
        ASSERT_FALSE(r.ended);
        EXPECT_EQ(r.pictureCount, fps);
        EXPECT_EQ(r.audioCount, expectedAudio[second]);
        for (int i = 0; i < fps; ++i) {
            int pictureNumber = second * fps + i;
            if (pictureNumber > 29) pictureNumber = 29;  // padding repeats the last picture
            EXPECT_EQ(topLeftLevel(&pictures[bytes * size_t(i)], w, h), 16 + pictureNumber) << "picture " << i;
        }
    }
    EXPECT_EQ(0, std::memcmp(&pictures[bytes * 5], &pictures[bytes * 11], bytes));
    for (int call = 0; call < 2; ++call) {
        vidsrc::SecondResult r = stream->decodeSecond(audio.data(), audio.size(), pictures.data());
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.pictureCount, 0);
        EXPECT_EQ(r.audioCount, 0);
    }
    EXPECT_TRUE(stream->problems().empty());
}

TEST(AmvStream, DurationComesFromTheLengthFieldWhenSet) {
    struct Case {
        int pictures, fps;
        int32_t lengthField;
        int32_t expected;
    };
    const int32_t oneHourTwoMinFive = (1 << 16) | (2 << 8) | 5;
    const Case cases[] = {
        {30, 12, 0, 3},
        {24, 12, 0, 2},  // whole seconds: no extra call
        {1, 25, 0, 1},
        {0, 12, 0, 0},
        {30, 12, oneHourTwoMinFive, oneHourTwoMinFive},  // trusted as written
    };
    for (const Case& c : cases) {
        Bytes file = testkit::flatMovie(96, 64, c.fps, 8000, c.pictures, 10, c.lengthField);
        auto stream = openMemory(file);
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->packedDuration(), c.expected) << c.pictures << " pictures at " << c.fps;
    }
    EXPECT_EQ(vidsrc::packDuration(3600 + 120 + 5), oneHourTwoMinFive);
    EXPECT_EQ(vidsrc::unpackDuration(oneHourTwoMinFive), 3725);
    EXPECT_EQ(vidsrc::packDuration(59 * 60 + 59), (59 << 8) | 59);
}

TEST(AmvStream, SoundIsCappedAtTheCallersArea) {
    // Pictures whose sound chunks carry far more than a second.
    const int rate = 1000, fps = 2;
    Bytes file = testkit::flatMovie(96, 64, fps, rate, 4, 3000);
    auto stream = openMemory(file);
    ASSERT_TRUE(stream);
    std::vector<int16_t> audio(size_t(4 * rate) + 16, 0x1234);
    Bytes pictures(stream->pictureBytes() * fps);
    vidsrc::SecondResult r = stream->decodeSecond(audio.data(), size_t(4 * rate), pictures.data());
    EXPECT_EQ(r.audioCount, 4 * rate);
    for (size_t i = size_t(4 * rate); i < audio.size(); ++i) ASSERT_EQ(audio[i], 0x1234);
}
