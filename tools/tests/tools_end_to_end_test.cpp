// amvpack and amvinfo as a user runs them, on small generated inputs:
// scaling with borders, sound rates, stdin, frame folders, bad input (clear
// message, non-zero exit, no .amv left behind) and damaged movies.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "amv_stream.h"
#include "media_input.h"
#include "tool_fixtures.h"
#include "tool_runner.h"

namespace fs = std::filesystem;

namespace {

// What decodeFile keeps of a movie: the sound of all decoded seconds joined into one run,
// including any silence the packer added, but only the first of the pictures.
struct Decoded {
    vidsrc::AmvHeader header;
    int32_t duration = 0;
    int64_t pictures = 0;
    std::vector<uint8_t> firstPicture;  // bottom-up BGR
    std::vector<int16_t> sound;
};

// Plays the movie through the decoder library, one second per call, so the checks on it do not
// depend on amvinfo. False means the stream could not be opened, and the reason in `why` is
// dropped. A stream that ends at the first call still gives true, with firstPicture left empty.
bool decodeFile(const std::string& path, Decoded& d) {
    std::string why;
    auto stream = vidsrc::AmvStream::open(vidsrc::FileSource::open(path), why);
    if (!stream) return false;
    d.header = stream->header();
    d.duration = stream->packedDuration();
    d.pictures = stream->pictureChunks();
    // Counted in samples, not bytes: room for four seconds of sound although a call decodes one.
    // The same number is handed to decodeSecond as the limit of the buffer.
    const size_t cap = size_t(4) * size_t(stream->audioRate());
    std::vector<int16_t> audio(cap);
    std::vector<uint8_t> pictures(stream->pictureBytes() * size_t(stream->framesPerSecond()));
    // The bound keeps a stream that never reports its end from hanging the test; the movies
    // decoded here last three seconds at most.
    for (int call = 0; call < 100; ++call) {
        vidsrc::SecondResult r = stream->decodeSecond(audio.data(), cap, pictures.data());
        if (r.ended) break;
        // The picture buffer holds one second and is handed out again on the next call, so the
        // first picture has to be copied now.
        if (call == 0) d.firstPicture.assign(pictures.begin(), pictures.begin() + long(stream->pictureBytes()));
        d.sound.insert(d.sound.end(), audio.begin(), audio.begin() + r.audioCount);
    }
    return true;
}

// Turns a row counted from the top into the stored bottom-up row. In a 320x240 movie, (160, 10) is
// stored row 229, so the byte offset is (229 * 320 + 160) * 3 = 220320. The result points at three
// bytes inside `d` and is valid only while `d` is unchanged. Nothing is range-checked:
// firstPicture must be filled and x and y must lie inside the picture.
const uint8_t* pixelTopDown(const Decoded& d, int x, int y) {
    return &d.firstPicture[(size_t(d.header.height - 1 - y) * size_t(d.header.width) + size_t(x)) * 3];
}

}  // namespace

