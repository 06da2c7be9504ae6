// Round trips through the encoder library: movies made by vidpack, decoded
// by vidsrc. Pictures must keep a PSNR floor and sound an SNR floor; every
// call delivers exactly F pictures, the last second is padded, and the
// duration is the encoder's length field.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "amv_stream.h"
#include "amv_tables.h"
#include "testkit.h"
#include "vidpack.h"

using testkit::Bytes;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Movie {
    Bytes file;
    std::vector<Bytes> pictures;  // BGR top-down, as given to the encoder
};

// Sound for second s: a 330 Hz tone (left) and 550 Hz (right, when stereo).
std::vector<int16_t> toneSecond(int rate, int channels, int second) {
    std::vector<int16_t> s(size_t(rate) * size_t(channels));
    for (int n = 0; n < rate; ++n) {
        double t = double(second * rate + n) / rate;
        s[size_t(n * channels)] = int16_t(10000 * std::sin(2 * kPi * 330 * t));
        if (channels == 2) s[size_t(n * channels + 1)] = int16_t(10000 * std::sin(2 * kPi * 550 * t));
    }
    return s;
}

Movie encode(int width, int height, int fps, int inputRate, int channels, int requestedRate, int pictureCount,
             int32_t lengthField) {
    Movie m;
    AmvEncParam param{};
    param.inputSampleRate = inputRate;
    param.inputChannels = channels;
    param.bitsPerSample = 16;
    param.outputSampleRate = requestedRate;
    param.width = width;
    param.height = height;
    param.framesPerSecond = fps;
    param.movieLength = lengthField;
    AmvEncState state{};
    AmvEncoderInit(&param, &state);
    m.file.resize(AMV_HEADER_BYTES);
    EXPECT_EQ(AmvHeaderEncoder(nullptr, m.file.data()), AMV_HEADER_BYTES);
    const size_t pictureBytes = size_t(width) * size_t(height) * 3;
    for (int second = 0; second * fps < pictureCount; ++second) {
        int count = std::min(fps, pictureCount - second * fps);
        Bytes batch;
        for (int i = 0; i < count; ++i) {
            m.pictures.push_back(testkit::testPattern(width, height, second * fps + i));
            batch.insert(batch.end(), m.pictures.back().begin(), m.pictures.back().end());
        }
        std::vector<int16_t> sound = toneSecond(inputRate, channels, second);
        AmvEncInput input{0, sound.data(), count, batch.data()};
        Bytes out(size_t(AmvMaxEncoderOutput(width, height, count, inputRate)));
        int32_t bytes = AmvEncoder(&input, out.data(), &state);
        EXPECT_GT(bytes, 0);
        m.file.insert(m.file.end(), out.begin(), out.begin() + bytes);
        (void)pictureBytes;
    }
    AmvEncoderClose(&state);
    return m;
}

std::unique_ptr<vidsrc::AmvStream> open(const Bytes& file) {
    std::string why;
    auto s = vidsrc::AmvStream::open(std::make_unique<vidsrc::MemorySource>(file.data(), file.size()), why);
    EXPECT_TRUE(s) << why;
    return s;
}

}  // namespace

TEST(RoundTrip, PicturesKeepAPsnrFloorAtEverySize) {
    // Floors over the grainy test pattern: 26 dB below 320x240, where the
    // grain and edges are dense, 31 dB from 320x240 up. Heights 120 and 600
    // end in a half tile row.
    for (const vidsrc::PictureSize& size : vidsrc::kPictureSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const int fps = 4, count = 6;  // one full second and one short one
        Movie m = encode(size.width, size.height, fps, 8000, 1, 22050, count, 0);
        auto stream = open(m.file);
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->header().width, size.width);
        EXPECT_EQ(stream->header().height, size.height);
        const size_t bytes = stream->pictureBytes();
        std::vector<int16_t> audio(size_t(4 * 8000));
        Bytes pictures(bytes * size_t(fps));
        int seen = 0;
        double worst = 99;
        for (int call = 0; call < 2; ++call) {
            vidsrc::SecondResult r = stream->decodeSecond(audio.data(), audio.size(), pictures.data());
            ASSERT_FALSE(r.ended);
            ASSERT_EQ(r.pictureCount, fps);
            for (int i = 0; i < fps; ++i) {
                int source = std::min(seen, count - 1);  // padding repeats the last picture
                Bytes topDown = testkit::flipRows(&pictures[size_t(i) * bytes], size.width, size.height);
                worst = std::min(worst, testkit::psnr(topDown.data(), m.pictures[size_t(source)].data(), bytes));
                ++seen;
            }
        }
        std::printf("[ measured ] %dx%d worst picture PSNR %.2f dB\n", size.width, size.height, worst);
        EXPECT_GE(worst, size.width < 320 ? 26.0 : 31.0);
        EXPECT_TRUE(stream->decodeSecond(audio.data(), audio.size(), pictures.data()).ended);
        EXPECT_TRUE(stream->problems().empty());
    }
}

