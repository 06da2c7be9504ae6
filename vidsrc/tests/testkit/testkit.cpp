/*
 * Builds synthetic AMV movies in memory and supplies the measures and reference codecs that
 * decoders are checked against. A movie starts as a fixed 316-byte header, to which picture and
 * sound chunks are appended in turn. Pictures are entropy-coded here from flat tiles with the
 * tables of amv_tables.h, and sound is coded by an ADPCM coder whose predictor and step index the
 * caller carries from chunk to chunk. Picture payloads hold no tables, so a wrapper adds them back
 * for a standard JPEG decoder. The libjpeg helpers exist only when TESTKIT_HAVE_LIBJPEG is
 * defined.
 */
#include "testkit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "amv_tables.h"

#ifdef TESTKIT_HAVE_LIBJPEG
#include <csetjmp>
#include <jpeglib.h>
#endif

namespace testkit {

namespace {

// Stores the low byte first, as RIFF files do. Like the other put helpers it overwrites bytes in
// place and never grows the buffer, so the range must already exist.
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void putId(Bytes& b, size_t at, const char* id) { std::memcpy(&b[at], id, 4); }

// A Huffman code, right-aligned in its low `length` bits. Length 0 marks a symbol the table lacks,
// for which BitWriter::put would write nothing.
struct Code {
    uint16_t code = 0;
    uint8_t length = 0;
};

// Assigns canonical codes: consecutive numbers within a length, then a shift by one bit for the
// next length. With counts 0, 1, 5 the single two-bit code is 00 and the three-bit codes run from
// 010 to 110. The result is indexed by symbol, not by code order.
std::vector<Code> codesOf(const vidsrc::HuffmanSpec& spec) {
    std::vector<Code> codes(256);
    int code = 0, index = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < spec.counts[length - 1]; ++i) codes[spec.symbols[index++]] = Code{uint16_t(code++), uint8_t(length)};
        code <<= 1;
    }
    return codes;
}

// Packs bits into bytes, highest bit first, appending to a buffer it only refers to; that buffer
// must outlive the writer. Up to seven bits stay pending until flushWithOnes, so nothing else may
// be appended before that call.
class BitWriter {
public:
    explicit BitWriter(Bytes& out) : out_(out) {}
    void put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            acc_ = (acc_ << 1) | ((value >> i) & 1);
            if (++count_ == 8) {
                out_.push_back(uint8_t(acc_));
                // In JPEG scan data an FF byte would announce a marker, so a zero is stuffed
                // behind it to mark it as data.
                if (uint8_t(acc_) == 0xFF) out_.push_back(0);
                acc_ = 0;
                count_ = 0;
            }
        }
    }
    void flushWithOnes() {
        // Pads the last byte with ones, as JPEG requires. At most 7 bits are missing here, so 0x7F
        // supplies enough, and going through put keeps the stuffing rule for a byte that becomes
        // FF.
        if (count_) put(0x7F, 8 - count_);
    }

private:
    Bytes& out_;
    uint32_t acc_ = 0;
    int count_ = 0;
};

// Number of bits in the magnitude of v, which JPEG uses as the symbol for a DC difference: 0 gives
// 0, and both 5 and -5 give 3.
int category(int v) {
    int a = v < 0 ? -v : v, n = 0;
    while (a) {
        ++n;
        a >>= 1;
    }
    return n;
}

// Codes an 8x8 block as its DC difference from the previous block of the same component, with no
// AC coefficients. `prediction` is updated for the next block, so each component needs its own.
void putDcOnlyBlock(BitWriter& w, const std::vector<Code>& dc, const std::vector<Code>& ac, int dcValue, int& prediction) {
    int diff = dcValue - prediction;
    prediction = dcValue;
    int n = category(diff);
    w.put(dc[n].code, dc[n].length);
    // A negative difference is sent as the low n bits of diff - 1: for -5, n is 3 and the bits of
    // -6 are 010, while +5 gives 101. A zero difference has no extra bits.
    if (n) w.put(uint32_t(diff > 0 ? diff : diff - 1) & ((1u << n) - 1), n);
    w.put(ac[0].code, ac[0].length);  // end of block
}

