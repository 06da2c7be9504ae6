/*
 * Decodes BMP and binary PPM files into top-down, tightly packed BGR pictures, plays a folder of
 * numbered frames as a picture source, and writes BMP files. Both decoders load the whole file
 * into memory, check its header against the size limits and the byte count, and only then fill the
 * picture. The folder function filters and sorts the file names, then hands them to a source that
 * decodes one file per step. That source decodes its first file before it is handed out, so its
 * size is known early and a bad first frame fails at opening.
 */
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "byte_order.h"
#include "media_input.h"

namespace amvtools {

// The view borrows the pixels: it holds a pointer into picture.bgr, so it is valid only while that
// vector lives and is not resized.
RawPicture rawView(const Picture& picture) {
    RawPicture raw;
    raw.layout = PixelLayout::Bgr;
    raw.width = picture.width;
    raw.height = picture.height;
    raw.planes[0] = picture.bgr.data();
    raw.strides[0] = size_t(picture.width) * 3;
    return raw;
}

namespace {

// Failure shows only in the error text, and the callers test just that. The string must therefore
// be empty on entry, or a file that was read well counts as failed. After a read error the bytes
// read so far are still returned.
std::vector<uint8_t> readWhole(const std::string& path, std::string& error) {
    std::vector<uint8_t> data;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open \"" + path + "\": " + std::strerror(errno);
        return data;
    }
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    if (std::ferror(f)) error = "cannot read \"" + path + "\"";
    std::fclose(f);
    return data;
}


}  // namespace

bool readBmp(const std::string& path, Picture& picture, std::string& error) {
    std::vector<uint8_t> d = readWhole(path, error);
    if (!error.empty()) return false;
    // 54 bytes are the 14-byte file header and the smallest accepted info header of 40, so the
    // fixed-offset reads below stay inside the data.
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') {
        error = "\"" + path + "\" is not a BMP file";
        return false;
    }
    const uint32_t dataOffset = le32(&d[10]);
    const uint32_t infoSize = le32(&d[14]);
    const int32_t width = int32_t(le32(&d[18]));
    const int32_t rawHeight = int32_t(le32(&d[22]));
    const uint16_t bits = le16(&d[28]);
    const uint32_t compression = le32(&d[30]);
    // Bounding infoSize by the file size also keeps the 32-bit sum for headersEnd from wrapping.
    // The lower limit on rawHeight comes before it is negated, because the most negative 32-bit
    // value has no positive counterpart.
    if (infoSize < 40 || infoSize > d.size() - 14 || width <= 0 || rawHeight == 0 || width > kMaxInputSide ||
        rawHeight > kMaxInputSide || rawHeight < -kMaxInputSide ||
        (long long)width * (rawHeight < 0 ? -(long long)rawHeight : rawHeight) > kMaxInputPixels) {
        error = "\"" + path + "\": unsupported BMP header";
        return false;
    }
    // The pixels follow the file header, the info header and, for bit
    // fields, the three colour masks; an offset into those is not a picture.
    const uint32_t headersEnd = 14 + infoSize + (compression == 3 && infoSize == 40 ? 12 : 0);
    if (dataOffset < headersEnd) {
        error = "\"" + path + "\": BMP pixel data offset " + std::to_string(dataOffset) + " lies inside its headers";
        return false;
    }
    if ((bits != 24 && bits != 32) || !(compression == 0 || (compression == 3 && bits == 32))) {
        error = "\"" + path + "\": only uncompressed 24- and 32-bit BMP files are supported";
        return false;
    }
    // A negative height marks rows stored top first; a positive one means bottom first.
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -rawHeight : rawHeight;
    const size_t bytesPerPixel = bits / 8;
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32
    // * 4 = 16 bytes, one of them padding.
    const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
    // The offset is compared first so that the subtraction cannot wrap below zero. Extra bytes
    // after the pixels are accepted.
    if (dataOffset > d.size() || stride * size_t(height) > d.size() - dataOffset) {
        error = "\"" + path + "\": BMP pixel data is cut short";
        return false;
    }
    picture.width = width;
    picture.height = height;
    picture.bgr.resize(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        // For a bottom-up file of height 4, output row 0 comes from stored row 3. At 32 bits the
        // fourth byte of each pixel is dropped.
        const uint8_t* row = &d[dataOffset + stride * size_t(topDown ? y : height - 1 - y)];
        uint8_t* out = &picture.bgr[size_t(y) * size_t(width) * 3];
        for (int x = 0; x < width; ++x) std::memcpy(out + size_t(x) * 3, row + size_t(x) * bytesPerPixel, 3);
    }
    return true;
}

