/*
 * Reads and writes 16-bit PCM WAV files. WavReader::open walks the chunks until it knows the
 * format and where the sound lies, then leaves the file at the first sample for read() to continue
 * from. WavWriter::open writes a header with zero sizes, write() appends samples and counts their
 * bytes, and close() goes back to fill the sizes in. The writer therefore needs a seekable file
 * and a call to close() for a complete header. readWav and writeWav handle a whole sound in one
 * call.
 */
#include <cerrno>
#include <cstring>

#include "byte_order.h"
#include "media_input.h"

namespace amvtools {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// On Windows the plain fseek takes a 32-bit offset, too small for files past 2 GiB.
bool seekTo(std::FILE* f, long long offset) {
#ifdef _WIN32
    return _fseeki64(f, offset, SEEK_SET) == 0;
#else
    return fseeko(f, off_t(offset), SEEK_SET) == 0;
#endif
}

// Leaves the position at the end of the file, so a seek must come before the next read. A file
// that cannot seek gives -1, which WavReader::open refuses as too short.
long long fileSize(std::FILE* f) {
    long long size = -1;
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) == 0) size = _ftelli64(f);
#else
    if (fseeko(f, 0, SEEK_END) == 0) size = (long long)ftello(f);
#endif
    return size;
}

bool readAt(std::FILE* f, long long offset, uint8_t* out, size_t n) {
    return seekTo(f, offset) && std::fread(out, 1, n, f) == n;
}

// Four printable ASCII characters: what a chunk identifier looks like.
bool looksLikeChunkId(const uint8_t* id) {
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    return true;
}

}  // namespace

WavReader::~WavReader() {
    if (file_) std::fclose(file_);
}