// A flat 8x8 block has a DC coefficient of 8 times its level, after the shift by 128 that centres
// samples on zero. With q = 8, level 144 becomes 16. Rounding can move the level by up to q / 16.
int quantisedDc(int level, int q) {
    double v = 8.0 * (level - 128) / q;
    return int(std::lround(v));
}

}  // namespace

// Lays out the header at fixed offsets, where each chunk size leads to the next tag: size 56 at 28
// covers bytes 32 to 87, and the next LIST starts at 88. Fields not written stay zero, the RIFF
// and LIST sizes among them. Chunks begin at offset 316.
Bytes amvHeader(int width, int height, int fps, int audioRate, int32_t lengthField) {
    Bytes h(316, 0);
    putId(h, 0, "RIFF");
    putId(h, 8, "AMV ");
    putId(h, 12, "LIST");
    putId(h, 20, "hdrl");
    putId(h, 24, "amvh");
    put32(h, 28, 56);
    // Microseconds per picture, rounded down: 12 pictures a second give 83333. The test avoids
    // dividing by a zero rate.
    put32(h, 32, fps > 0 ? 1000000u / unsigned(fps) : 0);
    put32(h, 64, uint32_t(width));
    put32(h, 68, uint32_t(height));
    put32(h, 72, uint32_t(fps));
    put32(h, 76, 1);
    put32(h, 84, uint32_t(lengthField));
    putId(h, 88, "LIST");
    putId(h, 96, "strl");
    putId(h, 100, "strh");
    put32(h, 104, 56);
    putId(h, 164, "strf");
    put32(h, 168, 36);
    putId(h, 208, "LIST");
    putId(h, 216, "strl");
    putId(h, 220, "strh");
    put32(h, 224, 48);
    putId(h, 276, "strf");
    put32(h, 280, 20);
    put16(h, 284, 1);
    put16(h, 286, 1);
    put32(h, 288, uint32_t(audioRate));
    // Bytes per second for 16-bit mono, in line with the two bytes per sample and 16 bits written
    // below.
    put32(h, 292, uint32_t(audioRate) * 2);
    put16(h, 296, 2);
    put16(h, 298, 16);
    putId(h, 304, "LIST");
    putId(h, 312, "movi");
    return h;
}

// The declared size is written as given and need not match the payload, which lets a caller build
// chunks with a false size. No pad byte follows an odd payload, so the next chunk starts right
// after it.
void appendChunk(Bytes& file, const char id[4], uint32_t declaredSize, const Bytes& payload) {
    size_t at = file.size();
    file.resize(at + 8);
    putId(file, at, id);
    put32(file, at + 4, declaredSize);
    file.insert(file.end(), payload.begin(), payload.end());
}

void appendChunk(Bytes& file, const char id[4], const Bytes& payload) {
    appendChunk(file, id, uint32_t(payload.size()), payload);
}

// Each 16x16 tile is coded as four luma blocks, one Cb and one Cr block, which is 4:2:0 sampling.
// Width should be a multiple of 16, since columns round down; rows round up, so 120 lines give 8
// rows.
Bytes flatTilePicture(int width, int height, const std::function<Ycc(int, int)>& tileColour) {
    static const std::vector<Code> lumaDc = codesOf(vidsrc::kLumaDc), lumaAc = codesOf(vidsrc::kLumaAc),
                                   chromaDc = codesOf(vidsrc::kChromaDc), chromaAc = codesOf(vidsrc::kChromaAc);
    Bytes out = {0xFF, 0xD8};
    BitWriter w(out);
    // Predictions restart at zero in every picture, so each can be decoded without the one before
    // it.
    int predY = 0, predCb = 0, predCr = 0;
    for (int ty = 0; ty < (height + 15) / 16; ++ty) {
        for (int tx = 0; tx < width / 16; ++tx) {
            Ycc c = tileColour(tx, ty);
            int y = quantisedDc(c.y, vidsrc::kLumaQuant[0]);
            // All four blocks share one level, so the last three code a difference of zero.
            for (int b = 0; b < 4; ++b) putDcOnlyBlock(w, lumaDc, lumaAc, y, predY);
            putDcOnlyBlock(w, chromaDc, chromaAc, quantisedDc(c.cb, vidsrc::kChromaQuant[0]), predCb);
            putDcOnlyBlock(w, chromaDc, chromaAc, quantisedDc(c.cr, vidsrc::kChromaQuant[0]), predCr);
        }
    }
    w.flushWithOnes();
    // The end marker goes in directly, after the flush, because BitWriter would stuff a zero
    // behind its FF.
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

// The JFIF conversion for a single colour, stored in B, G, R order. Results outside 0 to 255 are
// clamped before they are narrowed to a byte.
void yccToBgr(const Ycc& c, uint8_t bgr[3]) {
    auto clamp = [](double v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : std::lround(v))); };
    bgr[0] = clamp(c.y + 1.772 * (c.cb - 128));
    bgr[1] = clamp(c.y - 0.344136 * (c.cb - 128) - 0.714136 * (c.cr - 128));
    bgr[2] = clamp(c.y + 1.402 * (c.cr - 128));
}

