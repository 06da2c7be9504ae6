// libFuzzer target for the skin's portable parts: everything a downloaded
// skin's files reach before the platform does. The first input byte picks:
//   0  a theme colour value
//   1  a layout point
//   2  the bitmap file-name rule (theme path and value split at the first 0)
//   3  a whole picture file for the BMP reader
//   4+ frame geometry: strip bitmaps of any size a bitmap can have, fixed
//      ends and caption-button places as raw theme integers, windows of any
//      size the platform allows
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "skin/bmp_decode.h"
#include "skin/frame_geometry.h"
#include "skin/skin_parse.h"

namespace {

// Reads the input as a stream of integers; zeros once it is used up.
class IntReader {
public:
    IntReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    int Raw()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(m_pos < m_size ? m_data[m_pos++] : 0) << (8 * i);
        return static_cast<int>(v);
    }
    // 0 .. limit
    int Upto(int limit) { return static_cast<int>(static_cast<uint32_t>(Raw()) % (static_cast<uint32_t>(limit) + 1)); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

void FuzzGeometry(const uint8_t* data, size_t size)
{
    IntReader in(data, size);
    StripSkin strip;
    strip.width = in.Upto(kMaxWindowCoordinate);
    strip.height = in.Upto(kMaxWindowCoordinate);
    const bool loaderClamped = in.Upto(1) == 1;
    const int firstEnd = in.Raw();
    const int secondEnd = in.Raw();
    if (loaderClamped) {
        // As the theme loader hands them on.
        strip.firstEnd = StripFirstEnd(strip.width, firstEnd);
        strip.secondEndStart = StripSecondEndStart(strip.width, strip.firstEnd,
                                                   ClampThemeInt(secondEnd, 0, strip.width));
    } else {
        // Raw, as any caller might: the geometry must hold on its own.
        strip.firstEnd = firstEnd;
        strip.secondEndStart = StripSecondEndStart(strip.width, firstEnd, secondEnd);
    }
    const int x0 = in.Raw() % (kMaxWindowCoordinate + 1);
    const int y0 = in.Raw() % (kMaxWindowCoordinate + 1);
    const int span = in.Upto(kMaxWindowCoordinate);
    const FrameHalf half = in.Upto(1) ? FrameHalf::Inactive : FrameHalf::Active;
    for (const StripBlit& blit : HorizontalStripBlits(strip, half, x0, y0, span, in.Upto(1) == 1))
        (void)blit;
    for (const StripBlit& blit : VerticalStripBlits(strip, half, x0, y0, span))
        (void)blit;

    const ButtonPlacement place = CaptionButtonPlacement(in.Upto(kMaxWindowCoordinate), in.Upto(kMaxWindowCoordinate),
                                                         in.Raw(), in.Raw(), in.Raw());
    FrameLayout layout;
    layout.width = in.Upto(kMaxWindowCoordinate);
    layout.height = in.Upto(kMaxWindowCoordinate);
    layout.captionHeight = in.Upto(kMaxWindowCoordinate / 2);
    layout.leftBorder = in.Upto(kMaxWindowCoordinate / 2);
    layout.rightBorder = in.Upto(kMaxWindowCoordinate / 2);
    layout.bottomBorder = in.Upto(kMaxWindowCoordinate / 2);
    const FrameArea skinRect{place.left, place.top, place.right, place.bottom};
    layout.close = CaptionButtonRect(skinRect, layout.width);
    layout.minimize = CaptionButtonRect(skinRect, layout.width);
    layout.maximizeSlot = CaptionButtonRect(skinRect, layout.width);
    layout.resizable = in.Upto(1) == 1;
    layout.minimizeBox = in.Upto(1) == 1;
    layout.maximizeBox = in.Upto(1) == 1;
    FrameHitTest(layout, in.Raw() % (kMaxWindowCoordinate + 1), in.Raw() % (kMaxWindowCoordinate + 1));
    CaptionTextRect(layout.width, layout.captionHeight, in.Raw(), in.Raw(), strip);
    // Tiles of a client area a window can have, of pictures no smaller than
    // 8 x 8 (a smaller one tiles a large window slowly, not wrongly).
    BackgroundTiles(in.Upto(2048), in.Upto(2048), 8 + in.Upto(4096), 8 + in.Upto(4096));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t kind = data[0];
    ++data;
    --size;
    const std::string text(reinterpret_cast<const char*>(data), size);
    switch (kind) {
    case 0:
        ParseThemeColourText(text.c_str(), 0x123456);
        break;
    case 1: {
        int x = 0;
        int y = 0;
        ParseLayoutPoint(text.c_str(), &x, &y);
        break;
    }
    case 2: {
        const std::size_t split = text.find('\0');
        ThemeBitmapPath(text.substr(0, split), split == std::string::npos ? std::string() : text.substr(split + 1));
        break;
    }
    case 3: {
        BmpImage image;
        DecodeBmp(data, size, image);
        break;
    }
    default:
        FuzzGeometry(data, size);
        break;
    }
    return 0;
}
