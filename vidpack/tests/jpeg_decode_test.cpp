// Independent check of the video payloads: each "00dc" payload, given the
// standard JPEG headers it leaves out (quantisation tables, frame and scan
// header), is read by libjpeg. Its Huffman tables are not written: libjpeg
// falls back to its own copy of the Annex K example tables, as it does for
// Motion JPEG.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "vidpack.h"

namespace {

// ITU-T T.81 Figure A.6 and Tables K.1 / K.2, typed here independently.
const int kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                         12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                         35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                         58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// Luminance steps in row-by-row order, so WrapPayload has to go through kZigZag to write them in
// the order a DQT segment needs.
const int kTableK1[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                          14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                          18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                          49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
// Chrominance steps, also row by row. The two chroma components share this table as table 1.
const int kTableK2[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                          24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                          99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                          99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Appends the low 16 bits of v with the high byte first, the byte order of JPEG marker segments.
void Put16(std::vector<uint8_t> &out, int v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// SOI, DQT (quality 75 scaling of K.1 and K.2), SOF0 for 4:2:0, SOS, then
// the payload's entropy-coded data and its end marker.
std::vector<uint8_t> WrapPayload(const uint8_t *payload, size_t size, int width, int frameHeight)
{
    // SOI, then the DQT marker. Both tables share this one segment, so its length is 2 for the
    // length field plus two times 65: one id byte and 64 steps each, 132 in all.
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xDB};
    Put16(jpeg, 2 + 2 * 65);
    for (int table = 0; table < 2; ++table) {
        // The high four bits are zero, which marks 8-bit steps; the low four are the table id that
        // the frame header refers to.
        jpeg.push_back(uint8_t(table));
        for (int k = 0; k < 64; ++k) {
            // k counts in zigzag order and the tables are stored by row. For k = 2, kZigZag gives
            // 8 and K.1 holds 12 there, so the step written is (600 + 50) / 100 = 6.
            const int annexK = (table ? kTableK2 : kTableK1)[kZigZag[k]];
            jpeg.push_back(uint8_t((annexK * 50 + 50) / 100));
        }
    }
    // Length 17 is 8 fixed bytes plus 3 for each component. The first component samples 2x2 with
    // table 0, the other two 1x1 with table 1, so an MCU covers 16x16 pixels. The height comes
    // from the caller and may differ from the encoded picture's.
    const uint8_t sof[] = {0xFF, 0xC0, 0, 17, 8, uint8_t(frameHeight >> 8), uint8_t(frameHeight),
                           uint8_t(width >> 8), uint8_t(width), 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
    jpeg.insert(jpeg.end(), sof, sof + sizeof sof);
    // Length 12, three components: the first uses Huffman tables 0, the others tables 1 for both
    // DC and AC. The closing 0, 63, 0 is one sequential scan over all 64 coefficients.
    const uint8_t sos[] = {0xFF, 0xDA, 0, 12, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
    jpeg.insert(jpeg.end(), sos, sos + sizeof sos);
    // EXPECT rather than ASSERT, because a fatal gtest assertion can't be used in a function that
    // returns a value. The payload must hold at least two bytes.
    EXPECT_EQ(payload[0], 0xFF);
    EXPECT_EQ(payload[1], 0xD8);
    // The payload's own SOI is dropped, since one already opens the stream.
    jpeg.insert(jpeg.end(), payload + 2, payload + size);
    return jpeg;
}

struct JpegError {
    jpeg_error_mgr mgr;
    std::string message;
};

// libjpeg requires error_exit not to return, and its default handler ends the process. Throwing
// lets gtest report the message as a failure of the one test.
[[noreturn]] void ThrowOnError(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    throw std::runtime_error(text);
}

// libjpeg passes -1 for a warning and 0 or more for trace messages, so only warnings raise the
// counter that client_data points to.
void CountWarnings(j_common_ptr cinfo, int level)
{
    if (level < 0)
        ++*static_cast<int *>(cinfo->client_data);
}

// A libjpeg decompressor that turns errors into exceptions and counts
// warnings (corrupt data is reported as a warning and then patched over).
class Decoder {
public:
    explicit Decoder(const std::vector<uint8_t> &jpeg)
    {
        // jpeg_std_error fills in every handler, so the two replacements must come after it. All
        // of this precedes jpeg_create_decompress, which can already report errors and keeps err
        // and client_data as set.
        cinfo_.err = jpeg_std_error(&err_);
        err_.error_exit = ThrowOnError;
        err_.emit_message = CountWarnings;
        cinfo_.client_data = &warnings_;
        jpeg_create_decompress(&cinfo_);
        jpeg_mem_src(&cinfo_, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&cinfo_, TRUE);
    }
    ~Decoder() { jpeg_destroy_decompress(&cinfo_); }

    // Decodes to tightly packed rows, top row first. Each Decoder serves one call of Pixels or
    // Coefficients, because finishing the decompression uses up the stream.
    std::vector<uint8_t> Pixels(J_COLOR_SPACE space)
    {
        // These settings belong between reading the header, which sets defaults, and starting,
        // which fixes the output format.
        cinfo_.out_color_space = space;
        cinfo_.dct_method = JDCT_ISLOW;
        jpeg_start_decompress(&cinfo_);
        const size_t row = size_t(cinfo_.output_width) * cinfo_.output_components;
        std::vector<uint8_t> out(row * cinfo_.output_height);
        while (cinfo_.output_scanline < cinfo_.output_height) {
            // output_scanline advances with each line read, so it drives both the loop and the
            // write position.
            JSAMPROW p = out.data() + cinfo_.output_scanline * row;
            jpeg_read_scanlines(&cinfo_, &p, 1);
        }
        jpeg_finish_decompress(&cinfo_);
        return out;
    }

    // Quantised coefficients of component c, block (by, bx), natural order.
    std::vector<std::vector<JCOEF>> Coefficients(int component, int &blocksAcross, int &blocksDown)
    {
        // Entropy decoding only: no dequantisation or inverse DCT, so the values are the exact
        // integers the encoder stored.
        jvirt_barray_ptr *arrays = jpeg_read_coefficients(&cinfo_);
        jpeg_component_info &comp = cinfo_.comp_info[component];
        // Counts follow the component's sampling. A 96x64 frame has 12x8 luminance blocks but 6x4
        // in each chroma component.
        blocksAcross = int(comp.width_in_blocks);
        blocksDown = int(comp.height_in_blocks);
        std::vector<std::vector<JCOEF>> blocks;
        for (int by = 0; by < blocksDown; ++by) {
            JBLOCKARRAY row = (*cinfo_.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo_),
                                                                  arrays[component], JDIMENSION(by), 1, FALSE);
            for (int bx = 0; bx < blocksAcross; ++bx)
                blocks.emplace_back(row[0][bx], row[0][bx] + 64);
        }
        jpeg_finish_decompress(&cinfo_);
        return blocks;
    }

    int warnings() const { return warnings_; }

private:
    jpeg_decompress_struct cinfo_;
    jpeg_error_mgr err_;
    int warnings_ = 0;
};

// All widths are multiples of 16. Heights 120 and 600 leave half an MCU at the bottom (120 / 16 =
// 7.5); the others divide evenly.
const int kSizes[10][2] = {{96, 64},   {128, 96},  {160, 120}, {176, 144}, {320, 240},
                           {352, 288}, {640, 480}, {800, 600}, {1024, 768}, {1280, 960}};

// Smooth content: gradients and slow waves in all three colours.
std::vector<uint8_t> SmoothPicture(int w, int h, int seed)
{
    std::vector<uint8_t> p(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            uint8_t *px = &p[(size_t(y) * w + x) * 3];
            // The ranges stay inside 0 to 255, here 20 to 230, so the cast never wraps and creates
            // a sharp edge. The seed shifts the waves of the first two channels only.
            px[0] = uint8_t(40 + 170 * u * v + 20 * std::sin(6 * v + seed));
            px[1] = uint8_t(128 + 90 * std::sin(3 * u + 2 * v + seed));
            px[2] = uint8_t(30 + 180 * (1 - u) * (0.5 + 0.5 * std::cos(4 * v)));
        }
    return p;
}

// Encodes pictures through the exported functions and returns the video
// payloads.
std::vector<std::vector<uint8_t>> VideoPayloads(int w, int h, const std::vector<uint8_t> &pictures, int count)
{
    AmvEncParam param{};
    param.inputSampleRate = 8000;
    param.inputChannels = 1;
    param.outputSampleRate = 8000;
    param.width = w;
    param.height = h;
    // With count pictures per second and 8000 samples at 8000 Hz, the single encoder call below
    // carries exactly one second of both picture and sound.
    param.framesPerSecond = count;
    AmvEncState state{};
    AmvEncoderInit(&param, &state);
    const std::vector<int16_t> sound(8000, 0);
    AmvEncInput input{0, sound.data(), count, pictures.data()};
    std::vector<uint8_t> out(AmvMaxEncoderOutput(w, h, count, 8000));
    const int32_t n = AmvEncoder(&input, out.data(), &state);
    AmvEncoderClose(&state);
    std::vector<std::vector<uint8_t>> payloads;
    for (size_t at = 0; at + 8 <= size_t(n);) {
        // Each chunk is a four-byte tag, a little-endian size and that many bytes. Size bytes 2C
        // 01 00 00 mean 300, so the next chunk starts 308 bytes on. Chunks with other tags are
        // stepped over.
        const uint32_t size = uint32_t(out[at + 4]) | uint32_t(out[at + 5]) << 8 |
                              uint32_t(out[at + 6]) << 16 | uint32_t(out[at + 7]) << 24;
        if (std::memcmp(&out[at], "00dc", 4) == 0)
            payloads.emplace_back(out.begin() + long(at + 8), out.begin() + long(at + 8 + size));
        at += 8 + size;
    }
    return payloads;
}

// Peak signal-to-noise ratio in dB; b must be at least as long as a. A mean squared error of about
// 6.5 gives 40 dB. Identical inputs divide by zero and yield infinity, which still passes a
// greater-than check.
double Psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += double(a[i] - b[i]) * (a[i] - b[i]);
    return 10 * std::log10(255.0 * 255.0 / (sum / a.size()));
}

TEST(JpegDecode, SmoothPicturesAtEverySizeAbove40Db)
{
    for (const auto &size : kSizes) {
        const int w = size[0], h = size[1];
        std::vector<uint8_t> pictures = SmoothPicture(w, h, 1);
        const std::vector<uint8_t> second = SmoothPicture(w, h, 2);
        pictures.insert(pictures.end(), second.begin(), second.end());
        const auto payloads = VideoPayloads(w, h, pictures, 2);
        // Fatal, because the loop below indexes both payloads.
        ASSERT_EQ(payloads.size(), 2u);
        for (int n = 0; n < 2; ++n) {
            Decoder decoder(WrapPayload(payloads[n].data(), payloads[n].size(), w, h));
            const std::vector<uint8_t> decoded = decoder.Pixels(JCS_EXT_BGR);
            EXPECT_EQ(decoder.warnings(), 0) << w << "x" << h;
            const std::vector<uint8_t> source(pictures.begin() + long(n * w * h * 3),
                                              pictures.begin() + long((n + 1) * w * h * 3));
            const double psnr = Psnr(decoded, source);
            EXPECT_GT(psnr, 40.0) << w << "x" << h << " picture " << n;
            std::printf("%dx%d picture %d: PSNR %.2f dB, %zu bytes\n", w, h, n, psnr, payloads[n].size());
        }
    }
}

TEST(JpegDecode, NoisePicturesDecodeWithoutErrors)
{
    // Dense content with many packed 0xFF bytes: the stream must parse to
    // the last block, with no corrupt-data warnings.
    for (const auto &size : kSizes) {
        const int w = size[0], h = size[1];
        std::vector<uint8_t> picture(size_t(w) * h * 3);
        // A fixed seed for each size keeps runs repeatable. The top byte is taken because the low
        // bits of such a generator repeat after short periods.
        uint32_t seed = uint32_t(w * h);
        for (uint8_t &p : picture)
            p = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
        const auto payloads = VideoPayloads(w, h, picture, 1);
        Decoder decoder(WrapPayload(payloads[0].data(), payloads[0].size(), w, h));
        const std::vector<uint8_t> decoded = decoder.Pixels(JCS_EXT_BGR);
        EXPECT_EQ(decoder.warnings(), 0) << w << "x" << h;
        // The bar is low because quantisation and halved chroma resolution discard much of the
        // noise; the warning count is the stricter check.
        EXPECT_GT(Psnr(decoded, picture), 10.0) << w << "x" << h;
    }
}

TEST(JpegDecode, BlackAndWhiteCoefficients)
{
    struct Case {
        uint8_t level;
        int lumaDc;
    };
    // A flat block's DC is 8 times its level-shifted sample, and the first luminance step is 8, so
    // the two cancel: black gives 0 - 128 = -128 and white 255 - 128 = 127. Grey input has neutral
    // chroma, hence 0 there.
    for (const Case c : {Case{0, -128}, Case{255, 127}}) {
        const std::vector<uint8_t> picture(96 * 64 * 3, c.level);
        const auto payloads = VideoPayloads(96, 64, picture, 1);
        for (int component = 0; component < 3; ++component) {
            // A new decoder for each component, since reading the coefficients consumes the
            // stream.
            Decoder decoder(WrapPayload(payloads[0].data(), payloads[0].size(), 96, 64));
            int across = 0, down = 0;
            const auto blocks = decoder.Coefficients(component, across, down);
            ASSERT_EQ(blocks.size(), size_t(across * down));
            for (const auto &block : blocks) {
                EXPECT_EQ(block[0], component == 0 ? c.lumaDc : 0);
                for (int i = 1; i < 64; ++i)
                    ASSERT_EQ(block[i], 0);
            }
        }
    }
}

TEST(JpegDecode, HalfTileRowHasFlatLowerLuminanceBlocks)
{
    // Read with a frame 8 lines taller than the picture, the lower luminance
    // blocks of the last tile row become visible: no AC, and the DC of the
    // tile's upper-right block.
    for (const auto &size : {std::pair<int, int>{160, 120}, std::pair<int, int>{800, 600}}) {
        const int w = size.first, h = size.second;
        const std::vector<uint8_t> picture = SmoothPicture(w, h, 3);
        const auto payloads = VideoPayloads(w, h, picture, 1);
        // The taller frame still has the same number of MCU rows: 120 lines need 8 rounded up, and
        // 128 need exactly 8. The same entropy-coded data therefore fits, and only the reported
        // block rows grow from 15 to 16.
        Decoder decoder(WrapPayload(payloads[0].data(), payloads[0].size(), w, h + 8));
        int across = 0, down = 0;
        const auto blocks = decoder.Coefficients(0, across, down);
        ASSERT_EQ(down, (h + 8) / 8);
        for (int tile = 0; tile < across / 2; ++tile) {
            // Blocks are stored row by row, two to a tile. At 160x120, across is 20 and down 16,
            // so tile 0 compares block 14 * 20 + 1 = 281 with blocks 300 and 301. Within an MCU
            // the upper-right block is coded just before the lower two, so equal DCs mean DC
            // differences of zero.
            const auto &upperRight = blocks[size_t((down - 2) * across + 2 * tile + 1)];
            for (int half = 0; half < 2; ++half) {
                const auto &lower = blocks[size_t((down - 1) * across + 2 * tile + half)];
                EXPECT_EQ(lower[0], upperRight[0]) << w << "x" << h << " tile " << tile;
                for (int i = 1; i < 64; ++i)
                    ASSERT_EQ(lower[i], 0) << w << "x" << h << " tile " << tile;
            }
        }
        // Without this, a picture whose blocks were all flat would pass the checks above and prove
        // nothing.
        int upperAc = 0;   // the upper blocks carry detail
        for (int bx = 0; bx < across; ++bx)
            for (int i = 1; i < 64; ++i)
                upperAc += blocks[size_t((down - 2) * across + bx)][i] != 0;
        EXPECT_GT(upperAc, 0) << w << "x" << h;
    }
}

}  // namespace
