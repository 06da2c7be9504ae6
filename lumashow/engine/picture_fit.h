// Where the video window draws a picture of the movie: zoom 1.0 shows the
// whole picture as large as the picture area allows, its aspect kept, and
// centred; Amplify and Reduce scale from there in steps, Equal returns to
// it. Pure arithmetic in pixels, tested without Windows.
#pragma once

#include <cstddef>
#include <cstdint>

struct PictureRect {
    int left = 0, top = 0, width = 0, height = 0;
};

// Zoom steps and limits. Amplified pictures are cut by the area's edges.
constexpr float kZoomInFactor = 1.25f;
constexpr float kZoomOutFactor = 0.75f;
constexpr float kMinZoom = 0.2f;
constexpr float kMaxZoom = 4.0f;

// The rectangle, relative to the area's top-left corner, of a picture of
// pictureWidth x pictureHeight pixels at `zoom` in an area of areaWidth x
// areaHeight pixels. Offsets are halved toward zero and turn negative when an
// amplified picture is larger than the area. Empty for an empty picture or
// area.
PictureRect FitPicture(int areaWidth, int areaHeight, int pictureWidth, int pictureHeight, float zoom);

// One Amplify step: zoom times kZoomInFactor, unchanged when that passes kMaxZoom.
float ZoomedIn(float zoom);
// One Reduce step: zoom times kZoomOutFactor, unchanged when that passes kMinZoom.
float ZoomedOut(float zoom);

// Shrinks a picture of 24-bit pixels to width x height (each no larger than
// the source's) by taking for every target pixel the source pixel under its
// centre, as a stretch that drops rows and columns shows it, so only the
// pixels shown are read. Rows lie sourceStride and targetStride bytes apart,
// in the same order (top-down or bottom-up) in both. Nothing for an empty or
// larger size.
void ShrinkPicture24(const uint8_t* source, int sourceWidth, int sourceHeight, size_t sourceStride, uint8_t* target,
                     int width, int height, size_t targetStride);