// Codes samples as IMA ADPCM behind an 8-byte header with the starting predictor, step index and
// sample count. Both state arguments are updated at the end, so passing them on unchanged makes
// the next chunk continue from what a decoder has reached.
Bytes soundChunk(const std::vector<int16_t>& samples, int16_t& predictor, uint8_t& index) {
    static const int steps[89] = {
        7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
        31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
        130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
        544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
        2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
        9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    static const int adjust[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
    Bytes out(8, 0);
    put16(out, 0, uint16_t(predictor));
    out[2] = index;
    put32(out, 4, uint32_t(samples.size()));
    int p = predictor, i = index;
    for (size_t s = 0; s < samples.size(); ++s) {
        int step = steps[i];
        int d = samples[s] - p, sign = 0;
        if (d < 0) {
            sign = 8;
            d = -d;
        }
        // The three code bits add step, step/2 and step/4 to a base of step/8. With step 16 and a
        // difference of 13, the bits are 011 and delta is 2 + 8 + 4 = 14.
        int code = 0, delta = step >> 3;
        if (d >= step) { code = 4; d -= step; delta += step; }
        if (d >= (step >> 1)) { code |= 2; d -= step >> 1; delta += step >> 1; }
        if (d >= (step >> 2)) { code |= 1; delta += step >> 2; }
        // Follows the decoder's reconstructed value, not the input sample, so coding errors are
        // corrected by later samples and do not pile up.
        p = sign ? p - delta : p + delta;
        p = p < -32768 ? -32768 : (p > 32767 ? 32767 : p);
        int nibble = code | sign;
        i += adjust[nibble];
        // The step table has 89 entries, so the index must stay within 0 to 88.
        i = i < 0 ? 0 : (i > 88 ? 88 : i);
        // The first sample of a pair takes the high nibble. After an odd count the last low nibble
        // stays zero.
        if (s % 2 == 0) out.push_back(uint8_t(nibble << 4));
        else out.back() |= uint8_t(nibble);
    }
    predictor = int16_t(p);
    index = uint8_t(i);
    return out;
}

// Alternates one picture and one sound chunk. The sample count per picture is independent of the
// audio rate and picture rate, so a movie can carry more or less sound than its pictures last.
Bytes flatMovie(int width, int height, int fps, int audioRate, int pictureCount, int samplesPerPicture,
                int32_t lengthField) {
    Bytes file = amvHeader(width, height, fps, audioRate, lengthField);
    int16_t predictor = 0;
    uint8_t index = 0;
    // Runs on across pictures, so the tone has no phase jump at chunk borders.
    long sampleNumber = 0;
    for (int i = 0; i < pictureCount; ++i) {
        appendChunk(file, "00dc", flatTilePicture(width, height, [i](int tx, int ty) {
                        // This tile identifies the picture: neutral chroma makes its green equal
                        // its luminance, which runs from 16 to 215 and repeats after 200 pictures.
                        // The remaining tiles are the same in every picture.
                        if (tx == 0 && ty == 0) return Ycc{16 + i % 200, 128, 128};
                        return Ycc{60 + 10 * ((tx + ty) % 8), 100, 160};
                    }));
        std::vector<int16_t> tone(static_cast<size_t>(samplesPerPicture));
        for (auto& s : tone) s = int16_t(8000 * std::sin(2 * 3.14159265358979 * 440.0 * double(sampleNumber++) / audioRate));
        appendChunk(file, "01wb", soundChunk(tone, predictor, index));
    }
    return file;
}

// Puts the quantisation tables, frame header, Huffman tables and scan header in front of a
// table-less payload, so that an ordinary JPEG decoder can read it.
Bytes wrapStandardJpeg(const Bytes& payload, int width, int height) {
    Bytes j = {0xFF, 0xD8};
    auto marker = [&j](uint8_t m, const Bytes& body) {
        j.push_back(0xFF);
        j.push_back(m);
        // A segment's length field counts its own two bytes but not the marker.
        size_t len = body.size() + 2;
        j.push_back(uint8_t(len >> 8));
        j.push_back(uint8_t(len));
        j.insert(j.end(), body.begin(), body.end());
    };
    Bytes dqt;
    for (int t = 0; t < 2; ++t) {
        dqt.push_back(uint8_t(t));
        const uint16_t* q = t ? vidsrc::kChromaQuant : vidsrc::kLumaQuant;
        // JPEG stores quantisers in zigzag order, one byte each here, so values must not exceed
        // 255.
        for (int k = 0; k < 64; ++k) dqt.push_back(uint8_t(q[vidsrc::kZigZag[k]]));
    }
    marker(0xDB, dqt);
    // The 0x22 declares luma sampled twice as densely in both directions, matching the four luma
    // blocks per tile.
    marker(0xC0, Bytes{8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 3, 1, 0x22, 0, 2,
                       0x11, 1, 3, 0x11, 1});
    const vidsrc::HuffmanSpec* specs[4] = {&vidsrc::kLumaDc, &vidsrc::kLumaAc, &vidsrc::kChromaDc, &vidsrc::kChromaAc};
    // High nibble: 0 for DC, 1 for AC. Low nibble: table 0 for luma, 1 for chroma, as the scan
    // header below selects them.
    const uint8_t classes[4] = {0x00, 0x10, 0x01, 0x11};
    Bytes dht;
    for (int t = 0; t < 4; ++t) {
        dht.push_back(classes[t]);
        dht.insert(dht.end(), specs[t]->counts, specs[t]->counts + 16);
        dht.insert(dht.end(), specs[t]->symbols, specs[t]->symbols + specs[t]->symbolCount);
    }
    marker(0xC4, dht);
    marker(0xDA, Bytes{3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
    // The start marker has already been written, so the payload's own is dropped if present. Its
    // end marker is kept.
    size_t start = (payload.size() >= 2 && payload[0] == 0xFF && payload[1] == 0xD8) ? 2 : 0;
    j.insert(j.end(), payload.begin() + long(start), payload.end());
    return j;
}

// Peak signal-to-noise ratio in dB over n bytes. A difference of 1 in every byte gives about 48.1;
// identical input returns 99 instead of dividing by zero.
double psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    if (sum == 0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * double(n) / sum);
}

// Compares the power of the reference with that of the error, so the result depends on how loud
// the reference is. An exact match returns 99.
double snrDb(const int16_t* reference, const int16_t* decoded, size_t n) {
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; ++i) {
        signal += double(reference[i]) * reference[i];
        double d = double(reference[i]) - decoded[i];
        noise += d * d;
    }
    if (noise == 0) return 99.0;
    return 10.0 * std::log10(signal / noise);
}

// Draws top-down BGR rows with gradients, a moving disc and, in the bottom quarter, a sliding
// checkerboard. The noise generator restarts from the same seed on each call, so equal arguments
// give equal pictures.
Bytes testPattern(int width, int height, int frame) {
    Bytes p(size_t(width) * size_t(height) * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            // Grain lies between -4 and 4; the final clamp keeps it from wrapping a byte.
            int grain = int((noise >> 16) % 9) - 4;
            double fx = double(x) / width, fy = double(y) / height;
            double cx = fx - 0.5 - 0.2 * std::sin(frame * 0.3), cy = fy - 0.5;
            bool disc = cx * cx + cy * cy < 0.04;
            int r = int(255 * fx), g = int(255 * fy), b = int(128 + 100 * std::sin(fx * 12 + frame * 0.5));
            if (disc) r = 240, g = 220, b = 40;
            if (((x + frame * 2) / 24 + y / 24) % 2 == 0 && fy > 0.75) r /= 2, g /= 2, b /= 2;
            uint8_t* px = &p[(size_t(y) * width + x) * 3];
            auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); };
            px[0] = clamp(b + grain);
            px[1] = clamp(g + grain);
            px[2] = clamp(r + grain);
        }
    }
    return p;
}

