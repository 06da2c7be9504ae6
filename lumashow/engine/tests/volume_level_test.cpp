// The volume level: its attenuation curve, its steps and the parsing of the
// values kept in the settings file.
#include "engine/volume_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Loudness relative to full volume as a listener hears it: halved by every
// 10 dB of attenuation (1000 hundredths of a decibel).
double HeardLoudness(long attenuation)
{
    return std::pow(2.0, attenuation / 1000.0);
}

TEST(VolumeCurve, EndsAndKnownPoints)
{
    struct Case {
        int percent;
        long attenuation;
    } cases[] = {
        {100, 0}, {50, -1000}, {25, -2000}, {0, -10000}, {5, -4322}, {95, -74}, {150, 0}, {-5, -10000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VolumeAttenuation(c.percent), c.attenuation) << c.percent << " %";
}

TEST(VolumeCurve, EveryStepIsHeardAsTheSameChange)
{
    // From 5 % up every step adds the same share of full loudness; on a scale
    // linear in decibels the steps near the bottom would be inaudible and
    // those near the top large.
    for (int percent = 5; percent < 100; percent += 5) {
        const double step = HeardLoudness(VolumeAttenuation(percent + 5)) - HeardLoudness(VolumeAttenuation(percent));
        EXPECT_NEAR(step, 0.05, 0.0005) << percent << " % to " << percent + 5 << " %";
        EXPECT_LT(VolumeAttenuation(percent), VolumeAttenuation(percent + 5));
    }
    // A linear scale would give -500 (5 dB) for 95 %; this curve drops well under 1 dB.
    EXPECT_GT(VolumeAttenuation(95), -100);
    // The softest step is still audible, far above the silence of 0 %.
    EXPECT_GT(VolumeAttenuation(5), -5000);
}

TEST(VolumeSettings, StoredLevelParsesOrMeansFullVolume)
{
    struct Case {
        const char* text;
        int percent;
    } cases[] = {
        {"0", 0},    {"5", 5},       {"45", 45}, {"100", 100}, {" 70 ", 70}, {"007", 7},
        {"", 100},   {"101", 100},   {"-5", 100}, {"50%", 100}, {"loud", 100}, {"4 5", 100},
        {"0x20", 100}, {"99999999999", 100}, {"1e2", 100}, {"+50", 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseVolumePercent(c.text), c.percent) << '"' << c.text << '"';
}

TEST(VolumeSettings, MuteIsOnOnlyForTrue)
{
    for (const char* on : {"TRUE", "true", "True"})
        EXPECT_TRUE(ParseMuteSwitch(on)) << on;
    for (const char* off : {"", "FALSE", "1", "yes", "TRUE ", "TRUEX", "tru"})
        EXPECT_FALSE(ParseMuteSwitch(off)) << off;
    EXPECT_EQ(FormatVolumePercent(45), "45");
    EXPECT_EQ(FormatVolumePercent(130), "100");
}

TEST(VolumeLevel, StepsStayOnTheGridAndWithinRange)
{
    CVolumeLevel level;
    EXPECT_EQ(level.Percent(), 100);
    EXPECT_FALSE(level.IsMuted());
    level.Up();
    EXPECT_EQ(level.Percent(), 100);
    for (int i = 0; i < 25; ++i)
        level.Down();
    EXPECT_EQ(level.Percent(), 0);
    EXPECT_EQ(level.Attenuation(), -10000);
    level.Up();
    EXPECT_EQ(level.Percent(), 5);

    // A stored level off the grid joins it with the first step either way.
    struct Case {
        int from, up, down;
    } cases[] = {{42, 45, 40}, {45, 50, 40}, {1, 5, 0}, {99, 100, 95}, {0, 5, 0}};
    for (const Case& c : cases) {
        CVolumeLevel up(c.from, false), down(c.from, false);
        up.Up();
        down.Down();
        EXPECT_EQ(up.Percent(), c.up) << c.from;
        EXPECT_EQ(down.Percent(), c.down) << c.from;
    }
    CVolumeLevel wheel(50, false);
    wheel.Step(3);
    EXPECT_EQ(wheel.Percent(), 65);
    wheel.Step(-20);
    EXPECT_EQ(wheel.Percent(), 0);
}

TEST(VolumeLevel, MuteSilencesAndKeepsTheLevel)
{
    CVolumeLevel level(60, false);
    EXPECT_EQ(level.Text(), "Volume: 60%");
    level.ToggleMute();
    EXPECT_TRUE(level.IsMuted());
    EXPECT_EQ(level.Attenuation(), -10000);
    EXPECT_EQ(level.Percent(), 60);
    EXPECT_EQ(level.Text(), "Volume: muted");
    level.ToggleMute();
    EXPECT_EQ(level.Attenuation(), VolumeAttenuation(60));
    // Changing the level while muted ends muting.
    level.ToggleMute();
    level.Down();
    EXPECT_FALSE(level.IsMuted());
    EXPECT_EQ(level.Percent(), 55);
}

}  // namespace
