// amvpack keeps time: frame-rate conversion by time with the sound of each
// second in step, a WAV of another length cut or padded (and said so), the
// output rate of folders, and the pixel aspect of a stream.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "amv_stream.h"
#include "media_input.h"
#include "tool_fixtures.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

// A decoded movie, second by second: the centre colour (B, G, R) of each
// real picture and the sound of each second.
struct Seconds {
    vidsrc::AmvHeader header;
    int64_t pictures = 0;
    std::vector<std::vector<std::array<int, 3>>> colours;
    std::vector<std::vector<int16_t>> sound;
};

bool decodeSeconds(const std::string& path, Seconds& m) {
    std::string why;
    auto stream = vidsrc::AmvStream::open(vidsrc::FileSource::open(path), why);
    if (!stream) return false;
    m.header = stream->header();
    m.pictures = stream->pictureChunks();
    const int fps = stream->framesPerSecond(), w = m.header.width, h = m.header.height;
    const size_t cap = size_t(4) * size_t(stream->audioRate());
    std::vector<int16_t> audio(cap);
    std::vector<uint8_t> pictures(stream->pictureBytes() * size_t(fps));
    int64_t left = m.pictures;
    for (int call = 0; call < 1000; ++call) {
        vidsrc::SecondResult r = stream->decodeSecond(audio.data(), cap, pictures.data());
        if (r.ended) break;
        m.sound.emplace_back(audio.begin(), audio.begin() + r.audioCount);
        m.colours.emplace_back();
        for (int i = 0; i < r.pictureCount && left > 0; ++i, --left) {
            const uint8_t* px = &pictures[size_t(i) * stream->pictureBytes() + (size_t(h / 2) * size_t(w) + size_t(w / 2)) * 3];
            m.colours.back().push_back({px[0], px[1], px[2]});
        }
    }
    return true;
}

bool colourIs(const std::array<int, 3>& got, int colourIndex) {
    uint8_t want[3];
    fixtures::frameColour(colourIndex, want);
    for (int c = 0; c < 3; ++c)
        if (std::abs(got[size_t(c)] - want[c]) > 8) return false;
    return true;
}

// The tone among those of the fixture's seconds that is strongest.
int strongestSecondTone(const std::vector<int16_t>& s, int rate, int seconds) {
    // The middle half of the second, away from the joins.
    const size_t from = s.size() / 4, n = s.size() / 2;
    int best = -1;
    double strongest = 0;
    for (int second = 0; second < seconds + 1; ++second) {
        const double p = fixtures::toneStrength(s.data() + from, n, rate, fixtures::toneOfSecond(second));
        if (p > strongest) strongest = p, best = second;
    }
    return best;
}

}  // namespace

TEST(AmvpackTiming, RateConversionKeepsPicturesAndSoundInStep) {
    struct Case {
        const char* rate;
        double inRate;
        int outFps;
    };
    const Case cases[] = {{"25:1", 25, 12}, {"30000:1001", 30000.0 / 1001, 15}, {"12:1", 12, 25}, {"10:1", 10, 10}};
    const int seconds = 4;
    const std::string wav = fixtures::scratch("tones.wav");
    ASSERT_TRUE(fixtures::writeSecondTonesWav(wav, 8000, seconds));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const int inputPictures = int(std::floor(seconds * c.inRate));
        const std::string y4m = fixtures::scratch("timed.y4m"), out = fixtures::scratch("timed.amv");
        // Each picture takes the colour of the second it starts in.
        const double inRate = c.inRate;
        ASSERT_TRUE(fixtures::writeY4m(y4m, 96, 64, inputPictures, "420jpeg", c.rate,
                                       [inRate](int i) { return int(std::floor(i / inRate + 1e-9)); }));
        ToolRun r = runTool("amvpack", "--fps " + std::to_string(c.outFps) + " --audio " + q(wav) + " " + q(y4m) + " " + q(out));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("shorter"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("longer"), std::string::npos) << r.out;
        Seconds m;
        ASSERT_TRUE(decodeSeconds(out, m));
        EXPECT_EQ(m.header.framesPerSecond, c.outFps);
        // As long as the input within one picture; the length field counts
        // the seconds the movie fills.
        EXPECT_NEAR(double(m.pictures) / c.outFps, inputPictures / c.inRate, 1.0 / c.outFps);
        EXPECT_EQ(m.header.lengthField, int32_t((m.pictures + c.outFps - 1) / c.outFps));
        ASSERT_EQ(m.colours.size(), size_t(seconds));
        for (int s = 0; s < seconds; ++s) {
            SCOPED_TRACE(s);
            ASSERT_FALSE(m.colours[size_t(s)].empty());
            // The first picture of a second may still show the input picture
            // that began just before it.
            EXPECT_TRUE(colourIs(m.colours[size_t(s)][0], s) || colourIs(m.colours[size_t(s)][0], s - 1));
            for (size_t k = 1; k < m.colours[size_t(s)].size(); ++k) EXPECT_TRUE(colourIs(m.colours[size_t(s)][k], s)) << k;
            EXPECT_EQ(strongestSecondTone(m.sound[size_t(s)], 8000, seconds), s);
        }
    }
}

