/*
 * Checks how a picture is placed in a drawing area, how the zoom steps stop and how a 24-bit
 * picture is shrunk. Placements go through ExpectRect as whole-pixel rectangles, with offsets that
 * turn negative once the picture outgrows the area. The shrinking test paints each source pixel
 * with its own column and row, so a target pixel tells where it was taken from. Filler bytes in
 * the row padding show stray reads and writes.
 */
#include "engine/picture_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A failure is reported at these lines whichever case called, so what has to name the case.
void ExpectRect(const PictureRect& rect, int left, int top, int width, int height, const char* what)
{
    EXPECT_EQ(rect.left, left) << what;
    EXPECT_EQ(rect.top, top) << what;
    EXPECT_EQ(rect.width, width) << what;
    EXPECT_EQ(rect.height, height) << what;
}

}  // namespace

// An area of 430 x 300 pixels, wider than 4:3.
TEST(PictureFitTest, WholePictureFitsTheAreaWithItsAspectKept)
{
    // The expected values are for zoom 1. For 96x64 the width limits: 64 * 430 / 96 = 286.67 gives
    // height 287, and the 13 rows left over put top at 6.
    struct Case {
        const char* what;
        int pictureWidth, pictureHeight;
        int left, top, width, height;
    } cases[] = {
        {"1280x960 shrinks to the area's height", 1280, 960, 15, 0, 400, 300},
        {"320x240 grows to it", 320, 240, 15, 0, 400, 300},
        {"96x64 (3:2)", 96, 64, 0, 6, 430, 287},
        {"a wide picture fills the width", 800, 200, 0, 96, 430, 108},
        {"the area's own size stays as it is", 430, 300, 0, 0, 430, 300},
    };
    for (const Case& c : cases)
        ExpectRect(FitPicture(430, 300, c.pictureWidth, c.pictureHeight, 1.0f), c.left, c.top, c.width, c.height,
                   c.what);
}

TEST(PictureFitTest, ZoomScalesFromTheFitAndStaysCentred)
{
    // Reduced below the fit, and amplified past the area (offsets go negative).
    ExpectRect(FitPicture(430, 300, 1280, 960, 0.75f), 65, 37, 300, 225, "reduced");
    // Halves in the offsets go toward zero: (300 - 375) / 2 = -37.5 is expected as -37, not -38.
    ExpectRect(FitPicture(430, 300, 1280, 960, 1.25f), -35, -37, 500, 375, "amplified");
    // Nothing to draw.
    for (const PictureRect& empty : {FitPicture(0, 300, 320, 240, 1.0f), FitPicture(430, 300, 0, 240, 1.0f),
                                     FitPicture(430, -1, 320, 240, 1.0f), FitPicture(430, 300, 320, 240, 0.0f)})
        ExpectRect(empty, 0, 0, 0, 0, "empty");
}

TEST(PictureFitTest, ZoomStepsStopAtTheirLimits)
{
    float zoom = 1.0f;
    zoom = ZoomedOut(zoom);
    EXPECT_FLOAT_EQ(zoom, 0.75f);  // below 1.0: smaller than the area
    for (int i = 0; i < 20; ++i)
        zoom = ZoomedOut(zoom);
    EXPECT_GE(zoom, kMinZoom);
    // Together with the check before it: the zoom is still within the limit, but one more step
    // would pass it.
    EXPECT_LT(zoom * kZoomOutFactor, kMinZoom);
    for (int i = 0; i < 40; ++i)
        zoom = ZoomedIn(zoom);
    EXPECT_LE(zoom, kMaxZoom);
    EXPECT_GT(zoom * kZoomInFactor, kMaxZoom);
    EXPECT_FLOAT_EQ(ZoomedIn(1.0f), 1.25f);
}

// Each target pixel is the source pixel under its centre; row padding of
// either side is never read from or written as a pixel.
TEST(PictureFitTest, ShrinkTakesThePixelUnderEachCentre)
{
    // 8 x 6 source, each pixel (column, row, 7), rows padded to 28 bytes.
    const int sourceWidth = 8, sourceHeight = 6;
    // 24 bytes of pixels and 4 of padding. The 0xEE filler cannot pass for a column, a row or the
    // 7.
    const size_t sourceStride = 28;
    std::vector<uint8_t> source(sourceStride * sourceHeight, 0xEE);
    for (int y = 0; y < sourceHeight; ++y)
        for (int x = 0; x < sourceWidth; ++x) {
            uint8_t* pixel = &source[y * sourceStride + 3 * x];
            pixel[0] = static_cast<uint8_t>(x);
            pixel[1] = static_cast<uint8_t>(y);
            pixel[2] = 7;
        }
    struct Case {
        const char* what;
        int width, height;
        // Column x comes from (2x + 1) * 8 / (2 * width), rounded down: for width 3 that is 1.33,
        // 4 and 6.67, so 1, 4 and 6.
        std::vector<int> columns, rows;  // of the source, for each target column and row
    } cases[] = {
        {"half in both", 4, 3, {1, 3, 5, 7}, {1, 3, 5}},
        {"the same size is a copy", 8, 6, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5}},
        {"one pixel: the middle", 1, 1, {4}, {3}},
        {"uneven: 8 to 3, 6 to 4", 3, 4, {1, 4, 6}, {0, 2, 3, 5}},
    };
    for (const Case& c : cases) {
        // Rounded up to four bytes, plus four more, so that even a row of 12 bytes has padding to
        // check (stride 16).
        const size_t stride = (3 * c.width + 3) / 4 * 4 + 4;
        std::vector<uint8_t> target(stride * c.height, 0xAB);
        ShrinkPicture24(source.data(), sourceWidth, sourceHeight, sourceStride, target.data(), c.width, c.height,
                        stride);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const uint8_t* pixel = &target[y * stride + 3 * x];
                EXPECT_EQ(pixel[0], c.columns[x]) << c.what << " at " << x << "," << y;
                EXPECT_EQ(pixel[1], c.rows[y]) << c.what << " at " << x << "," << y;
                EXPECT_EQ(pixel[2], 7) << c.what;
            }
            for (size_t pad = 3 * c.width; pad < stride; ++pad)
                EXPECT_EQ(target[y * stride + pad], 0xAB) << c.what << ": padding written in row " << y;
        }
    }
    // Larger than the source or empty: nothing written.
    std::vector<uint8_t> untouched(64 * 10, 0xAB);
    // Nine pixels take 27 of the 64 bytes and six rows of the ten, so a wrong write would land
    // inside the buffer and change the count.
    ShrinkPicture24(source.data(), sourceWidth, sourceHeight, sourceStride, untouched.data(), 9, 6, 64);
    ShrinkPicture24(source.data(), sourceWidth, sourceHeight, sourceStride, untouched.data(), 0, 3, 64);
    EXPECT_EQ(std::count(untouched.begin(), untouched.end(), 0xAB), 640);
}