TEST(RoundTrip, HalfTileRowDecodesItsLastLines) {
    // The last 8 lines of a 160x120 / 800x600 picture come from the half
    // row: a flat picture must come back flat there too.
    for (int height : {120, 600}) {
        const int width = height == 120 ? 160 : 800;
        AmvEncParam param{8000, 1, 16, 8000, 0, width, height, 1, 0, 0, 0, 0, 0};
        AmvEncState state{};
        AmvEncoderInit(&param, &state);
        Bytes file(AMV_HEADER_BYTES);
        AmvHeaderEncoder(nullptr, file.data());
        Bytes picture(size_t(width) * size_t(height) * 3);
        for (size_t i = 0; i < picture.size(); i += 3) picture[i] = 40, picture[i + 1] = 160, picture[i + 2] = 90;
        std::vector<int16_t> sound(8000, 0);
        AmvEncInput input{0, sound.data(), 1, picture.data()};
        Bytes out(size_t(AmvMaxEncoderOutput(width, height, 1, 8000)));
        file.insert(file.end(), out.begin(), out.begin() + AmvEncoder(&input, out.data(), &state));
        AmvEncoderClose(&state);

        auto stream = open(file);
        ASSERT_TRUE(stream);
        std::vector<int16_t> audio(4 * 8000);
        Bytes decoded(stream->pictureBytes());
        ASSERT_FALSE(stream->decodeSecond(audio.data(), audio.size(), decoded.data()).ended);
        // Bottom-up: rows 0..7 of the area are the picture's last 8 lines.
        for (size_t i = 0; i < size_t(width) * 8 * 3; i += 3) {
            ASSERT_NEAR(decoded[i], 40, 3) << "height " << height;
            ASSERT_NEAR(decoded[i + 1], 160, 3) << "height " << height;
            ASSERT_NEAR(decoded[i + 2], 90, 3) << "height " << height;
        }
    }
}

TEST(RoundTrip, SoundRatesKeepCountsAndAnSnrFloor) {
    struct Case {
        int inputRate, channels, requested, movieRate;
        int slack;  // samples per second the converter's phase may add or drop
    };
    const Case cases[] = {
        {44100, 2, 22050, 22050, 0},  // decimation by 2 and down-mix: exact
        {8000, 1, 22050, 8000, 0},    // copy path: exact
        {22050, 1, 22050, 22050, 0},
        {48000, 2, 22050, 22050, 2},  // decimation and interpolation
        {32000, 1, 11025, 11025, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.inputRate) + " Hz x" + std::to_string(c.channels) + " -> " + std::to_string(c.requested));
        const int fps = 12, seconds = 3;
        Movie m = encode(96, 64, fps, c.inputRate, c.channels, c.requested, fps * seconds - 5, 0);
        auto stream = open(m.file);
        ASSERT_TRUE(stream);
        ASSERT_EQ(stream->audioRate(), c.movieRate);
        EXPECT_EQ(stream->packedDuration(), seconds);
        std::vector<int16_t> audio(size_t(4 * c.movieRate)), all;
        Bytes pictures(stream->pictureBytes() * fps);
        for (int s = 0; s < seconds; ++s) {
            vidsrc::SecondResult r = stream->decodeSecond(audio.data(), audio.size(), pictures.data());
            ASSERT_FALSE(r.ended);
            EXPECT_EQ(r.pictureCount, fps);
            // Each encoder call turns one second of input into R samples.
            EXPECT_NEAR(r.audioCount, c.movieRate, c.slack) << "second " << s;
            all.insert(all.end(), audio.begin(), audio.begin() + r.audioCount);
        }
        EXPECT_TRUE(stream->decodeSecond(audio.data(), audio.size(), pictures.data()).ended);

        // Reference: the mono mix of the tones at the movie rate, aligned
        // by the best of a few small delays (the converter shifts by a
        // fraction of a sample).
        double best = -99;
        for (double delay = -1.0; delay <= 1.0; delay += 0.125) {
            std::vector<int16_t> ref(all.size());
            for (size_t n = 0; n < ref.size(); ++n) {
                double t = (double(n) + delay) / c.movieRate;
                double v = 10000 * std::sin(2 * kPi * 330 * t);
                if (c.channels == 2) v = (v + 10000 * std::sin(2 * kPi * 550 * t)) / 2;
                ref[n] = int16_t(std::lround(v));
            }
            // Skip the first samples: the coder starts from predictor 0.
            best = std::max(best, testkit::snrDb(ref.data() + 64, all.data() + 64, ref.size() - 64));
        }
        std::printf("[ measured ] %d Hz x%d -> %d Hz: SNR %.2f dB\n", c.inputRate, c.channels, c.movieRate, best);
        EXPECT_GE(best, 28.0);
    }
}

