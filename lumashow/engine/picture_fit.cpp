#include "engine/picture_fit.h"

#include <algorithm>

PictureRect FitPicture(int areaWidth, int areaHeight, int pictureWidth, int pictureHeight, float zoom)
{
    PictureRect rect;
    if (areaWidth <= 0 || areaHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0 || !(zoom > 0.0f))
        return rect;
    // The side that runs out of room first sets the scale; in double, so
    // that a picture the size of the area comes out exactly that size.
    const double fit = std::min(static_cast<double>(areaWidth) / pictureWidth,
                                static_cast<double>(areaHeight) / pictureHeight);
    const double scale = fit * zoom;
    rect.width = std::max(1, static_cast<int>(pictureWidth * scale + 0.5));
    rect.height = std::max(1, static_cast<int>(pictureHeight * scale + 0.5));
    rect.left = (areaWidth - rect.width) / 2;
    rect.top = (areaHeight - rect.height) / 2;
    return rect;
}

float ZoomedIn(float zoom)
{
    const float next = zoom * kZoomInFactor;
    return next <= kMaxZoom ? next : zoom;
}

float ZoomedOut(float zoom)
{
    const float next = zoom * kZoomOutFactor;
    return next >= kMinZoom ? next : zoom;
}

// A tight inner loop: one look-up of the source column per target pixel.
void ShrinkPicture24(const uint8_t* source, int sourceWidth, int sourceHeight, size_t sourceStride, uint8_t* target,
                     int width, int height, size_t targetStride)
{
    if (width <= 0 || height <= 0 || width > sourceWidth || height > sourceHeight)
        return;
    for (int y = 0; y < height; ++y) {
        const int sourceY = static_cast<int>((2 * static_cast<int64_t>(y) + 1) * sourceHeight / (2 * height));
        const uint8_t* from = source + static_cast<size_t>(sourceY) * sourceStride;
        uint8_t* to = target + static_cast<size_t>(y) * targetStride;
        for (int x = 0; x < width; ++x) {
            const int sourceX = static_cast<int>((2 * static_cast<int64_t>(x) + 1) * sourceWidth / (2 * width));
            const uint8_t* pixel = from + 3 * static_cast<size_t>(sourceX);
            to[0] = pixel[0];
            to[1] = pixel[1];
            to[2] = pixel[2];
            to += 3;
        }
    }
}
