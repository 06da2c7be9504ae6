// Colour and tone of each second of the test movies player_probe.exe makes
// (the Python tests hold the same table): second s is one flat colour
// kSecondColours[s % 8] and sounds a SecondTone(s) sine.
#pragma once

#include <cstdint>

constexpr uint8_t kSecondColours[8][3] = {  // red, green, blue
    {220, 40, 40}, {40, 200, 40}, {40, 60, 220}, {230, 220, 40},
    {40, 210, 220}, {210, 50, 210}, {235, 235, 235}, {240, 140, 20}};

inline double SecondTone(int second)
{
    return 400.0 + 100.0 * (second % 8);
}

// Grey of the lower half of picture f of a second in a frames movie.
inline uint8_t FrameGrey(int frame)
{
    return static_cast<uint8_t>(30 + 20 * (frame % 10));
}
