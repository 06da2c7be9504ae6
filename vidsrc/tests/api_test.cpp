// The exported entry points, called in-process.
#include "entry_point_checks.h"

namespace {

std::string scratchDir() {
    std::string p = testkit::tempPath("api_");
    return p;
}

const EntryPoints kDirect = {AmvInforInit, AmvDecoder, AmvClose};

}  // namespace

TEST(EntryPoints, DecodeAMovieSecondBySecond) { checkMovieThroughEntryPoints(kDirect, scratchDir()); }

TEST(EntryPoints, RefuseWhatTheyCannotServe) { checkRefusals(kDirect, scratchDir()); }

TEST(EntryPoints, MissingAreasWriteCountsOnly) {
    std::string path = scratchDir() + "entry_points_areas.amv";
    ASSERT_TRUE(testkit::writeFile(path, testkit::flatMovie(96, 64, 4, 8000, 4, 100)));
    AmvFileParam param = fileParam(path);
    AmvInfor* info = AmvInforInit(&param);
    ASSERT_NE(info, nullptr);
    int32_t audioCount = -1, pictureCount = -1;
    AmvDecodeBuf buf{1, nullptr, &audioCount, nullptr, &pictureCount, 0};
    EXPECT_EQ(AmvDecoder(&buf, &param, info), AMV_DECODE_END);
    EXPECT_EQ(audioCount, 0);
    EXPECT_EQ(pictureCount, 0);
    EXPECT_EQ(AmvClose(info), 1);
    EXPECT_EQ(AmvClose(info), 0);  // a closed handle is no longer known
    std::remove(path.c_str());
}