TEST(AmvpackTiming, SoundOfAnotherLengthIsCutOrPaddedAndSaid) {
    const std::string y4m = fixtures::scratch("three_seconds.y4m"), out = fixtures::scratch("sound_length.amv");
    ASSERT_TRUE(fixtures::writeY4m(y4m, 96, 64, 30, "420jpeg", "10:1"));
    struct Case {
        double wavSeconds;
        const char* said;
    };
    const Case cases[] = {{1.5, "the sound is 1.50 s shorter than the pictures; padded with silence"},
                          {5.0, "the sound is 2.00 s longer than the pictures; cut"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const std::string wav = fixtures::scratch("length.wav");
        ASSERT_TRUE(fixtures::writeSecondTonesWav(wav, 8000, c.wavSeconds));
        ToolRun r = runTool("amvpack", "--audio " + q(wav) + " " + q(y4m) + " " + q(out));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        Seconds m;
        ASSERT_TRUE(decodeSeconds(out, m));
        EXPECT_EQ(m.header.lengthField, 3);
        ASSERT_EQ(m.sound.size(), 3u);
        for (const auto& s : m.sound) EXPECT_EQ(s.size(), 8000u);
        EXPECT_EQ(strongestSecondTone(m.sound[1], 8000, 5), 1);
        if (c.wavSeconds < 2) {
            // The last second is silence.
            int loudest = 0;
            for (int16_t v : m.sound[2]) loudest = std::max(loudest, std::abs(int(v)));
            EXPECT_LT(loudest, 64);
        }
    }
}

TEST(AmvpackTiming, FoldersTakeAnOutputRate) {
    const std::string dir = fixtures::scratch("rate_folder"), out = dir + ".amv";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (int i = 0; i < 24; ++i) ASSERT_TRUE(fixtures::writePpm(dir + "/f" + std::to_string(i) + ".ppm", 96, 64, i / 12));
    // 24 frames at an input rate of 12 are two seconds, at 5 pictures/s.
    ToolRun r = runTool("amvpack", "--fps 12 --out-fps 5 " + q(dir) + " " + q(out));
    ASSERT_EQ(r.status, 0) << r.err;
    Seconds m;
    ASSERT_TRUE(decodeSeconds(out, m));
    EXPECT_EQ(m.header.framesPerSecond, 5);
    EXPECT_EQ(m.pictures, 10);
    EXPECT_EQ(m.header.lengthField, 2);
    ASSERT_EQ(m.colours.size(), 2u);
    for (int s = 0; s < 2; ++s)
        for (const auto& c : m.colours[size_t(s)]) EXPECT_TRUE(colourIs(c, s));
    EXPECT_EQ(runTool("amvpack", "--out-fps 121 " + q(dir) + " " + q(out)).status, 2);
}

TEST(AmvpackTiming, PixelAspectOfAStreamGivesItsBorders) {
    // 160x120 with pixels twice as wide as tall is shown 8:3: 320x120 in a
    // 320x240 movie, 60 black rows above and below.
    const std::string y4m = fixtures::scratch("wide_pixels.y4m"), out = fixtures::scratch("wide_pixels.amv");
    ASSERT_TRUE(fixtures::writeY4m(y4m, 160, 120, 2, "420jpeg", "2:1", [](int) { return 3; }, "2:1"));
    ToolRun r = runTool("amvpack", "--size 320x240 " + q(y4m) + " " + q(out));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string why;
    auto stream = vidsrc::AmvStream::open(vidsrc::FileSource::open(out), why);
    ASSERT_TRUE(stream) << why;
    std::vector<int16_t> audio(size_t(4) * size_t(stream->audioRate()));
    std::vector<uint8_t> pictures(stream->pictureBytes() * 2);
    stream->decodeSecond(audio.data(), audio.size(), pictures.data());
    auto row = [&](int y) { return &pictures[(size_t(239 - y) * 320 + 160) * 3]; };  // bottom-up rows
    uint8_t want[3];
    fixtures::frameColour(3, want);
    for (int c = 0; c < 3; ++c) {
        EXPECT_LE(row(50)[c], 4) << "above";
        EXPECT_NEAR(row(66)[c], want[c], 8) << "inside";
        EXPECT_NEAR(row(173)[c], want[c], 8) << "inside";
        EXPECT_LE(row(190)[c], 4) << "below";
    }
}
