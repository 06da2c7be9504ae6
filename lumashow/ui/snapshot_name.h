// Names of the snapshots the player saves: portable rules, tested natively.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// "NAME H-MM-SS": the movie's file name without its folder and extension,
// and the second of the picture (hours, minutes, seconds; a name may not
// hold ':'). A path without a name gives "snapshot".
std::string SnapshotStem(const std::string& moviePath, int second);
// The file name of attempt n at a free name: "STEM.png", then
// "STEM (2).png", "STEM (3).png" and so on.
std::string SnapshotFileName(const std::string& stem, int attempt);

// The rows of a DIB (bottom-up when height > 0, rows padded to 4 bytes;
// 24 or 32 bits a pixel) as top-down 24-bit BGR rows of width x 3 bytes, as
// a PNG encoder takes them. Empty when the format is not one of those or the
// block is too small for it.
std::vector<uint8_t> TopDownBgrRows(const uint8_t* dib, size_t dibBytes, int width, int height, int bitCount);
