// The readers and helpers of the tools: YUV4MPEG2, BMP/PPM, WAV, fitting
// into an AMV size, the progress line.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "media_input.h"
#include "picture_fit.h"
#include "progress.h"
#include "tool_fixtures.h"

using namespace amvtools;

// Checks the readers on small inputs written to scratch files, and the size fitting and progress
// line on values in memory. The picture tests lean on one contract: opening gives a source or an
// error, next() delivers pictures until it returns false, and error() then tells a plain end
// (empty) from a failure. The refusal tests look for a fragment of the message, so rewording a
// message in the readers can fail them. Several WAV tests cut or patch what writeWav() produced at
// fixed offsets, so they depend on its chunk layout as well.
TEST(Y4mReader, ReadsFourTwoZeroAndFourFourFour) {
    for (const char* colour : {"420jpeg", "420mpeg2", "444"}) {
        SCOPED_TRACE(colour);
        std::string path = fixtures::scratch("reader_" + std::string(colour) + ".y4m");
        ASSERT_TRUE(fixtures::writeY4m(path, 34, 22, 3, colour, "25:1"));
        std::string error;
        auto source = openY4m(path, error);
        ASSERT_TRUE(source) << error;
        EXPECT_EQ(source->width(), 34);
        EXPECT_EQ(source->height(), 22);
        EXPECT_DOUBLE_EQ(source->frameRate(), 25.0);
        EXPECT_EQ(source->totalPictures(), 3);
        Picture p;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(source->next(p)) << source->error();
            uint8_t want[3];
            fixtures::frameColour(i, want);
            // The centre pixel, row 11 and column 17, in tightly packed rows of 3-byte pixels.
            // Frames are flat, so one pixel stands for the picture, and its colour also shows that
            // frames arrive in order.
            const uint8_t* px = &p.bgr[(size_t(11) * 34 + 17) * 3];
            // The trip through limited-range YCbCr rounds twice, so the colour may be off by a few
            // steps.
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[c], want[c], 3) << "frame " << i << " channel " << c;
        }
        // The end of the stream is no error: next() returns false and error() stays empty.
        EXPECT_FALSE(source->next(p));
        EXPECT_TRUE(source->error().empty());
    }
}

