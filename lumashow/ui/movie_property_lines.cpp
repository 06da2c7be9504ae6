/*
 * Builds the property box's text in two ways: whole lines padded by character count, and labels
 * padded by measured width. Both keep the order frame rate, size, sound, length, so labels and
 * values pair by index.
 */
#include "ui/movie_property_lines.h"

#include "ui/movie_length.h"

#include <algorithm>
#include <cstdio>

std::string PadPropertyLabel(const std::string& label)
{
    std::string padded = label;
    // Tested first because resize would cut a longer label.
    if (padded.size() < kPropertyLabelWidth)
        padded.resize(kPropertyLabelWidth, ' ');
    return padded;
}

std::array<std::string, 4> MoviePropertyValues(const MovieFacts& facts)
{
    char values[4][64];
    std::snprintf(values[0], sizeof values[0], " %d", facts.framesPerSecond);
    std::snprintf(values[1], sizeof values[1], " %dx%d", facts.width, facts.height);
    std::snprintf(values[2], sizeof values[2], " %d,%d channel", facts.samplesPerSecond, facts.channels);
    std::snprintf(values[3], sizeof values[3], " %s", FormatMovieLength(facts.durationSeconds).c_str());
    return {values[0], values[1], values[2], values[3]};
}

std::array<std::string, 4> MoviePropertyLines(const std::array<std::string, 4>& labels, const MovieFacts& facts)
{
    const std::array<std::string, 4> values = MoviePropertyValues(facts);
    std::array<std::string, 4> lines;
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i] = PadPropertyLabel(labels[i]) + values[i];
    return lines;
}

std::array<std::string, 4> AlignPropertyLabels(const std::array<std::string, 4>& labels, const LabelWidthFn& width)
{
    std::array<std::string, 4> aligned;
    int column = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // For a label of spaces alone, npos + 1 wraps to 0 and leaves an empty string.
        aligned[i] = labels[i].substr(0, labels[i].find_last_not_of(' ') + 1);
        column = std::max(column, width(aligned[i] + "  "));
    }
    // With labels 50 and 80 pixels wide and 4-pixel spaces, column is 88: the first gets ten
    // spaces and ends at 90, the second gets two and ends at 88.
    for (std::string& label : aligned) {
        // A space of no width would never get there.
        for (int spaces = 0; width(label) < column && spaces < 200; ++spaces)
            label += ' ';
    }
    return aligned;
}
