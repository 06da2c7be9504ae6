/*
 * Reads a movie's length from the start of its file and converts lengths to and from the
 * playlist's text. Reading and parsing both answer -1 when they find no valid length.
 */
#include "ui/movie_length.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// What an AMV file starts with: the size fields of RIFF and LIST are zero in
// files of this format, and the playlist insists on it.
constexpr uint8_t kFixedStart[28] = {'R', 'I', 'F', 'F', 0,   0,   0,   0,   'A', 'M', 'V', ' ', 'L', 'I',
                                     'S', 'T', 0,   0,   0,   0,   'h', 'd', 'r', 'l', 'a', 'm', 'v', 'h'};

// unique_ptr skips its deleter for null, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

int MovieLengthFromHeader(const uint8_t* bytes, std::size_t count)
{
    if (!bytes || count < kMovieHeaderBytes || std::memcmp(bytes, kFixedStart, sizeof kFixedStart) != 0)
        return -1;
    const int seconds = bytes[84];
    const int minutes = bytes[85];
    // Low byte first; the cast to int16_t makes FF FF -1, not 65535. Bytes 5, 15, 1, 0 give 5 +
    // 900 + 3600 = 4505 seconds.
    const int hours = static_cast<int16_t>(static_cast<uint16_t>(bytes[86] | (bytes[87] << 8)));
    return seconds + 60 * minutes + 3600 * hours;
}

int ReadMovieLength(const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return -1;
    uint8_t header[kMovieHeaderBytes];
    const std::size_t got = std::fread(header, 1, sizeof header, file.get());
    // After a short read, the count makes the check fail before any unfilled byte is used.
    return MovieLengthFromHeader(header, got);
}

std::string FormatMovieLength(int seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

int ParseMovieLength(const std::string& text)
{
    const std::size_t colon = text.find(':');
    // Seven minute digits at most keep the result within a 32-bit int, and the size test
    // guarantees the two characters read after the colon.
    if (colon == std::string::npos || colon == 0 || colon > 7 || text.size() != colon + 3)
        return -1;
    int minutes = 0;
    for (std::size_t i = 0; i < colon; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        minutes = minutes * 10 + (text[i] - '0');
    }
    const char tens = text[colon + 1], ones = text[colon + 2];
    if (tens < '0' || tens > '5' || ones < '0' || ones > '9')
        return -1;
    return minutes * 60 + (tens - '0') * 10 + (ones - '0');
}
