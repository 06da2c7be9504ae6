/*
 * Builds names for saved pictures and repacks bitmap rows for an encoder. The functions keep no
 * state; the stem from SnapshotStem is what SnapshotFileName extends for each attempt.
 */
#include "ui/snapshot_name.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string SnapshotStem(const std::string& moviePath, int second)
{
    const size_t slash = moviePath.find_last_of("\\/:");
    std::string name = slash == std::string::npos ? moviePath : moviePath.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    if (name.empty())
        name = "snapshot";
    if (second < 0)
        second = 0;
    char time[48];
    // 3725 seconds give " 1-02-05"; the hours are not padded.
    std::snprintf(time, sizeof time, " %d-%02d-%02d", second / 3600, second / 60 % 60, second % 60);
    return name + time;
}

std::string SnapshotFileName(const std::string& stem, int attempt)
{
    if (attempt <= 0)
        return stem + ".png";
    // Attempt 1 is the second try, hence "(2)".
    return stem + " (" + std::to_string(attempt + 1) + ").png";
}

std::vector<uint8_t> TopDownBgrRows(const uint8_t* dib, size_t dibBytes, int width, int height, int bitCount)
{
    const bool bottomUp = height > 0;
    const size_t rows = static_cast<size_t>(std::abs(height));
    const size_t columns = static_cast<size_t>(std::abs(width));
    if (!dib || columns == 0 || rows == 0 || (bitCount != 24 && bitCount != 32))
        return {};
    const size_t pixelBytes = static_cast<size_t>(bitCount) / 8;
    // Rounds a row up to whole 32-bit units: 5 pixels of 24 bits are 15 bytes, stored in 16.
    const size_t stride = (columns * bitCount + 31) / 32 * 4;
    // Dividing avoids the overflow that stride * rows could have.
    if (dibBytes / rows < stride)
        return {};
    std::vector<uint8_t> out(columns * 3 * rows);
    for (size_t y = 0; y < rows; ++y) {
        // The output starts with the top row, which a bottom-up block stores last.
        const uint8_t* source = dib + (bottomUp ? rows - 1 - y : y) * stride;
        uint8_t* target = out.data() + y * columns * 3;
        if (pixelBytes == 3) {
            std::memcpy(target, source, columns * 3);
            continue;
        }
        for (size_t x = 0; x < columns; ++x)
            std::memcpy(target + x * 3, source + x * 4, 3);
    }
    return out;
}