bool WavReader::open(const std::string& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        error = "cannot open \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    const long long size = fileSize(file_);
    uint8_t head[12];
    if (size < 12 || !readAt(file_, 0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        error = "\"" + path + "\" is not a WAV file";
        return false;
    }
    bool haveFormat = false, formatSeen = false;
    long long dataAt = -1, dataBytes = 0;  // the sound's first byte and its length
    // Chunks start after the 12-byte RIFF header, each with a 4-byte identifier and a 4-byte size.
    // The walk is bounded by the real file size, not by the size in the RIFF header.
    for (long long at = 12; at + 8 <= size;) {
        uint8_t chunk[8];
        if (!readAt(file_, at, chunk, 8)) break;
        const uint32_t chunkSize = le32(chunk + 4);
        const long long body = at + 8;
        const long long available = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Set before the chunk is checked, so one that is too short is reported as unusable
            // rather than absent.
            formatSeen = true;
            uint8_t f[40] = {};
            if (chunkSize < 16 || available < 16 || !readAt(file_, body, f, chunkSize >= 40 && available >= 40 ? 40 : 16))
                break;
            uint16_t tag = le16(f);
            channels_ = le16(f + 2);
            rate_ = int(le32(f + 4));
            const uint16_t bits = le16(f + 14);
            // The sub-format begins with the plain format tag. An extensible chunk too short to
            // hold it keeps its own tag and is refused below.
            if (tag == kFormatExtensible && chunkSize >= 40 && available >= 40) tag = le16(f + 24);  // sub-format GUID
            if (tag != kFormatPcm || bits != 16) {
                error = "\"" + path + "\": unsupported WAV encoding (format " + std::to_string(tag) + ", " +
                        std::to_string(bits) + " bits); 16-bit PCM is supported";
                return false;
            }
            if (channels_ != 1 && channels_ != 2) {
                error = "\"" + path + "\": " + std::to_string(channels_) + " channels; mono or stereo is supported";
                return false;
            }
            if (rate_ < 1000 || rate_ > 192000) {
                error = "\"" + path + "\": unsupported sample rate " + std::to_string(rate_);
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && dataAt < 0) {
            // A data size past the end (streamed WAV) means "to the end".
            dataAt = body;
            dataBytes = chunkSize <= available ? (long long)chunkSize : available;
        }
        // RIFF sets no order of chunks: the format may follow the sound.
        if (haveFormat && dataAt >= 0) break;
        // A chunk that runs past the end of the file can have nothing after it.
        if (chunkSize > available) break;
        // The sum is 64-bit, so a chunk size near 4 GiB cannot wrap and send the walk backwards.
        long long nextAt = body + chunkSize;
        // RIFF pads odd-sized chunks to even sizes, but some writers leave the
        // pad byte out: take the unpadded position when only it holds a chunk.
        if (chunkSize & 1) {
            uint8_t padded[4], unpadded[4];
            const bool paddedOk = readAt(file_, nextAt + 1, padded, 4) && looksLikeChunkId(padded);
            const bool unpaddedOk = readAt(file_, nextAt, unpadded, 4) && looksLikeChunkId(unpadded);
            // The padded position also wins when both or neither look right. A 5-byte chunk with
            // its body at 20 ends at 25, so the next is sought at 26 unless only 25 shows an
            // identifier.
            if (paddedOk || !unpaddedOk) ++nextAt;
        }
        at = nextAt;
    }
    // The walk may have read past the sound to find the format, so the file is moved back to the
    // first sample.
    if (haveFormat && dataAt >= 0 && seekTo(file_, dataAt)) {
        // An incomplete last frame is dropped: 10 bytes of stereo make 2 frames.
        frames_ = dataBytes / (2LL * channels_);
        left_ = frames_;
        return true;
    }
    error = "\"" + path + "\": WAV file without " +
            std::string(haveFormat   ? "a data chunk"
                        : formatSeen ? "a usable format chunk"
                        : dataAt >= 0 ? "a format chunk (\"fmt \")"
                                      : "a format chunk or a data chunk");
    return false;
}

// `frames` counts one sample per channel, so `out` needs room for frames * channels_ values.
// Returns the frames actually read, 0 once the sound is used up.
size_t WavReader::read(int16_t* out, size_t frames) {
    if (!file_ || left_ <= 0) return 0;
    if ((long long)frames > left_) frames = size_t(left_);
    const size_t values = frames * size_t(channels_);
    raw_.resize(values * 2);
    const size_t got = std::fread(raw_.data(), 1, raw_.size(), file_) / (2 * size_t(channels_));
    for (size_t i = 0; i < got * size_t(channels_); ++i) out[i] = int16_t(le16(&raw_[2 * i]));
    // A short read ends the sound, so later calls return 0 instead of trying again.
    left_ = got == frames ? left_ - (long long)got : 0;
    return got;
}

bool readWav(const std::string& path, Sound& sound, std::string& error) {
    WavReader reader;
    if (!reader.open(path, error)) return false;
    sound.rate = reader.rate();
    sound.channels = reader.channels();
    sound.samples.resize(size_t(reader.frames()) * size_t(reader.channels()));
    // The second resize cuts the samples down to what was really read, in case the file gave less
    // than its header promised.
    sound.samples.resize(reader.read(sound.samples.data(), size_t(reader.frames())) * size_t(reader.channels()));
    return true;
}

// `count` is the number of samples over all channels, not of frames. If writing fails, close() is
// skipped and the destructor closes the file, which stays on disk.
bool writeWav(const std::string& path, const int16_t* samples, size_t count, int rate, int channels) {
    WavWriter writer;
    if (!writer.open(path, rate, channels)) return false;
    return writer.write(samples, count) && writer.close();
}

WavWriter::~WavWriter() {
    if (file_) std::fclose(file_);
}

bool WavWriter::open(const std::string& path, int rate, int channels) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    uint8_t h[44] = {};
    std::memcpy(&h[0], "RIFF", 4);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put32(&h[16], 16);
    put16(&h[20], kFormatPcm);
    put16(&h[22], uint16_t(channels));
    put32(&h[24], uint32_t(rate));
    // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
    put32(&h[28], uint32_t(rate * channels * 2));
    put16(&h[32], uint16_t(channels * 2));
    put16(&h[34], 16);
    std::memcpy(&h[36], "data", 4);
    ok_ = std::fwrite(h, 1, sizeof h, file_) == sizeof h;
    return ok_;
}

bool WavWriter::write(const int16_t* samples, size_t count) {
    std::vector<uint8_t> bytes(count * 2);
    for (size_t i = 0; i < count; ++i) put16(&bytes[2 * i], uint16_t(samples[i]));
    // ok_ stays false after the first failure, so nothing more is written and close() reports it
    // too.
    ok_ = ok_ && std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
    dataBytes_ += (unsigned long long)bytes.size();
    return ok_;
}

bool WavWriter::close() {
    if (!file_) return false;
    // The sizes are known only now; a data chunk past 4 GiB keeps the
    // largest size the field holds.
    const uint32_t data = dataBytes_ > 0xFFFFFFF0ull ? 0xFFFFFFF0u : uint32_t(dataBytes_);
    uint8_t size[4];
    put32(size, 36 + data);
    ok_ = ok_ && seekTo(file_, 4) && std::fwrite(size, 1, 4, file_) == 4;
    put32(size, data);
    ok_ = ok_ && seekTo(file_, 40) && std::fwrite(size, 1, 4, file_) == 4;
    // Closing flushes what is still buffered, so its result counts as well. It happens even after
    // a failed write, and clearing file_ keeps the destructor from closing the file twice.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok_ && closed;
}

}  // namespace amvtools