// No --size is given, so the tool chooses the movie size itself. The picture is 2.5 s long, and so
// is the sound, which makes both the rounding up to whole seconds and the filling with silence
// visible.
TEST(AmvpackEndToEnd, ScalesAY4mStreamWithBordersAndStereoSoundAt44100) {
    const std::string y4m = fixtures::scratch("wide.y4m"), wav = fixtures::scratch("stereo.wav"),
                      out = fixtures::scratch("wide.amv");
    // 240x100 (2.4:1) must be scaled into 320x240 with black bars.
    ASSERT_TRUE(fixtures::writeY4m(y4m, 240, 100, 25, "420jpeg", "10:1"));
    ASSERT_TRUE(fixtures::writeToneWav(wav, 44100, 2, 2.5));
    ToolRun r = runTool("amvpack", "--audio " + q(wav) + " " + q(y4m) + " " + q(out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << "no progress bar without a terminal: " << r.err;
    EXPECT_FALSE(fs::exists(out + ".amvpack-partial"));

    Decoded d;
    ASSERT_TRUE(decodeFile(out, d));
    EXPECT_EQ(d.header.width, 320);
    EXPECT_EQ(d.header.height, 240);
    EXPECT_EQ(d.header.framesPerSecond, 10);
    // The 44100 Hz stereo input comes out at 22050 Hz; the extracted WAV further down confirms a
    // single channel.
    EXPECT_EQ(d.header.audioRate, 22050);
    EXPECT_EQ(d.header.lengthField, 3);  // 25 pictures at 10 fps: three seconds
    EXPECT_EQ(d.pictures, 25);
    // The input holds 2.5 * 22050 = 55125 samples' worth of sound, far from the expected 66150, so
    // this fails if the last half second is not filled. The tolerance of 4 allows for rounding.
    EXPECT_NEAR(double(d.sound.size()), 3 * 22050.0, 4);  // the WAV's 2.5 s plus silence
    // 320 x 133 of picture, centred: rows 0..52 black, the middle in colour.
    uint8_t want[3];
    fixtures::frameColour(0, want);
    for (int c = 0; c < 3; ++c) {
        // Rows 10 and 230 lie in the top and bottom bars and row 120 in the picture. The margins
        // leave room for colour conversion and lossy picture coding.
        EXPECT_LE(pixelTopDown(d, 160, 10)[c], 3);
        EXPECT_LE(pixelTopDown(d, 160, 230)[c], 3);
        EXPECT_NEAR(pixelTopDown(d, 160, 120)[c], want[c], 6);
    }

    // amvinfo shows it and extracts it through the decoder.
    const std::string dir = fixtures::scratch("extracted");
    // Pictures from an earlier run would spoil the count of BMP files below. It also means that
    // amvinfo has to create the folder itself.
    fs::remove_all(dir);
    ToolRun info = runTool("amvinfo", "--extract " + q(dir) + " " + q(out));
    ASSERT_EQ(info.status, 0) << info.err;
    // These are matched as plain substrings, column spacing included, so a change to amvinfo's
    // alignment fails here too. 25 pictures go with 25 sound chunks because each picture has its
    // own.
    for (const char* field : {"320 x 240", "frames per second: 10", "sound rate:        22050 Hz", "pictures:          25",
                              "sound chunks:      25", "duration:          0:00:03", "status:            intact"}) {
        EXPECT_NE(info.out.find(field), std::string::npos) << field << "\n" << info.out;
    }
    int bmps = 0;
    for (const auto& e : fs::directory_iterator(dir)) bmps += e.path().extension() == ".bmp";
    EXPECT_EQ(bmps, 25);
    amvtools::Picture last;
    std::string error;
    // Extracted files are numbered from 1 and frameColour from 0, so picture_00025 must show
    // colour 24. The assertion stops the test before an unread picture is indexed.
    ASSERT_TRUE(amvtools::readBmp((fs::path(dir) / "picture_00025.bmp").string(), last, error)) << error;
    fixtures::frameColour(24, want);
    // Row 120 falls in the coloured band whether rows are counted from the top or from the bottom,
    // so this check does not depend on the row order of readBmp.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(last.bgr[(size_t(120) * 320 + 160) * 3 + size_t(c)], want[c], 6);
    amvtools::Sound sound;
    ASSERT_TRUE(amvtools::readWav((fs::path(dir) / "sound.wav").string(), sound, error)) << error;
    EXPECT_EQ(sound.rate, 22050);
    EXPECT_EQ(sound.channels, 1);
    EXPECT_EQ(sound.samples.size(), d.sound.size());
}

TEST(AmvpackEndToEnd, ReadsFourFourFourFromStdinWithMonoSoundAt8000) {
    const std::string y4m = fixtures::scratch("full.y4m"), wav = fixtures::scratch("mono.wav"),
                      out = fixtures::scratch("full.amv");
    ASSERT_TRUE(fixtures::writeY4m(y4m, 176, 144, 18, "444", "30000:1001"));
    ASSERT_TRUE(fixtures::writeToneWav(wav, 8000, 1, 1.2));
    // The input name "-" makes amvpack read standard input, which runTool feeds from the file
    // given as its last argument.
    ToolRun r = runTool("amvpack", "--size 176x144 --fps 15 --audio " + q(wav) + " - " + q(out), y4m);
    ASSERT_EQ(r.status, 0) << r.err;
    Decoded d;
    ASSERT_TRUE(decodeFile(out, d));
    EXPECT_EQ(d.header.width, 176);
    EXPECT_EQ(d.header.framesPerSecond, 15);
    EXPECT_EQ(d.header.audioRate, 8000);  // never above the WAV's rate
    // In full, 18 * 1001 / 30000 is 0.6006 s. Picture times 0/15 to 9/15 = 0.6 s all fall before
    // that end, which gives ten pictures and not nine.
    EXPECT_EQ(d.pictures, 10);  // 18 pictures at 29.97 are 0.6 s: 10 at 15
    // Ten pictures at 15 per second fill one second, so the 1.2 s of sound (9600 samples) are cut
    // to 8000: the pictures decide the length, not the WAV.
    EXPECT_EQ(d.sound.size(), 8000u);
    uint8_t want[3];
    fixtures::frameColour(0, want);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixelTopDown(d, 88, 72)[c], want[c], 6);
}

TEST(AmvpackEndToEnd, FrameFoldersWithSilence) {
    for (const char* kind : {"bmp", "ppm"}) {
        SCOPED_TRACE(kind);
        const std::string dir = fixtures::scratch(std::string("folder_") + kind), out = dir + ".amv";
        // Frames left in the folder by an earlier run would be packed as well and change the
        // picture count.
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (int i = 1; i <= 14; ++i) {
            std::string path = dir + "/frame" + std::to_string(i) + "." + kind;
            ASSERT_TRUE(std::strcmp(kind, "bmp") == 0 ? fixtures::writeBmpTopDownColour(path, 96, 64, i)
                                                      : fixtures::writePpm(path, 96, 64, i));
        }
        ToolRun r = runTool("amvpack", "--rate 11025 " + q(dir) + " " + q(out));
        ASSERT_EQ(r.status, 0) << r.err;
        Decoded d;
        ASSERT_TRUE(decodeFile(out, d));
        EXPECT_EQ(d.header.width, 96);
        EXPECT_EQ(d.header.framesPerSecond, 12);  // folders have no rate: the default
        EXPECT_EQ(d.header.audioRate, 11025);
        EXPECT_EQ(d.pictures, 14);
        // 14 pictures at 12 per second last 1.17 s, rounded up to two seconds. With no --audio the
        // sound is silence for the whole of that length, 2 * 11025 samples.
        EXPECT_EQ(d.header.lengthField, 2);
        EXPECT_EQ(d.sound.size(), 2 * 11025u);
        // An assertion stops at the first wrong sample instead of reporting up to 22050 of them.
        for (int16_t s : d.sound) ASSERT_EQ(s, 0);
        uint8_t want[3];
        // The files are numbered and coloured from 1, so the first picture has colour 1 here, not
        // 0 as in the Y4M tests.
        fixtures::frameColour(1, want);  // frame1 comes first, not frame10
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixelTopDown(d, 50, 30)[c], want[c], 4);
    }
}

