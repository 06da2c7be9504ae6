// Movies made in the tests with the encoder library: every picture is one
// flat colour that names its second and frame, with a 440 Hz tone, so a
// decoded picture tells which one it is. The end-to-end tests' movies
// (secondMarks) name only their second, by a colour and a tone a screenshot
// and a recording of the sink can tell (second_marks.h).
#pragma once

#include <cstdint>
#include <string>

struct MovieRecipe {
    int seconds = 2;
    int width = 96;
    int height = 64;
    int framesPerSecond = 10;
    int sampleRate = 22050;
    int32_t lengthField = -1;  // packed length in the header; -1: `seconds` in byte 0
    bool solid = false;        // every picture kSolidBgr instead of its naming colour
    bool repeatFirst = false;  // second 0 encoded once and written `seconds` times (long movies made fast)
    bool namingTone = false;   // the tone of second s is 300 + 25 x s Hz instead of 440 Hz
    // Second s is kSecondColours[s % 8] with a SecondTone(s) sine whose phase
    // runs on across the seconds (overrides solid and namingTone).
    bool secondMarks = false;
    // With secondMarks: the lower half of picture f of each second is
    // FrameGrey(f), so a picture tells its place within the second.
    bool frameMarks = false;
};

constexpr uint8_t kSolidBgr[3] = {200, 40, 30};

// Colour (blue, green, red) of picture (second, frame) of a naming movie.
void PictureColour(int second, int frame, uint8_t bgr[3]);
// The (second, frame) a decoded naming colour stands for; false when the
// colour names nothing.
bool NameOfColour(const uint8_t bgr[3], int* second, int* frame);
bool MakeMovie(const std::string& path, const MovieRecipe& recipe);
