// The exported entry points, called in-process.
#include "entry_point_checks.h"

#include <atomic>
#include <thread>

namespace {

// Gives a path prefix: callers append the file name straight to it, adding no separator.
std::string scratchDir() {
    std::string p = testkit::tempPath("api_");
    return p;
}

const EntryPoints kDirect = {AmvInforInit, AmvDecoder, AmvClose, AmvSeekSecond};

}  // namespace

TEST(EntryPoints, DecodeAMovieSecondBySecond) { checkMovieThroughEntryPoints(kDirect, scratchDir()); }

TEST(EntryPoints, RefuseWhatTheyCannotServe) { checkRefusals(kDirect, scratchDir()); }

TEST(EntryPoints, SkipLandsWhereDecodingDoes) { checkSeekThroughEntryPoints(kDirect, scratchDir()); }

TEST(EntryPoints, MissingAreasWriteCountsOnly) {
    std::string path = scratchDir() + "entry_points_areas.amv";
    ASSERT_TRUE(testkit::writeFile(path, testkit::flatMovie(96, 64, 4, 8000, 4, 100)));
    AmvFileParam param = fileParam(path);
    AmvInfor* info = AmvInforInit(&param);
    ASSERT_NE(info, nullptr);
    // Starting at -1 shows that AmvDecoder itself wrote the zeros; it clears both counts before it
    // refuses the null areas.
    int32_t audioCount = -1, pictureCount = -1;
    AmvDecodeBuf buf{1, nullptr, &audioCount, nullptr, &pictureCount, 0};
    EXPECT_EQ(AmvDecoder(&buf, &param, info), AMV_DECODE_END);
    EXPECT_EQ(audioCount, 0);
    EXPECT_EQ(pictureCount, 0);
    EXPECT_EQ(AmvClose(info), 1);
    EXPECT_EQ(AmvClose(info), 0);  // a closed handle is no longer known
    std::remove(path.c_str());
}

TEST(EntryPoints, CloseWhileAnotherThreadDecodesIsSafe) {
    std::string path = scratchDir() + "entry_points_threads.amv";
    ASSERT_TRUE(testkit::writeFile(path, testkit::flatMovie(160, 120, 10, 8000, 200, 800)));
    // Each round closes the movie later: the main thread waits for `round` finished decodes, so
    // round 0 may close before the first one. The highest wait, 4, stays below the movie's 20
    // seconds, so the wait loop can end.
    for (int round = 0; round < 5; ++round) {
        AmvFileParam param = fileParam(path);
        AmvInfor* info = AmvInforInit(&param);
        ASSERT_NE(info, nullptr);
        std::atomic<int> calls{0};
        std::thread decoder([&] {
            std::vector<int16_t> audio(4 * 8000);
            std::vector<uint8_t> pictures(2 * 10 * 160 * 120 * 3);
            int32_t audioCount = 0, pictureCount = 0;
            AmvDecodeBuf buf{1, audio.data(), &audioCount, pictures.data(), &pictureCount, 0};
            while (AmvDecoder(&buf, &param, info) != AMV_DECODE_END) ++calls;
        });
        while (calls < round) std::this_thread::yield();
        EXPECT_EQ(AmvClose(info), 1);
        // Joining before the next round also keeps this thread from using its old handle once a
        // new movie may have the same address.
        decoder.join();  // ends: the closed handle reads as the end
        // 200 pictures at 10 a second give at most 20 calls that return AMV_DECODE_MORE.
        EXPECT_LE(calls.load(), 20);
    }
    std::remove(path.c_str());
}
