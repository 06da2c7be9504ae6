/*
 * Checks how a snapshot gets its name and its pixels. The name tests go from movie path and second
 * to a stem, and from stem and attempt to a file name. The rows test builds small bitmaps in
 * memory in each supported depth and row order and expects the same packed picture from all of
 * them.
 */
#include "ui/snapshot_name.h"

#include <gtest/gtest.h>

namespace {

TEST(SnapshotName, FromTheMovieAndThePicturesTime)
{
    // 83 seconds are 1 min 23 s, written with hyphens because Windows allows no colon in file
    // names. A leading dot does not start an extension, and a negative second counts as 0.
    struct Case {
        const char* path;
        int second;
        const char* stem;
    } cases[] = {
        {"C:\\movies\\holiday.amv", 83, "holiday 0-01-23"},
        {"Z:\\a b\\my movie.AMV", 0, "my movie 0-00-00"},
        {"D:\\x\\long.amv", 3 * 3600 + 5 * 60 + 9, "long 3-05-09"},
        {"relative/two.dots.amv", 59, "two.dots 0-00-59"},
        {"C:\\no extension", 60, "no extension 0-01-00"},
        {"C:\\.amv", 1, ".amv 0-00-01"},
        {"", 1, "snapshot 0-00-01"},
        {"C:\\movies\\", -5, "snapshot 0-00-00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SnapshotStem(c.path, c.second), c.stem) << c.path;
    EXPECT_EQ(SnapshotFileName("holiday 0-01-23", 0), "holiday 0-01-23.png");
    EXPECT_EQ(SnapshotFileName("holiday 0-01-23", 1), "holiday 0-01-23 (2).png");
    EXPECT_EQ(SnapshotFileName("holiday 0-01-23", 9), "holiday 0-01-23 (10).png");
}

TEST(SnapshotRows, TopDownBgrFromEachDibLayout)
{
    // 3 x 2 pixels; pixel (x, y) of the picture as seen holds bytes (10y+x, 100+..., 200+...).
    auto expected = [](int x, int y, int channel) { return static_cast<uint8_t>(channel * 100 + 10 * y + x); };
    for (int bits : {24, 32}) {
        for (bool bottomUp : {true, false}) {
            // Rows are rounded up to 4 bytes: (72 + 31) / 32 * 4 = 12 and (96 + 31) / 32 * 4 = 12.
            const int stride = (3 * bits + 31) / 32 * 4;  // 12 for both
            // The filler 0xEE (238) is above every pixel value used, 212 at most, so a copied
            // padding or fourth byte would show.
            std::vector<uint8_t> dib(static_cast<size_t>(stride) * 2, 0xEE);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                    for (int c = 0; c < 3; ++c)
                        dib[static_cast<size_t>((bottomUp ? 1 - y : y) * stride + x * bits / 8 + c)] = expected(x, y, c);
            const std::vector<uint8_t> rows = TopDownBgrRows(dib.data(), dib.size(), 3, bottomUp ? 2 : -2, bits);
            ASSERT_EQ(rows.size(), 18u) << bits;
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                    for (int c = 0; c < 3; ++c)
                        EXPECT_EQ(rows[static_cast<size_t>(y * 9 + x * 3 + c)], expected(x, y, c))
                            << bits << " bits, bottom-up " << bottomUp << " at " << x << "," << y;
        }
    }
    std::vector<uint8_t> small(23);
    EXPECT_TRUE(TopDownBgrRows(small.data(), small.size(), 3, 2, 24).empty());  // a row short
    // Four 16-bit pixels would fit into 23 bytes, so only the depth can be the reason here.
    EXPECT_TRUE(TopDownBgrRows(small.data(), small.size(), 2, 2, 16).empty());  // not a layout taken
    EXPECT_TRUE(TopDownBgrRows(nullptr, 0, 0, 2, 24).empty());
}

}  // namespace
