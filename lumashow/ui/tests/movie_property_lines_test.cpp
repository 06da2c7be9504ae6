// The property box's lines: label padding to 30 characters and the values.
#include "ui/movie_property_lines.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The trailing spaces belong to the labels. The first has 24 characters of text and 3 spaces, so
// padding to 30 adds 3 more.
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
    // The value brings its own leading space, so 30 characters of label are followed by " 12".
    EXPECT_EQ(lines[0], "Vedio frames per second:       12");
    EXPECT_EQ(lines[1], "Video size:                    160x120");
    EXPECT_EQ(lines[2], "Audio sample rate:             44100,2 channel");
    // Minutes are not carried into hours: 3723 = 62 * 60 + 3.
    EXPECT_EQ(lines[3], "Movie time:                    62:03");
}

TEST(MovieProperty, LabelsArePaddedToThirtyCharactersAndLongerOnesKept)
{
    // The cases sit on both sides of the limit: 29 characters gain one space, 30 gain none, and a
    // longer label is not cut.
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
        // Only the time line is compared, since the duration is the only fact set here.
        EXPECT_EQ(MoviePropertyLines({c.label, c.label, c.label, c.label}, facts)[3], std::string(c.padded) + " 0:59");
    }
}

// A proportional font: capitals 8 pixels, other letters 5, a space 3,
// anything else 4.
int ProportionalWidth(const std::string& text)
{
    // For example "Movie time:" is 8 + 20 + 3 + 20 + 4 = 55 pixels.
    int width = 0;
    for (char c : text)
        width += c == ' ' ? 3 : (c >= 'A' && c <= 'Z') ? 8 : (c >= 'a' && c <= 'z') ? 5 : 4;
    return width;
}

TEST(MovieProperty, ValuesStartInOneColumnInAProportionalFont)
{
    const std::array<std::string, 4> aligned = AlignPropertyLabels(kEnglishLabels, ProportionalWidth);
    // The column to reach is the widest label without its trailing spaces, plus two spaces: 116 +
    // 6 = 122 for the first label.
    int widest = 0;
    for (const std::string& label : kEnglishLabels)
        widest = std::max(widest, ProportionalWidth(label.substr(0, label.find_last_not_of(' ') + 1) + "  "));
    for (std::size_t i = 0; i < aligned.size(); ++i) {
        const int column = ProportionalWidth(aligned[i]);
        // Within one space of the same column, never short of it.
        EXPECT_GE(column, widest) << aligned[i];
        // A space is 3 pixels wide, so padding can overshoot by 2 at most: "Movie time:" needs 23
        // spaces, 55 + 69 = 124.
        EXPECT_LT(column, widest + 3) << aligned[i];
        // rfind from position 0 is a starts-with test: alignment may change the spaces but not the
        // label's beginning.
        EXPECT_EQ(aligned[i].rfind(kEnglishLabels[i].substr(0, 5), 0), 0u) << aligned[i];
    }
    // The padding of 30 characters would leave them apart: "Movie time:"
    // has no wide letters to make up for its spaces.
    EXPECT_NE(ProportionalWidth(PadPropertyLabel(kEnglishLabels[0])), ProportionalWidth(PadPropertyLabel(kEnglishLabels[3])));
    // Asked for without labels, the values still carry their leading space.
    const std::array<std::string, 4> values = MoviePropertyValues(MovieFacts{10, 96, 64, 22050, 1, 59});
    EXPECT_EQ(values[1], " 96x64");
    EXPECT_EQ(values[3], " 0:59");
}

}  // namespace
