// The four lines of the movie property box: a label from the language table
// filled up with spaces to kPropertyLabelWidth characters (a label that long
// or longer stays as it is), then the value. Portable.
#pragma once

#include <array>
#include <functional>
#include <string>

// What the property box tells about the open movie.
struct MovieFacts {
    int framesPerSecond = 0;
    int width = 0;
    int height = 0;
    int samplesPerSecond = 0;
    int channels = 0;
    int durationSeconds = 0;
};

constexpr std::size_t kPropertyLabelWidth = 30;

// The label at kPropertyLabelWidth characters (bytes of the narrow text).
std::string PadPropertyLabel(const std::string& label);

// Labels in the order frame rate, picture size, sound format, length; the
// result in the same order:
//   "<frame rate label> 10", "<size label> 96x64", "<sound label> 22050,1 channel",
//   "<length label> 62:03" (minutes not limited to 59).
std::array<std::string, 4> MoviePropertyLines(const std::array<std::string, 4>& labels, const MovieFacts& facts);

// The value texts of the four lines (" 10", " 96x64", ...), in the same order.
std::array<std::string, 4> MoviePropertyValues(const MovieFacts& facts);

// Width in pixels of a text as the box draws it.
using LabelWidthFn = std::function<int(const std::string&)>;

// The labels filled with spaces so that, drawn in a proportional font, the
// values after them start in one column: each label, its own trailing
// spaces taken off, gets spaces until it is at least as wide as the widest
// label followed by two spaces (so the values line up within one space's
// width).
std::array<std::string, 4> AlignPropertyLabels(const std::array<std::string, 4>& labels, const LabelWidthFn& width);