TEST(AmvpackEndToEnd, BadInputGivesAMessageAndLeavesNoMovie) {
    const std::string good = fixtures::scratch("good_input.y4m"), out = fixtures::scratch("never.amv");
    ASSERT_TRUE(fixtures::writeY4m(good, 96, 64, 3, "420jpeg", "12:1"));
    const std::string headerOnly = fixtures::scratch("header_only.y4m");
    ASSERT_TRUE(fixtures::writeText(headerOnly, "YUV4MPEG2 W96 H64 F12:1\n"));
    const std::string cut = fixtures::scratch("cut.y4m");
    // A 96x64 picture in 4:2:0 needs 96 * 64 * 3 / 2 = 9216 bytes; only three follow the FRAME
    // line.
    ASSERT_TRUE(fixtures::writeText(cut, "YUV4MPEG2 W96 H64 F12:1\nFRAME\nabc"));
    const std::string yuv422 = fixtures::scratch("422.y4m");
    ASSERT_TRUE(fixtures::writeText(yuv422, "YUV4MPEG2 W96 H64 F12:1 C422\n"));
    const std::string wav8 = fixtures::scratch("eight_bit.wav"), wavFloat = fixtures::scratch("float.wav");
    // Format tag 1 is PCM and 3 is IEEE float. The 8-bit file also serves below as an input that
    // is no Y4M at all.
    ASSERT_TRUE(fixtures::writeWavHeader(wav8, 1, 1, 8000, 8, 100, false));
    ASSERT_TRUE(fixtures::writeWavHeader(wavFloat, 3, 2, 48000, 32, 100, false));
    const std::string emptyDir = fixtures::scratch("no_frames_dir");
    fs::create_directories(emptyDir);

    // One run of amvpack. `message` only has to occur somewhere in standard error. Status 1 is for
    // input or a size the tool cannot use, 2 for a command line it rejects, such as --fps 0 or a
    // missing output.
    struct Case {
        const char* name;
        std::string args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"missing input", q(fixtures::scratch("missing.y4m")) + " " + q(out), 1, "cannot open"},
        {"not a Y4M", q(wav8) + " " + q(out), 1, "not a YUV4MPEG2"},
        {"4:2:2 Y4M", q(yuv422) + " " + q(out), 1, "C422"},
        {"no frames", q(headerOnly) + " " + q(out), 1, "no frames"},
        {"frame cut short", q(cut) + " " + q(out), 1, "ends inside frame 1"},
        {"empty folder", q(emptyDir) + " " + q(out), 1, "no numbered"},
        {"8-bit WAV", "--audio " + q(wav8) + " " + q(good) + " " + q(out), 1, "unsupported WAV encoding"},
        {"float WAV", "--audio " + q(wavFloat) + " " + q(good) + " " + q(out), 1, "unsupported WAV encoding"},
        {"missing WAV", "--audio " + q(fixtures::scratch("missing.wav")) + " " + q(good) + " " + q(out), 1, "cannot open"},
        {"unsupported size", "--size 100x100 " + q(good) + " " + q(out), 1, "unsupported size"},
        {"fps out of range", "--fps 0 " + q(good) + " " + q(out), 2, "--fps"},
        {"no output", q(good), 2, "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one output name, so it is cleared first; a movie found afterwards can
        // only come from this run.
        fs::remove(out);
        ToolRun r = runTool("amvpack", c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(fs::exists(out + ".amvpack-partial"));
    }
    // A failed run leaves an existing movie as it was.
    ASSERT_TRUE(fixtures::writeText(out, "previous movie"));
    // The header of this input is valid and the failure comes from its first frame, so the tool
    // has already accepted the stream when it gives up.
    EXPECT_EQ(runTool("amvpack", q(cut) + " " + q(out)).status, 1);
    EXPECT_EQ(slurp(out), "previous movie");
}

TEST(AmvinfoEndToEnd, NamesTheChunkAndOffsetOfDamage) {
    const std::string y4m = fixtures::scratch("damage_src.y4m"), good = fixtures::scratch("damage_good.amv");
    // Six pictures at 6 per second make one second: six pairs of a picture chunk and a sound
    // chunk, the 12 expected below.
    ASSERT_TRUE(fixtures::writeY4m(y4m, 96, 64, 6, "420jpeg", "6:1"));
    ASSERT_EQ(runTool("amvpack", q(y4m) + " " + q(good)).status, 0);
    std::string bytes = slurp(good);
    // Chunk offsets: walk the layout.
    std::vector<size_t> chunks;
    // Chunks start after the 316-byte header. Each has a 4-byte identifier, a 4-byte little-endian
    // length and then its data, with no padding between chunks. The uint8_t casts matter where
    // char is signed: a byte of 0x80 or more would otherwise spread ones over the higher bits of
    // the length.
    for (size_t at = 316; at + 8 <= bytes.size();) {
        chunks.push_back(at);
        at += 8 + (uint32_t(uint8_t(bytes[at + 4])) | uint32_t(uint8_t(bytes[at + 5])) << 8 |
                   uint32_t(uint8_t(bytes[at + 6])) << 16 | uint32_t(uint8_t(bytes[at + 7])) << 24);
    }
    ASSERT_EQ(chunks.size(), 12u);

    struct Case {
        const char* name;
        std::string content;
        std::string expected;
    };
    std::string badId = bytes;
    // The replacement is as long as the identifier, so the chunk's length and all offsets stay
    // valid and the identifier is the only damage.
    badId.replace(chunks[5], 4, "XXXX");
    // Even indexes are pictures. This keeps the 8-byte chunk header and only 12 bytes of data,
    // fewer than the length promises.
    std::string truncated = bytes.substr(0, chunks[8] + 20);
    std::string scrambled = bytes;
    // Leaves the identifier, the length, the first six data bytes and the last two alone. The
    // chunks can still be walked, so the fault shows only when the picture is decoded.
    for (size_t i = chunks[2] + 14; i < chunks[3] - 2; ++i) scrambled[i] = char(0xFF);
    // The 400 bytes of the last case are more than a whole header, so that file has to be refused
    // for its content and not for being short.
    const Case cases[] = {
        {"unknown identifier", badId, "chunk 5 at byte " + std::to_string(chunks[5]) + ": unknown chunk identifier"},
        {"cut inside a picture", truncated, "chunk 8 (\"00dc\") at byte " + std::to_string(chunks[8])},
        {"picture data scrambled", scrambled, "chunk 2 (\"00dc\") at byte "},
        {"not AMV at all", std::string(400, 'z'), "not an AMV file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fixtures::scratch("damaged.amv");
        ASSERT_TRUE(fixtures::writeText(path, c.content));
        ToolRun r = runTool("amvinfo", q(path));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
    }
    EXPECT_EQ(runTool("amvinfo", q(fixtures::scratch("nothing_here.amv"))).status, 1);
    EXPECT_EQ(runTool("amvinfo", "").status, 2);
}

TEST(AmvpackEndToEnd, OverlappedRunWritesTheSameFileAsARunInTurn) {
    const std::string y4m = fixtures::scratch("pipeline.y4m"), wav = fixtures::scratch("pipeline.wav");
    // 37 pictures at 10 per second: the last second is short.
    ASSERT_TRUE(fixtures::writeY4m(y4m, 176, 144, 37, "420mpeg2", "10:1"));
    ASSERT_TRUE(fixtures::writeToneWav(wav, 44100, 2, 3.7));
    // Grain at the movie's own size: reading costs next to nothing against
    // encoding, so the reading thread encodes pictures too.
    const std::string grain = fixtures::scratch("pipeline_grain.y4m");
    std::string grainData = "YUV4MPEG2 W176 H144 F10:1 C420mpeg2\n";
    // The fixed seed gives the same grain on every run and platform, so a failure can be repeated.
    std::mt19937 random(5);
    for (int i = 0; i < 37; ++i) {
        grainData += "FRAME\n";
        for (int b = 0; b < 176 * 144 * 3 / 2; ++b) grainData += char(random() >> 24);
    }
    ASSERT_TRUE(fixtures::writeText(grain, grainData));
    // The rate text is pasted straight in front of "--audio", so it must end in a space when it is
    // not empty.
    const struct {
        std::string input, size, rate;
    } inputs[] = {{y4m, "320x240", ""}, {grain, "176x144", ""}, {grain, "176x144", "--out-fps 25 "}};
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.input + " " + input.size + " " + input.rate);
        std::string files[2];
        // One thread runs reading and encoding in turn, two let them overlap. Each run has its own
        // output name and its own slot in `files`.
        for (int threads : {1, 2}) {
            const std::string out = fixtures::scratch("pipeline_" + std::to_string(threads) + ".amv");
            ToolRun r = runTool("amvpack", "--threads " + std::to_string(threads) + " --size " + input.size + " " +
                                               input.rate + "--audio " + q(wav) + " " + q(input.input) + " " + q(out));
            ASSERT_EQ(r.status, 0) << r.err;
            files[threads - 1] = slurp(out);
        }
        // Two empty files would also be equal. The least a real movie can hold is the 316-byte
        // header plus two 8-byte chunk headers for each of 37 pictures, 908 bytes.
        EXPECT_GT(files[0].size(), 316u + 37u * 16u);
        // Compared as a bool because EXPECT_EQ would print both binary movies on failure.
        EXPECT_TRUE(files[0] == files[1]);
    }

    // A stream that ends inside a picture several seconds in: a clear error
    // and no movie, with either way of running.
    const std::string whole = slurp(y4m), cut = fixtures::scratch("pipeline_cut.y4m");
    // A picture takes 176 * 144 * 3 / 2 = 38016 bytes, so losing 5000 leaves the 37th begun but
    // incomplete, after 36 whole ones.
    ASSERT_TRUE(fixtures::writeText(cut, whole.substr(0, whole.size() - 5000)));
    for (int threads : {1, 2}) {
        const std::string out = fixtures::scratch("pipeline_cut.amv");
        ToolRun r = runTool("amvpack", "--threads " + std::to_string(threads) + " " + q(cut) + " " + q(out));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("ends inside frame 37"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}