bool readPpm(const std::string& path, Picture& picture, std::string& error) {
    std::vector<uint8_t> d = readWhole(path, error);
    if (!error.empty()) return false;
    size_t at = 0;
    // Skips white space and # comments, then reads a decimal number and leaves `at` just past its
    // last digit. Digits stop being taken once the value reaches 1000000, which prevents overflow
    // and is still far above each limit checked below.
    auto token = [&](long& value) {
        for (;;) {
            while (at < d.size() && std::isspace(d[at])) ++at;
            if (at < d.size() && d[at] == '#') {
                while (at < d.size() && d[at] != '\n') ++at;
                continue;
            }
            break;
        }
        if (at >= d.size() || !std::isdigit(d[at])) return false;
        value = 0;
        while (at < d.size() && std::isdigit(d[at]) && value < 1000000) value = value * 10 + (d[at++] - '0');
        return true;
    };
    long width = 0, height = 0, maxval = 0;
    if (d.size() < 2 || d[0] != 'P' || d[1] != '6') {
        error = "\"" + path + "\" is not a binary PPM (P6) file";
        return false;
    }
    at = 2;
    if (!token(width) || !token(height) || !token(maxval) || width <= 0 || height <= 0 || width > kMaxInputSide ||
        height > kMaxInputSide || width * height > kMaxInputPixels || maxval <= 0 || maxval > 255) {
        error = "\"" + path + "\": unsupported PPM header (8-bit P6 is supported)";
        return false;
    }
    ++at;  // the single white space after maxval
    const size_t need = size_t(width) * size_t(height) * 3;
    // When the file ends right after maxval, `at` is now one past the size, so it must be tested
    // before the subtraction.
    if (at > d.size() || d.size() - at < need) {
        error = "\"" + path + "\": PPM pixel data is cut short";
        return false;
    }
    picture.width = int(width);
    picture.height = int(height);
    picture.bgr.resize(need);
    // Channel c goes to position 2 - c, which turns RGB into BGR. Samples are scaled to 0..255
    // rounding down: with maxval 15, a 7 becomes 7 * 255 / 15 = 119.
    for (size_t i = 0; i < need; i += 3) {
        // PPM is RGB with 0..maxval.
        for (int c = 0; c < 3; ++c) picture.bgr[i + 2 - size_t(c)] = uint8_t(d[at + i + size_t(c)] * 255 / maxval);
    }
    return true;
}

// Expects rows without padding, width * 3 bytes each; the padding is added here.
bool writeBmpBottomUp(const std::string& path, const uint8_t* bgr, int width, int height) {
    const size_t stride = (size_t(width) * 3 + 3) / 4 * 4;
    // The zero fill supplies the row padding and the header fields not set below, among them
    // compression 0 for uncompressed.
    std::vector<uint8_t> file(54 + stride * size_t(height), 0);
    file[0] = 'B';
    file[1] = 'M';
    put32(&file[2], uint32_t(file.size()));
    put32(&file[10], 54);
    put32(&file[14], 40);
    put32(&file[18], uint32_t(width));
    put32(&file[22], uint32_t(height));  // positive: bottom-up
    put16(&file[26], 1);
    put16(&file[28], 24);
    put32(&file[34], uint32_t(stride * size_t(height)));
    for (int y = 0; y < height; ++y) std::memcpy(&file[54 + stride * size_t(y)], bgr + size_t(y) * size_t(width) * 3, size_t(width) * 3);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // Closing comes first in the expression so the file is closed even after a short write.
    // Buffered data may fail only at that point, so its result counts too.
    return (std::fclose(f) == 0) && ok;
}

