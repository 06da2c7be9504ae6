#include "controls/control_rules.h"

#include <gtest/gtest.h>

// Channel 8..408 with a 10-pixel thumb: the thumb's centre runs 13..403,
// 390 pixels for the range.
TEST(SliderPositionAtTest, ClickedPointGivesTheNearestPositionWithinTheRange)
{
    struct Case {
        int x, rangeMin, rangeMax, expected;
    } cases[] = {
        {13, 0, 20, 0},      // the first position's place
        {403, 0, 20, 20},    // the last one's
        {208, 0, 20, 10},    // the middle
        {13 + 273, 0, 20, 14},
        {13 + 263, 0, 20, 13},  // 13.49 rounds down
        {13 + 264, 0, 20, 14},  // 13.54 rounds up
        {0, 0, 20, 0},       // left of the track, on the channel's end
        {500, 0, 20, 20},    // right of it
        {208, 100, 120, 110},  // a range that does not start at 0
        {208, 0, 7200, 3600},  // two hours: past 16 bits
        {208, 5, 5, 5},      // an empty range
    };
    for (const Case& c : cases)
        EXPECT_EQ(SliderPositionAt(c.x, 8, 408, 10, c.rangeMin, c.rangeMax), c.expected) << c.x;
    // A channel no wider than the thumb has only its first position.
    EXPECT_EQ(SliderPositionAt(50, 8, 16, 10, 0, 20), 0);
}

TEST(NowPlayingRowTest, FollowsItsMovieWhenRowsComeAndGo)
{
    struct Case {
        int nowPlaying, row, afterDelete, afterInsert;
    } cases[] = {
        {3, 0, 2, 4},    // above it
        {3, 3, -1, 4},   // the row itself / inserted at its place pushes it down
        {3, 4, 3, 3},    // below it
        {-1, 0, -1, -1}, // nothing marked
        {0, 0, -1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RowAfterDelete(c.nowPlaying, c.row), c.afterDelete) << c.nowPlaying << " " << c.row;
        EXPECT_EQ(RowAfterInsert(c.nowPlaying, c.row), c.afterInsert) << c.nowPlaying << " " << c.row;
    }
    // Deleting rows 1 and 3 of five (the list deletes from the bottom up)
    // with row 4 playing leaves it on row 2.
    int row = 4;
    for (int deleted : {3, 1})
        row = RowAfterDelete(row, deleted);
    EXPECT_EQ(row, 2);
}
