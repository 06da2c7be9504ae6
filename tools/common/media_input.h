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

// The largest input picture the readers accept: either side at most 8192
// pixels and 7680 x 4320 pixels in all. Larger headers are refused before
// anything is allocated for them.
constexpr int kMaxInputSide = 8192;
constexpr long long kMaxInputPixels = 7680LL * 4320LL;
// Largest numerator or denominator of a frame rate or pixel aspect.
constexpr long long kMaxRatePart = 0x7FFFFFFF;

// A ratio of whole numbers (frame rates, pixel aspects); 0/0 when unknown.
struct Ratio {
    long long num = 0;
    long long den = 0;
    bool known() const { return num > 0 && den > 0; }
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgr;  // width * height * 3, top row first
};

// A picture as its source holds it, before colour conversion and scaling.
enum class PixelLayout { Yuv420, Yuv444, Bgr };
struct RawPicture {
    PixelLayout layout = PixelLayout::Bgr;
    int width = 0;
    int height = 0;
    bool fullRange = false;  // YUV only: 0..255 instead of 16..235 / 16..240
    // Y, Cb, Cr planes (chroma at half width and height, rounded up, for
    // 4:2:0); or interleaved BGR in planes[0]. Rows top first.
    const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
    size_t strides[3] = {0, 0, 0};
};
// A view of a BGR picture.
RawPicture rawView(const Picture& picture);

// A source of pictures, one after another.
class PictureSource {
public:
    virtual ~PictureSource() = default;
    // Input frame rate when the input says it (0 when it does not).
    virtual double frameRate() const = 0;
    // The same as an exact ratio (0/0 when the input does not say).
    virtual Ratio frameRatio() const { return Ratio{}; }
    // Width : height of one input pixel (1:1 unless the input says).
    virtual Ratio pixelAspect() const { return Ratio{1, 1}; }
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Pictures in total when known in advance, else -1.
    virtual long totalPictures() const = 0;
    // Reads the next picture, which current() then shows until the next
    // call: true when one was read; false at the end or on an error, which
    // error() then describes.
    virtual bool advance() = 0;
    virtual const RawPicture& current() const = 0;
    // advance(), then the picture as BGR at its own size.
    bool next(Picture& picture);
    const std::string& error() const { return error_; }
    // What the user should know about how the input is taken ("" when
    // nothing), said once before the pictures are read.
    const std::string& notice() const { return notice_; }

protected:
    std::string error_;
    std::string notice_;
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
// or stereo, any rate, read a piece at a time.
class WavReader {
public:
    WavReader() = default;
    ~WavReader();
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    // Reads the headers and stops at the start of the sound.
    bool open(const std::string& path, std::string& error);
    int rate() const { return rate_; }
    int channels() const { return channels_; }
    // Sample frames in the data chunk (to the end of the file when its size
    // runs past it).
    long long frames() const { return frames_; }
    // Reads up to `frames` sample frames (interleaved) into `out`; returns
    // the number read, fewer at the end.
    size_t read(int16_t* out, size_t frames);

private:
    std::FILE* file_ = nullptr;
    int rate_ = 0;
    int channels_ = 0;
    long long frames_ = 0;
    long long left_ = 0;
    std::vector<uint8_t> raw_;
};

// The whole sound of a WAV file at once (small files, tests).
bool readWav(const std::string& path, Sound& sound, std::string& error);

// Writes a 16-bit PCM WAV a piece at a time; the sizes are filled in by close().
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    bool open(const std::string& path, int rate, int channels);
    bool write(const int16_t* samples, size_t count);
    bool close();

private:
    std::FILE* file_ = nullptr;
    bool ok_ = false;
    unsigned long long dataBytes_ = 0;
};
bool writeWav(const std::string& path, const int16_t* samples, size_t count, int rate, int channels);

}  // namespace amvtools
