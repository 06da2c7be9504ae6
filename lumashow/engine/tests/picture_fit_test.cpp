#include "engine/picture_fit.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_LT(zoom * kZoomOutFactor, kMinZoom);
    for (int i = 0; i < 40; ++i)
        zoom = ZoomedIn(zoom);
    EXPECT_LE(zoom, kMaxZoom);
    EXPECT_GT(zoom * kZoomInFactor, kMaxZoom);
    EXPECT_FLOAT_EQ(ZoomedIn(1.0f), 1.25f);
}
