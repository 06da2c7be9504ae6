#include <cerrno>
#include <cstring>

#include "byte_order.h"
#include "media_input.h"

namespace amvtools {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

bool readWav(const std::string& path, Sound& sound, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> d;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) d.insert(d.end(), buf, buf + n);
    std::fclose(f);
    if (d.size() < 12 || std::memcmp(&d[0], "RIFF", 4) != 0 || std::memcmp(&d[8], "WAVE", 4) != 0) {
        error = "\"" + path + "\" is not a WAV file";
        return false;
    }
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= d.size();) {
        const uint32_t size = le32(&d[at + 4]);
        const size_t body = at + 8;
        const size_t available = d.size() - body;
        if (std::memcmp(&d[at], "fmt ", 4) == 0) {
            if (size < 16 || available < 16) break;
            uint16_t tag = le16(&d[body]);
            sound.channels = le16(&d[body + 2]);
            sound.rate = int(le32(&d[body + 4]));
            uint16_t bits = le16(&d[body + 14]);
            if (tag == kFormatExtensible && size >= 40 && available >= 40) tag = le16(&d[body + 24]);  // sub-format GUID
            if (tag != kFormatPcm || bits != 16) {
                error = "\"" + path + "\": unsupported WAV encoding (format " + std::to_string(tag) + ", " +
                        std::to_string(bits) + " bits); 16-bit PCM is supported";
                return false;
            }
            if (sound.channels != 1 && sound.channels != 2) {
                error = "\"" + path + "\": " + std::to_string(sound.channels) + " channels; mono or stereo is supported";
                return false;
            }
            if (sound.rate < 1000 || sound.rate > 192000) {
                error = "\"" + path + "\": unsupported sample rate " + std::to_string(sound.rate);
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(&d[at], "data", 4) == 0) {
            if (!haveFormat) break;
            // A data size past the end (streamed WAV) means "to the end".
            size_t bytes = size <= available ? size : available;
            size_t frameBytes = size_t(sound.channels) * 2;
            bytes -= bytes % frameBytes;
            sound.samples.resize(bytes / 2);
            for (size_t i = 0; i < sound.samples.size(); ++i) sound.samples[i] = int16_t(le16(&d[body + 2 * i]));
            return true;
        }
        if (size > available) break;
        at = body + size + (size & 1);  // RIFF chunks are padded to even sizes
    }
    error = "\"" + path + "\": WAV file without " + std::string(haveFormat ? "a data chunk" : "a usable format chunk");
    return false;
}

bool writeWav(const std::string& path, const int16_t* samples, size_t count, int rate, int channels) {
    std::vector<uint8_t> h(44, 0);
    const uint32_t dataBytes = uint32_t(count * 2);
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[4], 36 + dataBytes);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put32(&h[16], 16);
    put16(&h[20], kFormatPcm);
    put16(&h[22], uint16_t(channels));
    put32(&h[24], uint32_t(rate));
    put32(&h[28], uint32_t(rate * channels * 2));
    put16(&h[32], uint16_t(channels * 2));
    put16(&h[34], 16);
    std::memcpy(&h[36], "data", 4);
    put32(&h[40], dataBytes);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    h.resize(44 + size_t(dataBytes));
    for (size_t i = 0; i < count; ++i) put16(&h[44 + 2 * i], uint16_t(samples[i]));
    bool ok = std::fwrite(h.data(), 1, h.size(), f) == h.size();
    return (std::fclose(f) == 0) && ok;
}

}  // namespace amvtools