// Turns top-down rows into bottom-up ones or back; applying it twice restores the picture.
Bytes flipRows(const uint8_t* picture, int width, int height) {
    size_t stride = size_t(width) * 3;
    Bytes out(stride * size_t(height));
    for (int y = 0; y < height; ++y) std::memcpy(&out[size_t(height - 1 - y) * stride], picture + size_t(y) * stride, stride);
    return out;
}

// Returns an empty buffer for a file that cannot be opened, which a caller cannot tell from an
// empty file.
Bytes readFile(const std::string& path) {
    Bytes data;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return data;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    return data;
}

bool writeFile(const std::string& path, const Bytes& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose comes first in the condition so the file is closed even after a short write. Its
    // result matters because buffered data may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

// Only joins a directory and a name; it neither creates the file nor makes the name unique. TMPDIR
// takes precedence on Windows too.
std::string tempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
#ifdef _WIN32
    if (!dir) dir = std::getenv("TEMP");
    std::string base = dir ? dir : ".";
    return base + "\\" + name;
#else
    std::string base = dir ? dir : "/tmp";
    return base + "/" + name;
#endif
}

#ifdef TESTKIT_HAVE_LIBJPEG

namespace {

// `base` must stay the first member, because onError casts libjpeg's pointer to it back to the
// whole struct.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which would end the process. It must not return, so it jumps
// to the setjmp of the running call.
void onError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }

}  // namespace