TEST(RoundTrip, DurationIsTheEncodersLengthField) {
    const int32_t length = (0 << 16) | (1 << 8) | 30;  // 1:30 as the caller packed it
    Movie m = encode(96, 64, 10, 8000, 1, 8000, 25, length);
    auto stream = open(m.file);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->packedDuration(), length);
    Movie unset = encode(96, 64, 10, 8000, 1, 8000, 25, 0);
    auto computed = open(unset.file);
    ASSERT_TRUE(computed);
    EXPECT_EQ(computed->packedDuration(), 3);  // 2.5 s of pictures: three seconds of calls
}

TEST(RoundTrip, EveryMovieTheEncoderWritesIsReadBack) {
    // At and just past the largest frame rate and stored sound rate: the
    // encoder either writes a movie this decoder plays in full, or writes
    // nothing at all.
    struct Case {
        int fps, inputRate, requested;
        bool written;
    };
    const Case cases[] = {
        {1, 8000, 8000, true},          {AMV_MAX_FRAMES_PER_SECOND, 8000, 8000, true},
        {AMV_MAX_FRAMES_PER_SECOND + 1, 8000, 8000, false},
        {2, AMV_MAX_SAMPLE_RATE, AMV_MAX_SAMPLE_RATE, true},
        {2, AMV_MAX_SAMPLE_RATE + 1, AMV_MAX_SAMPLE_RATE + 1, false},
        {2, AMV_MAX_SAMPLE_RATE + 1, 22050, true},  // stored at the requested rate
    };
    static_assert(AMV_MAX_FRAMES_PER_SECOND == vidsrc::kMaxFramesPerSecond, "one frame-rate limit");
    static_assert(AMV_MAX_SAMPLE_RATE == vidsrc::kMaxAudioRate, "one sound-rate limit");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fps) + " pictures/s, " + std::to_string(c.inputRate) + " Hz -> " +
                     std::to_string(c.requested));
        AmvEncParam param{c.inputRate, 1, 16, c.requested, 0, 96, 64, c.fps, 0, 0, 0, 0, 0};
        AmvEncState state{};
        AmvEncoderInit(&param, &state);
        Bytes file(AMV_HEADER_BYTES);
        AmvHeaderEncoder(nullptr, file.data());
        Bytes pictures(size_t(96) * 64 * 3 * size_t(c.fps), 90);
        std::vector<int16_t> sound(size_t(c.inputRate), 500);
        AmvEncInput input{0, sound.data(), c.fps, pictures.data()};
        Bytes out(size_t(AmvMaxEncoderOutput(96, 64, c.fps, c.inputRate)));
        const int32_t bytes = AmvEncoder(&input, out.data(), &state);
        AmvEncoderClose(&state);
        EXPECT_EQ(bytes > 0, c.written);
        if (bytes <= 0) continue;
        file.insert(file.end(), out.begin(), out.begin() + bytes);
        auto stream = open(file);
        ASSERT_TRUE(stream);
        std::vector<int16_t> audio(size_t(4) * size_t(stream->audioRate()));
        Bytes decoded(stream->pictureBytes() * size_t(c.fps));
        vidsrc::SecondResult r = stream->decodeSecond(audio.data(), audio.size(), decoded.data());
        EXPECT_EQ(r.pictureCount, c.fps);
        EXPECT_NEAR(r.audioCount, stream->audioRate(), 2);
        EXPECT_TRUE(stream->problems().empty());
    }
}
