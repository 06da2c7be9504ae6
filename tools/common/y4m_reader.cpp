#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "large_buffer.h"
#include "media_input.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif
#include <sys/stat.h>
#include <sys/types.h>
#ifdef __linux__
#include <fcntl.h>
#endif

namespace amvtools {

namespace {

// Input is read straight into a buffer of this reader's own (no copy through
// the C library's buffer, no read for the frame line apart from its picture),
// and each picture is used where it lies in the buffer. A read takes what
// the input has ready up to a picture and this much more: small pictures
// then often come several to a read, while the bytes read stay few enough to
// be in the cache when the picture is converted (reading a whole 1 MiB pipe
// at once measured no better).
constexpr size_t kInputChunk = size_t(128) << 10;
// Longest stream header and frame header lines taken (without the newline):
// far beyond what writers put there, short enough to bound a line's memory.
constexpr size_t kMaxHeaderLine = 4096;
constexpr size_t kMaxFrameLine = 1024;

class Y4mSource : public PictureSource {
public:
    Y4mSource(std::FILE* f, bool owns) : file_(f), owns_(owns) {
#ifdef _WIN32
        fd_ = _fileno(f);
#else
        fd_ = fileno(f);
#endif
    }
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
    long readSome(uint8_t* to, size_t bytes);
    bool ensure(size_t bytes);
    int nextByte() { return at_ < end_ || ensure(1) ? buffer_->data()[at_++] : EOF; }
    // A line without its newline, of at most `limit` characters.
    enum class Line { Read, Ended, TooLong };
    Line readLine(std::string& line, size_t limit);

