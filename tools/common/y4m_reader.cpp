#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "media_input.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#ifdef __linux__
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace amvtools {

namespace {

class Y4mSource : public PictureSource {
public:
    Y4mSource(std::FILE* f, bool owns) : file_(f), owns_(owns) {}
    ~Y4mSource() override {
        if (owns_) std::fclose(file_);
    }

    bool readHeader(long long streamBytes, std::string& error);

    double frameRate() const override { return rate_; }
    Ratio frameRatio() const override { return Ratio{rateNum_, rateDen_}; }
    Ratio pixelAspect() const override { return Ratio{aspectNum_, aspectDen_}; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    long totalPictures() const override { return total_; }
    bool advance() override;
    const RawPicture& current() const override { return current_; }

private:
    bool readLine(std::string& line, size_t limit);
    bool readPlanes();

    std::FILE* file_;
    bool owns_;
    int width_ = 0, height_ = 0;
    double rate_ = 0;
    long long rateNum_ = 0, rateDen_ = 0;
    long long aspectNum_ = 1, aspectDen_ = 1;
    size_t frameBytes_ = 0;
    bool chroma444_ = false;
    bool fullRange_ = false;
    long total_ = -1;
    long read_ = 0;
    std::vector<uint8_t> planes_;
    RawPicture current_;
};

bool Y4mSource::readLine(std::string& line, size_t limit) {
    line.clear();
    for (;;) {
        int c = std::fgetc(file_);
        if (c == EOF) return false;
        if (c == '\n') return true;
        if (line.size() >= limit) return false;
        line.push_back(char(c));
    }
}

// A whole number of at most `limit`, digits only; false on anything else
// (signs, overflow, trailing text).
bool parseNumber(const std::string& text, long long limit, long long& value) {
    if (text.empty() || text.size() > 18) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= limit;
}

// "N:D" with both parts whole numbers of at most `limit`.
bool parseRatio(const std::string& text, long long limit, long long& num, long long& den) {
    const size_t colon = text.find(':');
    return colon != std::string::npos && parseNumber(text.substr(0, colon), limit, num) &&
           parseNumber(text.substr(colon + 1), limit, den);
}

bool Y4mSource::readHeader(long long streamBytes, std::string& error) {
    std::string line;
    if (!readLine(line, 4096) || line.compare(0, 10, "YUV4MPEG2 ") != 0) {
        error = "not a YUV4MPEG2 stream (no \"YUV4MPEG2\" header line)";
        return false;
    }
    std::string colour = "420jpeg";
    size_t at = 10;
    while (at < line.size()) {
        size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        std::string token = line.substr(at, end - at);
        at = end + 1;
        if (token.empty()) continue;
        const std::string value = token.substr(1);
        long long number = 0, num = 0, den = 0;
        switch (token[0]) {
            case 'W':
            case 'H':
                if (!parseNumber(value, kMaxInputSide, number) || number == 0) {
                    error = "YUV4MPEG2 picture " + std::string(token[0] == 'W' ? "width" : "height") + " \"" + value +
                            "\" is not a number from 1 to " + std::to_string(kMaxInputSide);
                    return false;
                }
                (token[0] == 'W' ? width_ : height_) = int(number);
                break;
            case 'F':
                if (!parseRatio(value, kMaxRatePart, num, den) || num == 0 || den == 0) {
                    error = "YUV4MPEG2 frame rate \"" + value + "\" is not a positive ratio N:D (each part 1 to " +
                            std::to_string(kMaxRatePart) + ")";
                    return false;
                }
                rateNum_ = num;
                rateDen_ = den;
                rate_ = double(num) / double(den);
                break;
            case 'A':
                if (!parseRatio(value, kMaxRatePart, num, den) || (num == 0) != (den == 0)) {
                    error = "YUV4MPEG2 pixel aspect \"" + value + "\" is not a ratio N:D (0:0 for unknown)";
                    return false;
                }
                aspectNum_ = num ? num : 1;
                aspectDen_ = den ? den : 1;
                break;
            case 'C': colour = value; break;
            case 'X':
                if (value == "COLORRANGE=FULL") fullRange_ = true;
                break;
            default: break;  // interlacing and comments do not matter here
        }
    }
    if (width_ <= 0 || height_ <= 0) {
        error = "YUV4MPEG2 header without a usable picture size";
        return false;
    }
    if ((long long)width_ * height_ > kMaxInputPixels) {
        error = "YUV4MPEG2 picture " + std::to_string(width_) + "x" + std::to_string(height_) + " is larger than " +
                std::to_string(kMaxInputPixels) + " pixels";
        return false;
    }
    if (colour == "444") {
        chroma444_ = true;
    } else if (colour == "420jpeg" || colour == "420paldv" || colour == "420mpeg2" || colour == "420") {
        chroma444_ = false;
    } else {
        error = "unsupported YUV4MPEG2 colour space \"C" + colour + "\" (8-bit 4:2:0 and 4:4:4 are supported)";
        return false;
    }
    const size_t luma = size_t(width_) * size_t(height_);
    const size_t chroma = chroma444_ ? luma : size_t((width_ + 1) / 2) * size_t((height_ + 1) / 2);
    frameBytes_ = luma + 2 * chroma;  // allocated as the first frame arrives
    if (streamBytes > 0) {
        long long headerBytes = (long long)line.size() + 1;
        // Each frame: "FRAME\n" (at least) plus its planes.
        total_ = long((streamBytes - headerBytes) / (long long)(frameBytes_ + 6));
    }
    return true;
}

// Reads one frame's planes; the buffer grows with the data actually read, so
// a header that claims a huge picture costs nothing until the bytes come.
bool Y4mSource::readPlanes() {
    if (planes_.size() == frameBytes_) return std::fread(planes_.data(), 1, frameBytes_, file_) == frameBytes_;
    constexpr size_t kStep = size_t(4) << 20;
    size_t have = 0;
    while (have < frameBytes_) {
        const size_t want = std::min(kStep, frameBytes_ - have);
        planes_.resize(have + want);
        const size_t got = std::fread(planes_.data() + have, 1, want, file_);
        have += got;
        if (got != want) {
            planes_.clear();
            return false;
        }
    }
    return true;
}

bool Y4mSource::advance() {
    std::string line;
    if (!readLine(line, 1024)) {
        if (!line.empty()) error_ = "YUV4MPEG2 stream ends inside a frame header";
        return false;
    }
    if (line.compare(0, 5, "FRAME") != 0) {
        error_ = "YUV4MPEG2 frame " + std::to_string(read_ + 1) + " does not start with \"FRAME\"";
        return false;
    }
    if (!readPlanes()) {
        error_ = "YUV4MPEG2 stream ends inside frame " + std::to_string(read_ + 1);
        return false;
    }
    ++read_;
    const size_t luma = size_t(width_) * size_t(height_);
    const size_t chromaWidth = chroma444_ ? size_t(width_) : size_t(width_ + 1) / 2;
    const size_t chromaHeight = chroma444_ ? size_t(height_) : size_t(height_ + 1) / 2;
    current_.layout = chroma444_ ? PixelLayout::Yuv444 : PixelLayout::Yuv420;
    current_.width = width_;
    current_.height = height_;
    current_.fullRange = fullRange_;
    current_.planes[0] = planes_.data();
    current_.planes[1] = planes_.data() + luma;
    current_.planes[2] = planes_.data() + luma + chromaWidth * chromaHeight;
    current_.strides[0] = size_t(width_);
    current_.strides[1] = current_.strides[2] = chromaWidth;
    return true;
}

}  // namespace

namespace {

// A pipe holds 64 KiB by default, so a picture of a few hundred KiB takes
// the writer and this reader turn about many times; a larger pipe (the
// unprivileged limit, 1 MiB by default) lets whole pictures through at once.
// Only a hint: a pipe that stays small works, more slowly.
void widenPipe(std::FILE* stream) {
#ifdef __linux__
    struct stat about {};
    const int fd = fileno(stream);
    if (fd >= 0 && fstat(fd, &about) == 0 && S_ISFIFO(about.st_mode)) fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#else
    (void)stream;
#endif
}

}  // namespace

std::unique_ptr<PictureSource> openY4mStream(std::FILE* stream, bool ownsStream, long long streamBytes,
                                             std::string& error) {
    widenPipe(stream);
    std::unique_ptr<Y4mSource> source(new Y4mSource(stream, ownsStream));
    if (!source->readHeader(streamBytes, error)) return nullptr;
    return source;
}

std::unique_ptr<PictureSource> openY4m(const std::string& path, std::string& error) {
    if (path == "-") {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        return openY4mStream(stdin, false, -1, error);
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open \"" + path + "\": " + std::strerror(errno);
        return nullptr;
    }
    // The size only feeds the progress bar; 64-bit calls for large files.
    long long size = -1;
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) == 0) size = _ftelli64(f);
    _fseeki64(f, 0, SEEK_SET);
#else
    if (fseeko(f, 0, SEEK_END) == 0) size = (long long)ftello(f);
    fseeko(f, 0, SEEK_SET);
#endif
    return openY4mStream(f, true, size, error);
}

}  // namespace amvtools
