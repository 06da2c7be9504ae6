// Checks the reference encoder's pictures with an independent standard
// decoder (libjpeg): the payload gets quantisation tables, a frame header and
// a scan header in front, but NO Huffman tables, so libjpeg decodes it with
// its own built-in copy of the JPEG Annex K tables. A wrong code typed into
// the reference's tables, a wrong zig-zag or a wrong tile layout would make the
// decode fail or the picture fall apart.
#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "reference_encoder.h"

namespace amvref {
// Readable test names in failure messages.
void PrintTo(const PictureGeometry &g, std::ostream *os)
{
    *os << g.width << "x" << g.height;
}
}  // namespace amvref

namespace {

using namespace amvref;

void Put16(std::vector<uint8_t> &out, int value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

// Headers of a baseline 4:2:0 JPEG (Y 2x2 with table 0, Cb and Cr 1x1 with
// table 1) followed by the payload's entropy-coded data and end marker.
std::vector<uint8_t> WrapPayload(const std::vector<uint8_t> &payload, int width, int height)
{
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xDB};
    Put16(jpeg, 2 + 2 * 65);
    jpeg.push_back(0x00);
    for (int k = 0; k < 64; ++k)
        jpeg.push_back(uint8_t(LuminanceQuantTable()[size_t(ZigZag(k))]));
    jpeg.push_back(0x01);
    for (int k = 0; k < 64; ++k)
        jpeg.push_back(uint8_t(ChrominanceQuantTable()[size_t(ZigZag(k))]));
    jpeg.insert(jpeg.end(), {0xFF, 0xC0});
    Put16(jpeg, 17);
    jpeg.push_back(8);
    Put16(jpeg, height);
    Put16(jpeg, width);
    jpeg.insert(jpeg.end(), {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    jpeg.insert(jpeg.end(), {0xFF, 0xDA});
    Put16(jpeg, 12);
    jpeg.insert(jpeg.end(), {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
    jpeg.insert(jpeg.end(), payload.begin() + 2, payload.end());
    return jpeg;
}

struct ErrorTrap {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int warnings = 0;
};

void OnError(j_common_ptr info)
{
    ErrorTrap *trap = reinterpret_cast<ErrorTrap *>(info->err);
    info->err->format_message(info, trap->message);
    std::longjmp(trap->jump, 1);
}

void OnMessage(j_common_ptr info, int level)
{
    if (level < 0)  // warnings (corrupt data and the like)
        ++reinterpret_cast<ErrorTrap *>(info->err)->warnings;
}

// Decodes to BGR; empty with `error` set when libjpeg rejects the data.
std::vector<uint8_t> Decode(const std::vector<uint8_t> &jpeg, int *width, int *height, std::string *error,
                            int *warnings)
{
    jpeg_decompress_struct info;
    ErrorTrap trap;
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = OnError;
    trap.manager.emit_message = OnMessage;
    std::vector<uint8_t> pixels;
    if (setjmp(trap.jump)) {
        *error = trap.message;
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    *width = int(info.output_width);
    *height = int(info.output_height);
    pixels.resize(size_t(*width) * size_t(*height) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &pixels[size_t(info.output_scanline) * size_t(*width) * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    *warnings = trap.warnings;
    jpeg_destroy_decompress(&info);
    return pixels;
}

double Psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    double squares = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        squares += d * d;
    }
    const double mse = squares / double(a.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class ReferenceThroughLibjpeg : public ::testing::TestWithParam<PictureGeometry> {
};

TEST_P(ReferenceThroughLibjpeg, DecodesWithTheStandardTablesCloseToTheSource)
{
    const PictureGeometry g = GetParam();
    std::vector<uint8_t> picture(size_t(g.width) * size_t(g.height) * 3);
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
            uint8_t *px = &picture[(size_t(y) * size_t(g.width) + size_t(x)) * 3];
            px[0] = uint8_t(128 + 100 * std::sin(x * 0.05));
            px[1] = uint8_t(128 + 100 * std::cos(y * 0.07));
            px[2] = uint8_t(128 + 90 * std::sin((x + 2 * y) * 0.02));
        }
    }
    const std::vector<uint8_t> jpeg = WrapPayload(EncodePicture(picture.data(), g), g.width, g.height);
    int width = 0, height = 0, warnings = 0;
    std::string error;
    const std::vector<uint8_t> decoded = Decode(jpeg, &width, &height, &error, &warnings);
    ASSERT_EQ(error, "");
    EXPECT_EQ(warnings, 0) << "libjpeg found damaged data";
    ASSERT_EQ(width, g.width);
    ASSERT_EQ(height, g.height);
    EXPECT_GT(Psnr(picture, decoded), 30.0);

    // Mid-grey decodes to exactly mid-grey.
    std::vector<uint8_t> grey(picture.size(), 128);
    const std::vector<uint8_t> greyDecoded =
        Decode(WrapPayload(EncodePicture(grey.data(), g), g.width, g.height), &width, &height, &error, &warnings);
    ASSERT_EQ(error, "");
    EXPECT_EQ(greyDecoded, grey);
}

std::string GeometryName(const ::testing::TestParamInfo<PictureGeometry> &info)
{
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

INSTANTIATE_TEST_SUITE_P(AllSizes, ReferenceThroughLibjpeg, ::testing::ValuesIn(SupportedGeometries()),
                         GeometryName);

}  // namespace
