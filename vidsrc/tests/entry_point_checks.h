// Checks of the exported entry points, shared by the in-process test
// (direct calls) and the DLL test (the same checks through LoadLibrary).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testkit.h"
#include "vidsrc.h"

struct EntryPoints {
    AmvInforInitFn init;
    AmvDecoderFn decode;
    AmvCloseFn close;
    AmvSeekSecondFn seek;
};

inline AmvFileParam fileParam(const std::string& path) {
    AmvFileParam p;
    std::memset(&p, 0, sizeof p);
    std::strncpy(p.path, path.c_str(), sizeof p.path - 1);
    return p;
}

// A 2.5-second movie through the entry points with the caller's areas sized
// exactly as the player sizes them (4 s of sound, 2 x F pictures) plus guard
// bytes that must stay untouched.
inline void checkMovieThroughEntryPoints(const EntryPoints& api, const std::string& dir) {
    // dir may end in a file-name prefix, so that parallel test programs differ.
    const int w = 176, h = 144, fps = 12, rate = 11025, spp = 918;
    std::string path = dir + "entry_points_movie.amv";
    ASSERT_TRUE(testkit::writeFile(path, testkit::flatMovie(w, h, fps, rate, 30, spp)));

    AmvFileParam param = fileParam(path);
    AmvInfor* info = api.init(&param);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->framesPerSecond, fps);
    EXPECT_EQ(info->width, w);
    EXPECT_EQ(info->height, h);
    EXPECT_EQ(info->bytesPerPixel, 3);
    EXPECT_EQ(info->audioRate, rate);
    EXPECT_EQ(info->channels, 1);
    EXPECT_EQ(info->bitsPerSample, 16);
    EXPECT_EQ(info->duration, 3);

    const size_t pictureBytes = size_t(w) * h * 3, audioValues = size_t(4) * rate, guard = 256;
    std::vector<int16_t> audio(audioValues + guard, 0x3C3C);
    std::vector<uint8_t> pictures(2 * fps * pictureBytes + guard, 0xC3);
    int32_t audioCount = -1, pictureCount = -1;
    AmvDecodeBuf buf{1, audio.data(), &audioCount, pictures.data(), &pictureCount, 0};

    const int32_t expectedAudio[] = {12 * spp, 12 * spp, 6 * spp};
    for (int second = 0; second < 3; ++second) {
        audioCount = pictureCount = -1;
        EXPECT_NE(api.decode(&buf, &param, info), AMV_DECODE_END) << "second " << second;
        EXPECT_EQ(pictureCount, fps);
        EXPECT_EQ(audioCount, expectedAudio[second]);
        // Bottom-up rows: the top-left tile (level 16 + picture number) is
        // in the last row of each picture.
        int last = second * fps + fps - 1;
        if (last > 29) last = 29;
        EXPECT_EQ(pictures[(fps - 1) * pictureBytes + size_t(h - 1) * w * 3 + 1], 16 + last);
    }
    audioCount = pictureCount = -1;
    EXPECT_EQ(api.decode(&buf, &param, info), AMV_DECODE_END);
    EXPECT_EQ(audioCount, 0);
    EXPECT_EQ(pictureCount, 0);
    for (size_t i = audioValues; i < audio.size(); ++i) ASSERT_EQ(audio[i], 0x3C3C);
    for (size_t i = 2 * fps * pictureBytes; i < pictures.size(); ++i) ASSERT_EQ(pictures[i], 0xC3);
    EXPECT_EQ(api.close(info), 1);
    std::remove(path.c_str());
}

