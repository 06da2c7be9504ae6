// The playlist's own look into an AMV file: the fixed start of the header
// and the movie length that the encoder packs into the main header (seconds,
// minutes and signed 16-bit hours at file bytes 84 to 87). Portable; the
// playlist calls ReadMovieLength for every file it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Bytes of the file that decide the length: the 28 fixed bytes ("RIFF", a
// zero size, "AMV ", "LIST", a zero size, "hdrl", "amvh") and the 60 after them.
constexpr std::size_t kMovieHeaderBytes = 88;

// Length in seconds from the first `count` bytes of a file; -1 when they are
// fewer than kMovieHeaderBytes or the fixed start differs in any byte.
int MovieLengthFromHeader(const uint8_t* bytes, std::size_t count);

// The same from a file on disk; -1 when it cannot be opened or read.
int ReadMovieLength(const std::string& path);

// "%d:%02d" of minutes and seconds, minutes not limited to 59 (4505 s -> "75:05").
std::string FormatMovieLength(int seconds);

// The seconds a FormatMovieLength text stands for ("75:05" -> 4505); -1 for
// any other text.
int ParseMovieLength(const std::string& text);
