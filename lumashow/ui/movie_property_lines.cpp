#include "ui/movie_property_lines.h"

#include "ui/movie_length.h"

#include <cstdio>

std::string PadPropertyLabel(const std::string& label)
{
    std::string padded = label;
    if (padded.size() < kPropertyLabelWidth)
        padded.resize(kPropertyLabelWidth, ' ');
    return padded;
}

std::array<std::string, 4> MoviePropertyLines(const std::array<std::string, 4>& labels, const MovieFacts& facts)
{
    char values[4][64];
    std::snprintf(values[0], sizeof values[0], " %d", facts.framesPerSecond);
    std::snprintf(values[1], sizeof values[1], " %dx%d", facts.width, facts.height);
    std::snprintf(values[2], sizeof values[2], " %d,%d channel", facts.samplesPerSecond, facts.channels);
    std::snprintf(values[3], sizeof values[3], " %s", FormatMovieLength(facts.durationSeconds).c_str());
    std::array<std::string, 4> lines;
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i] = PadPropertyLabel(labels[i]) + values[i];
    return lines;
}
