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