Bytes libjpegEncode(const Bytes& bgr, int width, int height) {
    jpeg_compress_struct c;
    ErrorManager err;
    c.err = jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        std::free(mem);
        return {};
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &mem, &memSize);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    // Must be set before jpeg_set_defaults, which derives the file's colour space from it. The BGR
    // value is an extension of libjpeg-turbo.
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 75, TRUE);
    c.comp_info[0].h_samp_factor = 2;
    c.comp_info[0].v_samp_factor = 2;
    c.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&bgr[size_t(c.next_scanline) * size_t(width) * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The memory destination's buffer belongs to the caller, so it outlives the compressor and is
    // freed here after copying.
    Bytes out(mem, mem + memSize);
    std::free(mem);
    return out;
}

// Strips a libjpeg file down to a start marker and the scan data with its end marker. The tables
// are lost, so a decoder must already know them. Returns empty if encoding fails or no scan is
// found.
Bytes libjpegAmvPayload(const Bytes& bgr, int width, int height) {
    Bytes jpeg = libjpegEncode(bgr, width, height);
    // Walk the marker segments up to the start of scan; keep what follows.
    size_t i = 2;
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        uint8_t m = jpeg[i + 1];
        size_t len = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        // The length includes its own two bytes, so only the marker's two are added: a segment of
        // length 67 advances by 69.
        i += 2 + len;
        if (m == 0xDA) {
            Bytes payload = {0xFF, 0xD8};
            payload.insert(payload.end(), jpeg.begin() + long(i), jpeg.end());
            return payload;
        }
    }
    return {};
}

Bytes libjpegDecode(const Bytes& jpeg, int& width, int& height, bool fancyUpsampling) {
    Bytes out;
    if (!libjpegDecodeInto(jpeg, out, width, height, fancyUpsampling)) return {};
    return out;
}

// Decodes to top-down BGR rows and reuses the caller's buffer. After a failure midway, `out`,
// `width` and `height` may already have changed, so they count only when this returns true.
bool libjpegDecodeInto(const Bytes& jpeg, Bytes& out, int& width, int& height, bool fancyUpsampling) {
    jpeg_decompress_struct d;
    ErrorManager err;
    d.err = jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), (unsigned long)jpeg.size());
    jpeg_read_header(&d, TRUE);
    // Output settings belong between reading the header, which sets defaults, and starting
    // decompression, which fixes them.
    d.out_color_space = JCS_EXT_BGR;
    d.do_fancy_upsampling = fancyUpsampling ? TRUE : FALSE;
    jpeg_start_decompress(&d);
    width = int(d.output_width);
    height = int(d.output_height);
    out.resize(size_t(width) * size_t(height) * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &out[size_t(d.output_scanline) * size_t(width) * 3];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

#endif

}  // namespace testkit