TEST(Y4mReader, RejectsWhatItCannotRead) {
    struct Case {
        const char* name;
        std::string content;
        // Tells where the fault must surface: false when openY4m() itself refuses, true when the
        // header is fine and a later next() fails.
        bool opens;
        const char* message;
    };
    // A complete 4:2:0 frame: the 6-byte marker and 16 * 16 * 3 / 2 = 384 samples. Its first 100
    // bytes therefore hold the marker and only 94 samples.
    const std::string frame = "FRAME\n" + std::string(16 * 16 * 3 / 2, '\x80');
    // The width 4294967392 is 2^32 + 96, so cut to 32 bits it would pass as a believable 96. W8193
    // is one past the limit for a side, while 8192x8192 keeps to that limit on both sides and has
    // to be caught by its area.
    const Case cases[] = {
        {"not y4m", "P6\n16 16\n255\n", false, "not a YUV4MPEG2"},
        {"4:2:2", "YUV4MPEG2 W16 H16 F25:1 C422\n", false, "C422"},
        {"10-bit", "YUV4MPEG2 W16 H16 F25:1 C420p10\n", false, "C420p10"},
        {"no size", "YUV4MPEG2 F25:1\n", false, "picture size"},
        {"frame cut short", "YUV4MPEG2 W16 H16 F25:1\n" + frame.substr(0, 100), true, "ends inside frame 1"},
        // Numbers that overflow or make no sense are refused, not wrapped
        // or replaced by a default.
        {"width past 32 bits", "YUV4MPEG2 W4294967392 H16 F25:1\n", false, "width \"4294967392\""},
        {"negative height", "YUV4MPEG2 W16 H-16 F25:1\n", false, "height \"-16\""},
        {"rate past 64 bits", "YUV4MPEG2 W16 H16 F9223372036854775807:1\n", false, "frame rate"},
        {"negative rate", "YUV4MPEG2 W16 H16 F-25:1\n", false, "frame rate \"-25:1\""},
        {"rate 0:0", "YUV4MPEG2 W16 H16 F0:0\n", false, "frame rate \"0:0\""},
        {"rate without denominator", "YUV4MPEG2 W16 H16 F25\n", false, "frame rate"},
        {"bad pixel aspect", "YUV4MPEG2 W16 H16 F25:1 A1:0\n", false, "pixel aspect"},
        {"side above the limit", "YUV4MPEG2 W8193 H16 F25:1\n", false, "1 to 8192"},
        {"area above the limit", "YUV4MPEG2 W8192 H8192 F25:1 C444\n", false, "larger than"},
        {"bad frame marker", "YUV4MPEG2 W16 H16 F25:1\n" + frame + "FRAMX\n", true, "does not start"},
        // Lines past the limits say so, with the limit.
        {"header line too long", "YUV4MPEG2 W16 H16 F25:1 X" + std::string(4100, 'x') + "\n" + frame, false,
         "header line is longer than 4096 characters"},
        {"frame line too long", "YUV4MPEG2 W16 H16 F25:1\n" + frame + "FRAME X" + std::string(1100, 'x') + "\n", true,
         "frame 2 header line is longer than 1024 characters"},
        {"header line cut short", "YUV4MPEG2 W16 H16 F25:1", false, "ends inside its header line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = fixtures::scratch("bad.y4m");
        ASSERT_TRUE(fixtures::writeText(path, c.content));
        std::string error;
        auto source = openY4m(path, error);
        ASSERT_EQ(bool(source), c.opens) << error;
        if (source) {
            Picture p;
            // Reads past the good frames to the failing one; in the bad marker case the first
            // picture is delivered and the second is refused.
            while (source->next(p)) {
            }
            // From here one check serves both kinds of failure, whether the message came from
            // opening or from reading.
            error = source->error();
        }
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(Y4mReader, InterlacedStreamsComeWithANotice) {
    struct Case {
        const char* tag;
        const char* notice;  // "" for none
    };
    const Case cases[] = {
        {"Ip", ""}, {"I?", ""}, {"It", "interlaced (top field first)"},
        {"Ib", "interlaced (bottom field first)"}, {"Im", "interlaced (mixed)"},
    };
    const std::string frame = "FRAME\n" + std::string(16 * 16 * 3 / 2, '\x80');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::string path = fixtures::scratch("interlace.y4m");
        ASSERT_TRUE(fixtures::writeText(path, "YUV4MPEG2 W16 H16 F25:1 " + std::string(c.tag) + "\n" + frame));
        std::string error;
        auto source = openY4m(path, error);
        ASSERT_TRUE(source) << error;
        // "Ip" and "I?" both expect an empty notice, so an unknown field order is not reported as
        // interlaced.
        if (!*c.notice) {
            EXPECT_EQ(source->notice(), "");
        } else {
            EXPECT_NE(source->notice().find(c.notice), std::string::npos) << source->notice();
            EXPECT_NE(source->notice().find("progressive"), std::string::npos) << source->notice();
        }
        Picture p;
        // The notice is a remark, not a refusal: the picture must still be delivered.
        EXPECT_TRUE(source->next(p)) << source->error();
    }
}

TEST(Y4mReader, HugeHeaderWithoutFramesCostsNoPictureMemory) {
    // The largest accepted 4:4:4 picture is 100 MB; without frame data the
    // reader must not have set that aside.
    std::string path = fixtures::scratch("huge_header.y4m");
    // 7680 * 4320 * 3 is 99,532,800 bytes for one picture, while the file holds 1000 of them. The
    // header alone is valid, so opening succeeds and the shortage shows at the first next().
    ASSERT_TRUE(fixtures::writeText(path, "YUV4MPEG2 W7680 H4320 F25:1 C444\nFRAME\n" + std::string(1000, 'x')));
    std::string error;
    auto source = openY4m(path, error);
    ASSERT_TRUE(source) << error;
    Picture p;
    EXPECT_FALSE(source->next(p));
    EXPECT_NE(source->error().find("ends inside frame 1"), std::string::npos) << source->error();
}

TEST(FrameFiles, BmpHeadersThatPointIntoThemselvesAreRefused) {
    const std::string path = fixtures::scratch("bad_header.bmp");
    ASSERT_TRUE(fixtures::writeBmpTopDownColour(path, 8, 4, 1));
    // Taken before the loop below overwrites the same path, so the cases start from the intact
    // bytes.
    std::string good = fixtures::slurpText(path);
    // Returns a patched copy with one little-endian field replaced, so changes do not add up from
    // case to case.
    auto with32 = [&good](size_t at, uint32_t v) {
        std::string d = good;
        for (int i = 0; i < 4; ++i) d[at + size_t(i)] = char(v >> (8 * i));
        return d;
    };
    struct Case {
        const char* name;
        std::string content;
        const char* message;
    };
    // Byte 10 holds the offset of the pixels and byte 14 the size of the info header. The pixels
    // really start at 54, so offsets 0 and 30 point into the headers, and the whole file is 54 + 4
    // * 24 = 150 bytes, far short of a 4000-byte header.
    const Case cases[] = {
        {"data offset 0", with32(10, 0), "inside its headers"},
        {"data offset inside the info header", with32(10, 30), "inside its headers"},
        {"header size 0xFFFFFFFF", with32(14, 0xFFFFFFFFu), "unsupported BMP header"},
        {"header size past the file", with32(14, 4000), "unsupported BMP header"},
    };
    Picture p;
    std::string error;
    // The unpatched file must read first; otherwise the refusals below could have some other cause
    // than the patched field.
    ASSERT_TRUE(readBmp(path, p, error)) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fixtures::writeText(path, c.content));
        // Without this, the message of the previous case could satisfy the search below.
        error.clear();
        EXPECT_FALSE(readBmp(path, p, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(FrameFiles, BmpAndPpmRoundTripAndFoldersSortByNumber) {
    std::string dir = fixtures::scratch("frames_sorted");
    // The folder must start empty, since a numbered picture left in it would change the count and
    // the order.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Numbers 1, 2, 10: a plain text sort would put 10 before 2.
    const int numbers[] = {10, 1, 2};
    for (int n : numbers) {
        // Picture 2 is a PPM between two BMPs, so one folder mixes both formats.
        bool ppm = n == 2;
        std::string path = dir + "/shot_" + std::to_string(n) + (ppm ? ".ppm" : ".bmp");
        // At 21 pixels a BMP row has one padding byte. A reader that ignored it would slip by a
        // byte per row.
        ASSERT_TRUE(ppm ? fixtures::writePpm(path, 21, 13, n) : fixtures::writeBmpTopDownColour(path, 21, 13, n));
    }
    // Not a picture, so it must not be counted among the 3 below.
    fixtures::writeText(dir + "/notes.txt", "not a frame");
    std::string error;
    auto source = openFrameFolder(dir, error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->totalPictures(), 3);
    EXPECT_EQ(source->width(), 21);
    Picture p;
    for (int want : {1, 2, 10}) {
        ASSERT_TRUE(source->next(p)) << source->error();
        uint8_t colour[3];
        fixtures::frameColour(want, colour);
        // The last pixel, row 12 and column 20, where an error in the row length would have added
        // up. The comparison is exact because neither format converts colours.
        EXPECT_EQ(0, std::memcmp(&p.bgr[(size_t(12) * 21 + 20) * 3], colour, 3)) << "frame " << want;
    }
    EXPECT_FALSE(source->next(p));

    // The name still begins with the scratch prefix, so the cleanup removes this folder too.
    std::filesystem::create_directories(dir + "_empty");
    EXPECT_FALSE(openFrameFolder(dir + "_empty", error));
    EXPECT_NE(error.find("no numbered"), std::string::npos);
}

TEST(WavReader, AcceptsSixteenBitPcmOnly) {
    std::string path = fixtures::scratch("sound.wav");
    // Three interleaved frames that include both ends of the 16-bit range, where a sign or
    // clipping error would show.
    std::vector<int16_t> stereo = {1, -1, 300, -300, 32767, -32768};
    ASSERT_TRUE(writeWav(path, stereo.data(), stereo.size(), 44100, 2));
    Sound s;
    std::string error;
    ASSERT_TRUE(readWav(path, s, error)) << error;
    EXPECT_EQ(s.rate, 44100);
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.samples, stereo);
    EXPECT_EQ(s.frames(), 3u);

    // The format tag here says only that the format is extensible; that it is PCM stands in the
    // sub-format behind it. Together with the refusals below this shows that a tag other than 1 is
    // not refused outright.
    ASSERT_TRUE(fixtures::writeWavHeader(path, 0xFFFE, 1, 8000, 16, 8, true));  // extensible PCM
    EXPECT_TRUE(readWav(path, s, error)) << error;

    struct Case {
        uint16_t tag, channels, bits;
        const char* message;
    };
    // The first three differ from 16-bit PCM in tag or bit depth. The last is 16-bit PCM, so only
    // its channel count can be the reason for refusing it.
    const Case bad[] = {
        {1, 1, 8, "unsupported WAV encoding"}, {3, 1, 32, "unsupported WAV encoding"},
        {2, 1, 4, "unsupported WAV encoding"}, {1, 6, 16, "6 channels"},
    };
    for (const Case& c : bad) {
        ASSERT_TRUE(fixtures::writeWavHeader(path, c.tag, c.channels, 8000, c.bits, 16, false));
        error.clear();
        EXPECT_FALSE(readWav(path, s, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    fixtures::writeText(path, "RIFF\x04\0\0\0WAVE");
    EXPECT_FALSE(readWav(path, s, error));
}

TEST(WavReader, OddChunksWithAndWithoutPadByte) {
    // A 3-byte "LIST" chunk before the format: correctly padded, and as some
    // writers leave it, without the pad byte.
    const std::string path = fixtures::scratch("odd_chunk.wav");
    std::vector<int16_t> samples = {100, -200, 300, -400};
    ASSERT_TRUE(writeWav(path, samples.data(), samples.size(), 8000, 1));
    const std::string plain = fixtures::slurpText(path);
    for (bool pad : {true, false}) {
        SCOPED_TRACE(pad ? "padded" : "unpadded");
        // The new chunk goes in at byte 12, right after "RIFF", the size and "WAVE". Its length, 4
        // + 4 + 3 = 11, is given because the literal contains zero bytes. The format chunk then
        // starts at byte 24 with the pad byte and at byte 23 without, and the reader must find it
        // at both. The RIFF size keeps its old value, so it is smaller than the file calls for.
        std::string odd = plain.substr(0, 12) + std::string("LIST\x03\0\0\0abc", 11) + (pad ? std::string(1, '\0') : "") +
                          plain.substr(12);
        ASSERT_TRUE(fixtures::writeText(path, odd));
        Sound s;
        std::string error;
        ASSERT_TRUE(readWav(path, s, error)) << error;
        EXPECT_EQ(s.samples, samples);
    }
}

TEST(WavReader, ChunksAreFoundInAnyOrder) {
    const std::string path = fixtures::scratch("chunk_order.wav");
    std::vector<int16_t> samples = {100, -200, 300, -400, 500, -600};
    ASSERT_TRUE(writeWav(path, samples.data(), samples.size(), 8000, 2));
    const std::string plain = fixtures::slurpText(path);
    // The cuts rely on the layout writeWav() produces: 12 bytes of RIFF header, a format chunk of
    // 8 + 16 bytes, then the data chunk from byte 36 to the end.
    const std::string head = plain.substr(0, 12), format = plain.substr(12, 24), data = plain.substr(36);
    // An unrelated chunk of even length, so padding plays no part here. It also gives the
    // "neither" case a chunk to step over.
    const std::string list = std::string("LIST\x04\0\0\0abcd", 12);
    struct Case {
        const char* name;
        std::string content;
        const char* message;  // nullptr: reads the samples
    };
    const Case cases[] = {
        {"format, data", head + format + data, nullptr},
        {"data, format", head + data + format, nullptr},
        {"data, list, format", head + data + list + format, nullptr},
        {"data only", head + data, "without a format chunk (\"fmt \")"},
        {"format only", head + format, "without a data chunk"},
        {"neither", head + list, "without a format chunk or a data chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fixtures::writeText(path, c.content));
        Sound s;
        std::string error;
        // Success is expected exactly when the case has no message, so a wrongly accepted file
        // fails here as well as a wrongly refused one.
        EXPECT_EQ(readWav(path, s, error), c.message == nullptr) << error;
        if (c.message) {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        } else {
            EXPECT_EQ(s.channels, 2);
            EXPECT_EQ(s.samples, samples);
        }
    }
}

TEST(WavReader, ReadsInPiecesAndToTheEndOfAStreamedFile) {
    const std::string path = fixtures::scratch("pieces.wav");
    // 1001 frames do not divide by the 300 read at a time: the pieces are 300, 300, 300 and 101,
    // and then 0 ends the loop.
    std::vector<int16_t> stereo(2 * 1001);
    // The values rise by 7 from -3000 to 11007, so no two are equal and a lost or repeated piece
    // shows in the comparison.
    for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = int16_t(i * 7 - 3000);
    ASSERT_TRUE(writeWav(path, stereo.data(), stereo.size(), 22050, 2));
    // A streamed WAV says 0xFFFFFFFF bytes of data: the sound runs to the end.
    std::string streamed = fixtures::slurpText(path);
    // Bytes 40 to 43 are the size field of the data chunk: 12 + 24 bytes come before the chunk and
    // 4 more are its name.
    for (int i = 0; i < 4; ++i) streamed[40 + size_t(i)] = char(0xFF);
    const std::string streamedPath = fixtures::scratch("streamed.wav");
    ASSERT_TRUE(fixtures::writeText(streamedPath, streamed));
    for (const std::string& p : {path, streamedPath}) {
        WavReader reader;
        std::string error;
        ASSERT_TRUE(reader.open(p, error)) << error;
        // For the streamed copy this number cannot come from the size field, only from the length
        // of the file.
        EXPECT_EQ(reader.frames(), 1001);
        // read() counts in frames, not samples: 300 stereo frames need room for 600 samples, and
        // got * 2 samples are taken from each piece.
        std::vector<int16_t> all, piece(2 * 300);
        size_t got;
        while ((got = reader.read(piece.data(), 300)) > 0) all.insert(all.end(), piece.begin(), piece.begin() + long(got * 2));
        EXPECT_EQ(all, stereo) << p;
    }
}

TEST(PictureFit, SizeChoiceAndLetterboxing) {
    struct SizeCase {
        int w, h, wantW, wantH;
    };
    // 100x64 is only 4 pixels wider than 96x64 and already moves up to 128x96. 330x100 needs
    // 352x288 for its width alone. 1920x1080 is larger than 1280x960 and still gets that size, to
    // be scaled down.
    const SizeCase sizes[] = {{96, 64, 96, 64},     {100, 64, 128, 96}, {200, 150, 320, 240},
                              {640, 360, 640, 480}, {1920, 1080, 1280, 960}, {330, 100, 352, 288}};
    for (const SizeCase& c : sizes) {
        FitSize s = bestAmvSize(c.w, c.h);
        EXPECT_EQ(s.width, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.wantH) << c.w << "x" << c.h;
    }
    FitSize s;
    std::string error;
    EXPECT_TRUE(parseAmvSize("800x600", s, error));
    // One row too many is refused rather than rounded to a near size, and 600x800 shows that the
    // sides cannot be swapped. The message checked below is the one from this last refusal.
    EXPECT_FALSE(parseAmvSize("800x601", s, error));
    EXPECT_FALSE(parseAmvSize("600x800", s, error));
    EXPECT_NE(error.find("1280x960"), std::string::npos);

    // A wide 2:1 picture in 160x120 keeps its aspect: 160x80 with 20 black
    // rows above and below; an upscaled flat colour stays that colour.
    for (int inWidth : {40, 400}) {
        Picture in{inWidth, inWidth / 2, std::vector<uint8_t>(size_t(inWidth) * size_t(inWidth / 2) * 3)};
        for (size_t i = 0; i < in.bgr.size(); i += 3) in.bgr[i] = 10, in.bgr[i + 1] = 200, in.bgr[i + 2] = 90;
        // Filled with 0x55 beforehand, so a black row that fit() forgot to write would read 85
        // instead of 0.
        std::vector<uint8_t> out(160 * 120 * 3, 0x55);
        PictureFitter(rawView(in), Ratio{1, 1}, 160, 120).fit(rawView(in), out.data());
        auto at = [&out](int x, int y) { return &out[(size_t(y) * 160 + size_t(x)) * 3]; };
        // Rows 19 and 100 are the black rows that touch the picture, which covers rows 20 to 99.
        // The two checks after them take its top left and bottom right corners, so a shift by one
        // row or colour bleeding across the edge is noticed.
        EXPECT_EQ(at(80, 19)[1], 0) << inWidth;
        EXPECT_EQ(at(80, 100)[1], 0) << inWidth;
        EXPECT_EQ(at(0, 20)[1], 200) << inWidth;
        EXPECT_EQ(at(159, 99)[2], 90) << inWidth;
    }
}

TEST(Progress, LineShowsBarPercentAndTimeLeft) {
    // With nothing done there is no speed to estimate from, so no time is shown.
    EXPECT_EQ(ProgressBar::line(0, 100, 0.0), "[..............................]   0%");
    EXPECT_EQ(ProgressBar::line(50, 100, 30.0), "[###############...............]  50%  0:30 left");
    // A quarter of 30 cells is 7.5, and the bar shows 7, so a cell fills only when it is fully
    // reached. 25 pictures took 45 s, so the other 75 need 135 s, shown as 2:15.
    EXPECT_EQ(ProgressBar::line(25, 100, 45.0), "[#######.......................]  25%  2:15 left");
    // A total of -1 stands for an unknown length: without it there is no share or time left, only
    // the count and the seconds spent.
    EXPECT_EQ(ProgressBar::line(7, -1, 2.0), "7 pictures, 2 s");
}
