#include "engine/picture_steps.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A picture whose block holds its own number, so that the blocks can be
// followed round.
StepPicture Picture(int32_t second, int32_t frame)
{
    StepPicture picture;
    picture.block.reset(new uint8_t[1]{static_cast<uint8_t>(second * 10 + frame)});
    picture.second = second;
    picture.frame = frame;
    return picture;
}

int Tag(const StepPicture& picture)
{
    return picture.second * 10 + picture.frame;
}

int Content(const StepPicture& picture)
{
    return picture.block ? picture.block[0] : -1;
}

TEST(PictureSteps, BackAndForthOverThePicturesKeptBehind)
{
    CPictureSteps steps;
    steps.SetBehindLimit(3);
    // Pictures 0.0 .. 0.4 leave the screen in play; 0.5 is shown.
    std::vector<int> reused;
    for (int frame = 0; frame < 5; ++frame) {
        std::unique_ptr<uint8_t[]> spare = steps.KeepBehind(Picture(0, frame));
        reused.push_back(spare ? spare[0] : -1);
    }
    // The blocks of the oldest two come back for reading into.
    EXPECT_EQ(reused, (std::vector<int>{-1, -1, -1, 0, 1}));
    StepPicture shown = Picture(0, 5);

    const int backwards[] = {4, 3, 2, 2};  // the last step finds nothing more
    for (int expected : backwards) {
        shown = steps.StepBack(std::move(shown));
        EXPECT_EQ(Tag(shown), expected);
        EXPECT_EQ(Content(shown), expected);
    }
    EXPECT_EQ(steps.BehindCount(), 0u);
    EXPECT_EQ(steps.AheadCount(), 3u);

    std::unique_ptr<uint8_t[]> spare;
    for (int expected : {3, 4, 5}) {
        shown = steps.StepAhead(std::move(shown), spare);
        EXPECT_EQ(Tag(shown), expected);
        EXPECT_EQ(Content(shown), expected);
    }
    EXPECT_FALSE(steps.HasAhead());
    shown = steps.StepAhead(std::move(shown), spare);  // the ring comes next: unchanged
    EXPECT_EQ(Tag(shown), 5);
    EXPECT_EQ(steps.BehindCount(), 3u);
    EXPECT_EQ(Tag(steps.NewestBehind()), 4);
}

TEST(PictureSteps, TheClockTakesThePicturesAheadInOrderAndDropsThemWhenItJumped)
{
    CPictureSteps steps;
    steps.SetBehindLimit(10);
    for (int frame = 0; frame < 4; ++frame)
        steps.KeepBehind(Picture(2, frame));
    StepPicture shown = Picture(2, 4);
    for (int i = 0; i < 3; ++i)
        shown = steps.StepBack(std::move(shown));
    ASSERT_EQ(Tag(shown), 21);  // 2.2, 2.3 and 2.4 ahead
    struct Case {
        int32_t second, frame;
        bool due, stale;
    } cases[] = {
        {2, 1, false, false}, {2, 2, true, false}, {2, 9, true, false},
        {3, 4, true, false},  {3, 5, true, true},  {9, 0, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(steps.AheadDue(c.second, c.frame), c.due) << c.second << "." << c.frame;
        EXPECT_EQ(steps.AheadStale(c.second, c.frame), c.stale) << c.second << "." << c.frame;
    }
    steps.DropAhead();
    EXPECT_FALSE(steps.AheadDue(9, 0));
    EXPECT_FALSE(steps.AheadStale(9, 0));
}

TEST(PictureSteps, NothingKeptWithoutALimit)
{
    CPictureSteps steps;
    std::unique_ptr<uint8_t[]> back = steps.KeepBehind(Picture(1, 1));
    ASSERT_TRUE(back);  // the block is handed straight back
    EXPECT_EQ(back[0], 11);
    StepPicture shown = steps.StepBack(Picture(1, 2));
    EXPECT_EQ(Tag(shown), 12);
    EXPECT_FALSE(steps.HasAhead());
}

TEST(PictureStartBytes, TheClockNamesExactlyThatPicture)
{
    // bytes per second, pictures per second, block align
    const uint32_t formats[][3] = {{44100, 10, 2}, {22050, 12, 1}, {88200, 25, 4}, {8000, 30, 2}};
    for (const auto& f : formats) {
        for (int32_t second : {0, 1, 7}) {
            for (uint32_t frame = 0; frame < f[1]; ++frame) {
                const uint32_t bytes = PictureStartBytes(second, static_cast<int32_t>(frame), f[0], f[1], f[2]);
                EXPECT_EQ(bytes % f[2], 0u);
                // The presentation clock's own arithmetic.
                EXPECT_EQ(bytes / f[0], static_cast<uint32_t>(second));
                EXPECT_EQ((f[1] * static_cast<uint64_t>(bytes % f[0])) / f[0], frame)
                    << f[0] << " " << f[1] << " " << second << "." << frame;
            }
        }
    }
    EXPECT_EQ(PictureStartBytes(3, 0, 0, 10, 2), 0u);
}

TEST(PlanResume, KeepsSkipsOrSilencesAsThePictureLies)
{
    // The history holds [1000, 1400); the ring goes on from 1400.
    struct Case {
        uint32_t target;
        ResumePlan plan;  // silence, keep from, keep, drop from the ring
    } cases[] = {
        {1000, {0, 1000, 400, 0}},  // its start: all of it
        {1100, {0, 1100, 300, 0}},  // within it
        {1399, {0, 1399, 1, 0}},
        {1400, {0, 0, 0, 0}},       // its end: the ring as it is
        {1650, {0, 0, 0, 250}},     // in the ring
        {900, {100, 1000, 400, 0}},  // before it: silence, then all of it
        {100, {300, 1000, 400, 0}},  // far before it: at most maxSilence
    };
    for (const Case& c : cases) {
        const ResumePlan plan = PlanResume(1000, 1400, c.target, 300);
        EXPECT_EQ(plan.silenceBytes, c.plan.silenceBytes) << c.target;
        EXPECT_EQ(plan.keepFrom, c.plan.keepFrom) << c.target;
        EXPECT_EQ(plan.keepBytes, c.plan.keepBytes) << c.target;
        EXPECT_EQ(plan.dropFromRing, c.plan.dropFromRing) << c.target;
    }
}

TEST(SoundHistory, KeepsTheNewestBytesByTheirTime)
{
    CSoundHistory history;
    history.Reset(500, 8);
    std::vector<uint8_t> bytes(13);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    history.Append(bytes.data(), 3);  // 500..502
    EXPECT_EQ(history.Start(), 500u);
    EXPECT_EQ(history.End(), 503u);
    history.Append(bytes.data() + 3, 7);  // wraps; 502..509 kept
    EXPECT_EQ(history.Start(), 502u);
    EXPECT_EQ(history.End(), 510u);
    std::vector<uint8_t> out(8);
    history.Copy(502, out.data(), 8);
    EXPECT_EQ(out, (std::vector<uint8_t>{2, 3, 4, 5, 6, 7, 8, 9}));
    history.Copy(507, out.data(), 3);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 3), (std::vector<uint8_t>{7, 8, 9}));
    history.Append(bytes.data(), 13);  // more than it holds at once
    EXPECT_EQ(history.Start(), 515u);
    history.Copy(515, out.data(), 8);
    EXPECT_EQ(out, (std::vector<uint8_t>{5, 6, 7, 8, 9, 10, 11, 12}));
    history.Reset(0, 8);
    EXPECT_EQ(history.Start(), 0u);
    EXPECT_EQ(history.End(), 0u);
}

}  // namespace
