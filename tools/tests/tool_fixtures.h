// Inputs for the tools' tests, generated on the spot: YUV4MPEG2 streams,
// BMP/PPM frames and WAV files, plus a scratch folder per test process.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "media_input.h"

namespace fixtures {

// Builds test inputs in code, so the expected content is known without stored sample files.
// scratch() puts the process id into the path, which keeps test programs running side by side
// apart, and the cleanup at the end finds what to delete by that same prefix, so a file made under
// another name stays behind. The picture writers take their colour from frameColour(), and a test
// calls it again with the same index to learn what a reader should deliver. Writers replace an
// existing file and report failure by returning false.
inline std::string scratch(const std::string& name) {
#ifdef _WIN32
    const char* dir = std::getenv("TEMP");
    std::string base = std::string(dir ? dir : ".") + "\\amvtools_" + std::to_string(_getpid()) + "_";
#else
    const char* dir = std::getenv("TMPDIR");
    std::string base = std::string(dir ? dir : "/tmp") + "/amvtools_" + std::to_string(getpid()) + "_";
#endif
    return base + name;
}

// Removes this process's scratch files and folders when the tests end.
class ScratchCleanup : public ::testing::Environment {
public:
    void TearDown() override {
        const std::filesystem::path prefix = scratch("");
        // The stem ends in an underscore, so process 12 does not delete the files of process 123.
        const std::string stem = prefix.filename().string();
        std::error_code ec;
        // With the error code, a folder that cannot be opened gives an empty loop instead of an
        // exception.
        for (const auto& entry : std::filesystem::directory_iterator(prefix.parent_path(), ec)) {
            if (entry.path().filename().string().rfind(stem, 0) == 0) std::filesystem::remove_all(entry.path(), ec);
        }
    }
};
// Being an inline variable, this registers one cleanup however many test sources include the
// header. GoogleTest takes ownership of the object and deletes it.
inline ::testing::Environment* const kScratchCleanup = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

inline bool writeText(const std::string& path, const std::string& content) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    // Buffered bytes may reach the disk only at the close, so its result counts too. The close
    // comes first in the expression so that it also runs after a short write.
    return std::fclose(f) == 0 && ok;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string slurpText(const std::string& path) {
    std::string data;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return data;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    std::fclose(f);
    return data;
}

// A distinct colour (B, G, R) for frame i.
inline void frameColour(int i, uint8_t bgr[3]) {
    // Frame 1 gives B 60, G 100, R 135. Green takes 20 different values before it repeats, so
    // frames 0 to 19 differ from each other and frame 20 looks like frame 0.
    bgr[0] = uint8_t(20 + (i * 40) % 200);
    bgr[1] = uint8_t(30 + (i * 70) % 200);
    bgr[2] = uint8_t(25 + (i * 110) % 200);
}

// Flat frames of frameColour(colourOf(i)), BT.601 limited range.
inline bool writeY4m(const std::string& path, int w, int h, int frames, const std::string& colour, const std::string& rate,
                     const std::function<int(int)>& colourOf = [](int i) { return i; },
                     const std::string& aspect = "1:1") {
    std::string data =
        "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F" + rate + " Ip A" + aspect + " C" + colour + "\n";
    const bool full = colour == "444";
    const size_t luma = size_t(w) * size_t(h);
    // Halved sides round up: 21x13 has chroma planes of 11x7, 77 bytes each.
    const size_t chroma = full ? luma : size_t((w + 1) / 2) * size_t((h + 1) / 2);
    for (int i = 0; i < frames; ++i) {
        uint8_t c[3];
        frameColour(colourOf(i), c);
        double b = c[0] / 255.0, g = c[1] / 255.0, r = c[2] / 255.0;
        // Black gives 16 and white 16 + 219 = 235. Values above 127 keep their bit pattern in the
        // char.
        char y = char(std::lround(16 + 65.481 * r + 128.553 * g + 24.966 * b));
        char cb = char(std::lround(128 - 37.797 * r - 74.203 * g + 112.0 * b));
        char cr = char(std::lround(128 + 112.0 * r - 93.786 * g - 18.214 * b));
        data += "FRAME\n";
        data += std::string(luma, y) + std::string(chroma, cb) + std::string(chroma, cr);
    }
    return writeText(path, data);
}

inline bool writePpm(const std::string& path, int w, int h, int colourIndex) {
    uint8_t c[3];
    frameColour(colourIndex, c);
    std::string data = "P6\n# frame\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    // PPM stores R, G, B, the reverse of the order in c.
    for (int i = 0; i < w * h; ++i) data += std::string{char(c[2]), char(c[1]), char(c[0])};
    return writeText(path, data);
}

// A top-down (negative height) 24-bit BMP, the less common orientation.
inline bool writeBmpTopDownColour(const std::string& path, int w, int h, int colourIndex) {
    uint8_t c[3];
    frameColour(colourIndex, c);
    // BMP rows are padded to a multiple of 4 bytes: 21 pixels take 63 bytes and are stored in 64.
    const size_t stride = (size_t(w) * 3 + 3) / 4 * 4;
    // The pixels start after a 14-byte file header and a 40-byte info header. Fields not set below
    // stay 0, among them the compression field, where 0 means uncompressed.
    std::vector<uint8_t> f(54 + stride * size_t(h), 0);
    auto put32 = [&f](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    f[0] = 'B', f[1] = 'M';
    put32(2, uint32_t(f.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    // The cast stores the negative height in two's complement: 4 rows become 0xFFFFFFFC.
    put32(22, uint32_t(-h));
    f[26] = 1, f[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) f[54 + stride * size_t(y) + size_t(x) * 3 + size_t(k)] = c[k];
    return writeText(path, std::string(f.begin(), f.end()));
}

inline bool writeWavHeader(const std::string& path, uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                           uint32_t dataBytes, bool extensible) {
    std::string d;
    auto u16 = [&d](uint32_t v) { d += char(v & 0xFF), d += char((v >> 8) & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    const uint32_t fmtSize = extensible ? 40 : 16;
    d += "RIFF";
    // The RIFF size leaves out its own 8-byte header: with a plain format chunk and 16 data bytes
    // it is 4 + 8 + 16 + 8 + 16 = 52.
    u32(4 + 8 + fmtSize + 8 + dataBytes);
    d += "WAVEfmt ";
    u32(fmtSize);
    u16(tag);
    u16(channels);
    u32(rate);
    u32(rate * channels * bits / 8);
    u16(uint32_t(channels * bits / 8));
    u16(bits);
    if (extensible) {
        // The extension is 22 bytes: valid bits (2), speaker mask (4) and sub-format (16). With
        // the 16 basic bytes and this 2-byte length it makes the 40 of fmtSize.
        u16(22);
        u16(bits);
        u32(0);
        u16(1);  // sub-format GUID begins with the format tag: PCM
        d += std::string(14, '\0');
    }
    d += "data";
    u32(dataBytes);
    d += std::string(dataBytes, '\0');
    return writeText(path, d);
}

// A tone as a WAV file.
inline bool writeToneWav(const std::string& path, int rate, int channels, double seconds) {
    std::vector<int16_t> s(size_t(rate * seconds) * size_t(channels));
    // Dividing n by the channel count gives the samples of one frame the same time, so the
    // channels are identical.
    for (size_t n = 0; n < s.size(); ++n) s[n] = int16_t(8000 * std::sin(2 * 3.14159265 * 440 * double(n / size_t(channels)) / rate));
    return amvtools::writeWav(path, s.data(), s.size(), rate, channels);
}

// A mono WAV whose tone changes every second: 300 + 200 * second Hz.
inline int toneOfSecond(int second) { return 300 + 200 * second; }
inline bool writeSecondTonesWav(const std::string& path, int rate, double seconds) {
    std::vector<int16_t> s(size_t(rate * seconds));
    // The phase is summed up sample by sample rather than computed from n, so the wave runs on
    // without a jump where the frequency changes.
    double phase = 0;
    for (size_t n = 0; n < s.size(); ++n) {
        phase += 2 * 3.14159265358979 * toneOfSecond(int(n / size_t(rate))) / rate;
        s[n] = int16_t(8000 * std::sin(phase));
    }
    return amvtools::writeWav(path, s.data(), s.size(), rate, 1);
}

// Strength of frequency `hz` in `samples` (Goertzel).
inline double toneStrength(const int16_t* samples, size_t n, int rate, double hz) {
    const double k = 2 * std::cos(2 * 3.14159265358979 * hz / rate);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double s0 = samples[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // This is a squared magnitude that grows with the sample count and the loudness, so compare
    // only results taken over equally long stretches.
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

}  // namespace fixtures