namespace {

// width() and height() keep reporting the first frame's size; a later frame of another size shows
// it only in current().
class FolderSource : public PictureSource {
public:
    explicit FolderSource(std::vector<std::string> files) : files_(std::move(files)) {}
    bool start(std::string& error) {
        if (!load(0, first_, error)) return false;
        width_ = first_.width;
        height_ = first_.height;
        return true;
    }
    double frameRate() const override { return 0; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    long totalPictures() const override { return long(files_.size()); }
    bool advance() override {
        if (index_ >= files_.size()) return false;
        if (index_ == 0) {
            // The first file was already decoded by start(), so it is moved over instead of being
            // read again.
            picture_ = std::move(first_);
        } else if (!load(index_, picture_, error_)) {
            return false;
        }
        ++index_;
        // The view is rebuilt after each load because decoding may reallocate the pixels. Pointers
        // taken from an earlier current() do not survive the next advance().
        current_ = rawView(picture_);
        return true;
    }
    const RawPicture& current() const override { return current_; }

private:
    bool load(size_t i, Picture& p, std::string& error) {
        std::string ext = std::filesystem::path(files_[i]).extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        // Any extension other than .bmp goes to the PPM reader, which relies on the folder listing
        // letting only these two through.
        return ext == ".bmp" ? readBmp(files_[i], p, error) : readPpm(files_[i], p, error);
    }
    std::vector<std::string> files_;
    int width_ = 0, height_ = 0;
    size_t index_ = 0;
    Picture first_, picture_;
    RawPicture current_;
};

// The last run of digits in a file name, as a number (-1 when none).
long long frameNumber(const std::string& stem) {
    size_t end = stem.find_last_of("0123456789");
    if (end == std::string::npos) return -1;
    size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(stem[begin - 1]))) --begin;
    // At most the first 15 digits of the run are used, so the conversion cannot overflow. For
    // "shot2_0013" the run is "0013", giving 13.
    std::string digits = stem.substr(begin, std::min<size_t>(end - begin + 1, 15));
    return std::atoll(digits.c_str());
}

}  // namespace

std::unique_ptr<PictureSource> openFrameFolder(const std::string& path, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
        error = "\"" + path + "\" is not a folder";
        return nullptr;
    }
    std::vector<std::pair<long long, std::string>> numbered;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        // An entry whose type cannot be determined is skipped, and the increment then sets ec
        // afresh.
        if (!it->is_regular_file(ec)) continue;
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (ext != ".bmp" && ext != ".ppm") continue;
        long long n = frameNumber(it->path().stem().string());
        if (n >= 0) numbered.emplace_back(n, it->path().string());
    }
    if (ec) {
        error = "cannot list \"" + path + "\": " + ec.message();
        return nullptr;
    }
    if (numbered.empty()) {
        error = "no numbered .bmp or .ppm frames in \"" + path + "\"";
        return nullptr;
    }
    // Sorting by number puts frame 2 before frame 10, which plain name order would not. Equal
    // numbers, such as 1.bmp and 01.bmp, are both kept and ordered by path; gaps in the numbering
    // are simply closed up.
    std::sort(numbered.begin(), numbered.end());
    std::vector<std::string> files;
    for (auto& n : numbered) files.push_back(n.second);
    std::unique_ptr<FolderSource> source(new FolderSource(std::move(files)));
    if (!source->start(error)) return nullptr;
    return source;
}

}  // namespace amvtools