inline void checkRefusals(const EntryPoints& api, const std::string& dir) {
    std::string notAmv = dir + "entry_points_not_amv.amv";
    ASSERT_TRUE(testkit::writeFile(notAmv, testkit::Bytes(4000, 'x')));
    AmvFileParam param = fileParam(notAmv);
    EXPECT_EQ(api.init(&param), nullptr);
    param = fileParam(dir + "entry_points_missing.amv");
    EXPECT_EQ(api.init(&param), nullptr);
    // A path with no terminating zero in its 256 bytes is not followed.
    std::memset(param.path, 'a', sizeof param.path);
    EXPECT_EQ(api.init(&param), nullptr);
    EXPECT_EQ(api.init(nullptr), nullptr);
    std::remove(notAmv.c_str());

    // Unknown handles and missing areas end the stream instead of crashing.
    AmvInfor fake{};
    int32_t audioCount = -1, pictureCount = -1;
    AmvDecodeBuf buf{1, nullptr, &audioCount, nullptr, &pictureCount, 0};
    EXPECT_EQ(api.decode(&buf, nullptr, &fake), AMV_DECODE_END);
    EXPECT_EQ(api.decode(nullptr, nullptr, nullptr), AMV_DECODE_END);
    EXPECT_EQ(api.close(&fake), 0);
    EXPECT_EQ(api.close(nullptr), 0);
}

// The skip: a fresh handle moved to second s delivers what the (s+1)-th call
// of a decode from the start delivers, byte for byte; at or past the end the
// next call is the end; bad arguments give -1.
inline void checkSeekThroughEntryPoints(const EntryPoints& api, const std::string& dir) {
    const int w = 96, h = 64, fps = 12, rate = 8000, pictures = 40;  // 3 full seconds and a short one
    std::string path = dir + "entry_points_seek.amv";
    ASSERT_TRUE(testkit::writeFile(path, testkit::flatMovie(w, h, fps, rate, pictures, 500)));
    AmvFileParam param = fileParam(path);
    const size_t pictureBytes = size_t(w) * h * 3;
    std::vector<int16_t> audio(size_t(4) * rate);
    std::vector<uint8_t> area(2 * fps * pictureBytes);
    int32_t audioCount = 0, pictureCount = 0;
    AmvDecodeBuf buf{1, audio.data(), &audioCount, area.data(), &pictureCount, 0};
    struct Call {
        int32_t result, audioCount, pictureCount;
        std::vector<int16_t> audio;
        std::vector<uint8_t> pictures;
        bool operator==(const Call& o) const {
            return result == o.result && audioCount == o.audioCount && pictureCount == o.pictureCount &&
                   audio == o.audio && pictures == o.pictures;
        }
    };
    auto call = [&](AmvInfor* info) {
        Call c;
        c.result = api.decode(&buf, &param, info);
        c.audioCount = audioCount;
        c.pictureCount = pictureCount;
        c.audio.assign(audio.begin(), audio.begin() + audioCount);
        c.pictures.assign(area.begin(), area.begin() + long(size_t(pictureCount) * pictureBytes));
        return c;
    };
    std::vector<Call> reference;
    AmvInfor* info = api.init(&param);
    ASSERT_NE(info, nullptr);
    for (int i = 0; i < 5; ++i) reference.push_back(call(info));
    ASSERT_EQ(reference[3].pictureCount, fps);
    ASSERT_EQ(reference[4].result, AMV_DECODE_END);
    api.close(info);

    for (int32_t second = 0; second <= 6; ++second) {
        SCOPED_TRACE("second " + std::to_string(second));
        info = api.init(&param);
        ASSERT_NE(info, nullptr);
        const int32_t landed = api.seek(info, second);
        EXPECT_EQ(landed, second < 4 ? second : 4);
        EXPECT_TRUE(call(info) == reference[size_t(landed)]);
        // And back to the start from there.
        EXPECT_EQ(api.seek(info, 0), 0);
        EXPECT_TRUE(call(info) == reference[0]);
        EXPECT_EQ(api.seek(info, -1), -1);
        api.close(info);
    }
    EXPECT_EQ(api.seek(nullptr, 0), -1);
    AmvInfor fake{};
    EXPECT_EQ(api.seek(&fake, 0), -1);
    std::remove(path.c_str());
}
