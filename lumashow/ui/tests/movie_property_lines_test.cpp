// The property box's lines: label padding to 30 characters and the values.
#include "ui/movie_property_lines.h"

#include <gtest/gtest.h>

namespace {

const std::array<std::string, 4> kEnglishLabels = {
    "Vedio frames per second:   ", "Video size:                ", "Audio sample rate:         ",
    "Movie time:                "};

TEST(MovieProperty, LinesOfAStereoMovieOfAnHourAndMore)
{
    MovieFacts facts;
    facts.framesPerSecond = 12;
    facts.width = 160;
    facts.height = 120;
    facts.samplesPerSecond = 44100;
    facts.channels = 2;
    facts.durationSeconds = 3723;  // 1 h 2 min 3 s
    const std::array<std::string, 4> lines = MoviePropertyLines(kEnglishLabels, facts);
    EXPECT_EQ(lines[0], "Vedio frames per second:       12");
    EXPECT_EQ(lines[1], "Video size:                    160x120");
    EXPECT_EQ(lines[2], "Audio sample rate:             44100,2 channel");
    EXPECT_EQ(lines[3], "Movie time:                    62:03");
}

TEST(MovieProperty, LabelsArePaddedToThirtyCharactersAndLongerOnesKept)
{
    struct Case {
        const char* label;
        const char* padded;
    } cases[] = {
        {"", "                              "},
        {"Length:", "Length:                       "},
        {"Twenty-nine characters long:.", "Twenty-nine characters long:. "},
        {"Exactly thirty characters:....", "Exactly thirty characters:...."},
        {"A translated label longer than thirty", "A translated label longer than thirty"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PadPropertyLabel(c.label), c.padded) << c.label;
        MovieFacts facts;
        facts.durationSeconds = 59;
        EXPECT_EQ(MoviePropertyLines({c.label, c.label, c.label, c.label}, facts)[3], std::string(c.padded) + " 0:59");
    }
}

}  // namespace
