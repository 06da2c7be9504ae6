// Reading the inputs of amvpack: YUV4MPEG2 streams, numbered BMP/PPM
// frame folders and 16-bit PCM WAV files. Pictures come out as 24-bit BGR,
// top row first. Every reader reports bad input as a message, never by
// exiting or throwing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace amvtools {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgr;  // width * height * 3, top row first
};

// A source of pictures, one after another.
class PictureSource {
public:
    virtual ~PictureSource() = default;
    // Input frame rate when the input says it (0 when it does not).
    virtual double frameRate() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Pictures in total when known in advance, else -1.
    virtual long totalPictures() const = 0;
    // Reads the next picture: true when one was read; false at the end or
    // on an error, which error() then describes.
    virtual bool next(Picture& picture) = 0;
    const std::string& error() const { return error_; }

protected:
    std::string error_;
};

// YUV4MPEG2 from a file, or from standard input when path is "-".
// 8-bit 4:2:0 (any chroma siting) and 4:4:4; BT.601, limited range unless
// the stream says XCOLORRANGE=FULL.
std::unique_ptr<PictureSource> openY4m(const std::string& path, std::string& error);
std::unique_ptr<PictureSource> openY4mStream(std::FILE* stream, bool ownsStream, long long streamBytes,
                                             std::string& error);

// A folder of numbered .bmp / .ppm frames, in the order of the last number
// in each file name.
std::unique_ptr<PictureSource> openFrameFolder(const std::string& path, std::string& error);

bool readBmp(const std::string& path, Picture& picture, std::string& error);
bool readPpm(const std::string& path, Picture& picture, std::string& error);
// Writes a 24-bit uncompressed BMP from bottom-up BGR rows (as vidsrc
// delivers them).
bool writeBmpBottomUp(const std::string& path, const uint8_t* bgr, int width, int height);

struct Sound {
    int rate = 0;
    int channels = 0;  // 1 or 2
    std::vector<int16_t> samples;  // interleaved
    size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
};

// 16-bit PCM WAV (format tag 1, or WAVE_FORMAT_EXTENSIBLE with PCM), mono
// or stereo, any rate.
bool readWav(const std::string& path, Sound& sound, std::string& error);
bool writeWav(const std::string& path, const int16_t* samples, size_t count, int rate, int channels);

}  // namespace amvtools