    std::FILE* file_;
    bool owns_;
    int fd_ = -1;  // file_'s descriptor, read directly: file_'s own buffer stays unused
    std::unique_ptr<LargeBuffer> buffer_;
    size_t capacity_ = 0;      // of buffer_
    size_t at_ = 0, end_ = 0;  // the unread input in buffer_
    int width_ = 0, height_ = 0;
    double rate_ = 0;
    long long rateNum_ = 0, rateDen_ = 0;
    long long aspectNum_ = 1, aspectDen_ = 1;
    size_t frameBytes_ = 0;
    bool chroma444_ = false;
    bool fullRange_ = false;
    long total_ = -1;
    long read_ = 0;
    RawPicture current_;
};

// Whatever the input has ready (at least a byte, waiting for it), at most
// `bytes`; 0 at its end, negative on an error.
long Y4mSource::readSome(uint8_t* to, size_t bytes) {
#ifdef _WIN32
    return _read(fd_, to, unsigned(std::min(bytes, size_t(1) << 30)));
#else
    for (;;) {
        const ssize_t got = ::read(fd_, to, bytes);
        if (got >= 0 || errno != EINTR) return long(got);
    }
#endif
}

// At least `bytes` unread bytes in a row in the buffer; false when the input
// ends first. The buffer holds them and a chunk more, and grows only with
// the data actually read (to at most twice that and a few MiB), so a header
// that claims a huge picture costs nothing until the bytes come.
bool Y4mSource::ensure(size_t bytes) {
    if (end_ - at_ >= bytes) return true;
    const size_t capacity = bytes + kInputChunk;
    if (at_ + bytes > capacity || at_ + bytes > capacity_) {
        if (end_ > at_) std::memmove(buffer_->data(), buffer_->data() + at_, end_ - at_);
        end_ -= at_;
        at_ = 0;
    }
    constexpr size_t kGrowth = size_t(4) << 20;
    while (end_ - at_ < bytes) {
        if (capacity_ < capacity) {
            // Doubling, so that a large first picture is not copied over and over.
            const size_t grown = std::min(capacity, std::max(2 * capacity_, end_ + kGrowth));
            std::unique_ptr<LargeBuffer> larger(new LargeBuffer(grown));
            if (end_ > at_) std::memcpy(larger->data(), buffer_->data() + at_, end_ - at_);
            end_ -= at_;
            at_ = 0;
            buffer_ = std::move(larger);
            capacity_ = grown;
        }
        const long got = readSome(buffer_->data() + end_, capacity_ - end_);
        if (got <= 0) return false;
        end_ += size_t(got);
    }
    return true;
}

Y4mSource::Line Y4mSource::readLine(std::string& line, size_t limit) {
    line.clear();
    for (;;) {
        int c = nextByte();
        if (c == EOF) return Line::Ended;
        if (c == '\n') return Line::Read;
        if (line.size() >= limit) return Line::TooLong;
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
    const Line header = readLine(line, kMaxHeaderLine);
    if (line.compare(0, 10, "YUV4MPEG2 ") != 0) {
        error = "not a YUV4MPEG2 stream (no \"YUV4MPEG2\" header line)";
        return false;
    }
    if (header == Line::TooLong) {
        error = "YUV4MPEG2 header line is longer than " + std::to_string(kMaxHeaderLine) + " characters";
        return false;
    }
    if (header == Line::Ended) {
        error = "YUV4MPEG2 stream ends inside its header line";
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
            case 'I':
                if (value == "t" || value == "b" || value == "m") {
                    notice_ = std::string("the stream is interlaced (") +
                              (value == "t" ? "top field first" : value == "b" ? "bottom field first" : "mixed") +
                              "); each frame is encoded whole, as a progressive picture, so moving edges may show "
                              "the two fields apart";
                }
                break;
            case 'C': colour = value; break;
            case 'X':
                if (value == "COLORRANGE=FULL") fullRange_ = true;
                break;
            default: break;  // comments and tags of other programs do not matter here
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
    frameBytes_ = luma + 2 * chroma;
    if (streamBytes > 0) {
        long long headerBytes = (long long)line.size() + 1;
        // Each frame: "FRAME\n" (at least) plus its planes.
        total_ = long((streamBytes - headerBytes) / (long long)(frameBytes_ + 6));
    }
    return true;
}

bool Y4mSource::advance() {
    std::string line;
    const Line frameLine = readLine(line, kMaxFrameLine);
    if (frameLine == Line::TooLong) {
        error_ = "YUV4MPEG2 frame " + std::to_string(read_ + 1) + " header line is longer than " +
                 std::to_string(kMaxFrameLine) + " characters";
        return false;
    }
    if (frameLine == Line::Ended) {
        if (!line.empty()) error_ = "YUV4MPEG2 stream ends inside a frame header";
        return false;
    }
    if (line.compare(0, 5, "FRAME") != 0) {
        error_ = "YUV4MPEG2 frame " + std::to_string(read_ + 1) + " does not start with \"FRAME\"";
        return false;
    }
    if (!ensure(frameBytes_)) {
        error_ = "YUV4MPEG2 stream ends inside frame " + std::to_string(read_ + 1);
        return false;
    }
    const uint8_t* frame = buffer_->data() + at_;
    at_ += frameBytes_;
    ++read_;
    const size_t luma = size_t(width_) * size_t(height_);
    const size_t chromaWidth = chroma444_ ? size_t(width_) : size_t(width_ + 1) / 2;
    const size_t chromaHeight = chroma444_ ? size_t(height_) : size_t(height_ + 1) / 2;
    current_.layout = chroma444_ ? PixelLayout::Yuv444 : PixelLayout::Yuv420;
    current_.width = width_;
    current_.height = height_;
    current_.fullRange = fullRange_;
    current_.planes[0] = frame;
    current_.planes[1] = frame + luma;
    current_.planes[2] = frame + luma + chromaWidth * chromaHeight;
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
    // Asked of the descriptor, which the reader reads directly, so that no
    // seeking through the stream can leave it elsewhere.
    long long size = -1;
#ifdef _WIN32
    struct _stati64 about {};
    if (_fstati64(_fileno(f), &about) == 0 && (about.st_mode & _S_IFREG)) size = about.st_size;
#else
    struct stat about {};
    if (fstat(fileno(f), &about) == 0 && S_ISREG(about.st_mode)) size = (long long)about.st_size;
#endif
    return openY4mStream(f, true, size, error);
}

}  // namespace amvtools
