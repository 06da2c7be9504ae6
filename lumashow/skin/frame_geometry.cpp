/*
 * Turns theme numbers and window sizes into blit lists, rectangles and hit-test codes; nothing
 * here keeps state, so a result depends on the arguments alone. The two strip functions take the
 * same path: StripEnds brings the fixed ends into range, TileCount bounds the loop, and AddBlit
 * drops empty sources and clamps the destination. FrameHitTest gets the minimize, maximize and
 * icon rectangles from the functions above it and returns at the first match, so the order of its
 * tests is part of the answer.
 */
#include "skin/frame_geometry.h"
#include "skin/clamp_int.h"

#include <climits>

bool operator==(const FrameArea& a, const FrameArea& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace {

// Tiles needed so that k + 1 of them cover what the ends leave; integer
// division truncates toward zero as C++ does, then negatives become 0.
long long TileCount(long long span, long long bitmapLength, long long tileLength)
{
    // The callers run i from 0 to k inclusive, which leaves some surplus. With span 200, bitmap 50
    // and tile 10, k is 16 and up to 17 tiles are laid where 16 fill the gap; the second end then
    // goes over the extra one.
    const long long k = (span - bitmapLength) / tileLength + 1;
    return k < 0 ? 0 : k;
}

// The fixed ends as the strip can hold them: the first end within the
// bitmap, the second end after it (one past the bitmap at most, as the
// theme loader's rule makes it). A theme loaded through the loader is never
// changed by this; raw numbers are kept from producing blocks of billions
// of pixels.
void StripEnds(int extent, int firstEnd, int secondEndStart, long long* a, long long* b)
{
    *a = firstEnd < 0 ? 0 : firstEnd > extent ? extent : firstEnd;
    // b ends up at least a + 1, so the tile is one pixel or longer and TileCount cannot divide by
    // zero. With extent 40, a raw firstEnd of 50 gives a = 40 and a secondEndStart of 60 gives b =
    // 41.
    const long long lastStart = *a + 1 > extent ? *a + 1 : extent;
    *b = secondEndStart <= *a ? *a + 1 : secondEndStart > lastStart ? lastStart : secondEndStart;
}

// Appends the blit unless it has become empty (a tile cut away entirely or an
// end of no pixels).
void AddBlit(std::vector<StripBlit>& blits, long long x, long long y, const FrameArea& source)
{
    if (!source.IsEmpty())
        blits.push_back(StripBlit{ClampToInt(x), ClampToInt(y), source});
}

}  // namespace

std::vector<StripBlit> HorizontalStripBlits(const StripSkin& strip, FrameHalf half, int x0, int y0, int span,
                                            bool bottomStrip)
{
    std::vector<StripBlit> blits;
    const long long w = strip.width;
    // The raw ends are compared before StripEnds, which would turn even a reversed pair into a
    // one-pixel tile.
    if (w <= 0 || strip.secondEndStart <= strip.firstEnd)
        return blits;
    long long a = 0;
    long long b = 0;
    StripEnds(strip.width, strip.firstEnd, strip.secondEndStart, &a, &b);
    // Integer halving gives an odd row to the inactive half: height 41 splits into rows 0 to 19
    // and 20 to 40.
    const int top = half == FrameHalf::Active ? 0 : strip.height / 2;
    const int bottom = half == FrameHalf::Active ? strip.height / 2 : strip.height;
    const long long tile = b - a;
    const long long end = static_cast<long long>(x0) + span;

    AddBlit(blits, x0, y0, FrameArea{0, top, static_cast<int>(a), bottom});
    const long long k = TileCount(span, w, tile);
    long long x = x0 + a;
    // The x < end test stops the surplus when the span is short: with x0 = 0, span 25, a = 20 and
    // tile 10, one tile is laid, cut to 5 pixels.
    for (long long i = 0; i <= k && x < end; ++i, x += tile) {
        const long long width = x + tile > end ? end - x : tile;
        AddBlit(blits, x, y0, FrameArea{static_cast<int>(a), top, static_cast<int>(a + width), bottom});
    }
    // The bitmap's last column is never drawn; the top strip's end sits one
    // pixel further right so that it still reaches the span's last pixel.
    const long long endX = bottomStrip ? end - (w - b) : end + 1 - (w - b);
    // Must stay last in the list, because it covers the surplus tile. For a top strip with x0 = 0,
    // span 200, width 50 and b = 30 it fills columns 181 to 199, and the tile beneath shows in
    // column 180.
    AddBlit(blits, endX, y0, FrameArea{static_cast<int>(b), top, strip.width - 1, bottom});
    return blits;
}

std::vector<StripBlit> VerticalStripBlits(const StripSkin& strip, FrameHalf half, int x0, int y0, int span)
{
    std::vector<StripBlit> blits;
    const long long h = strip.height;
    if (h <= 0 || strip.secondEndStart <= strip.firstEnd)
        return blits;
    long long a = 0;
    long long b = 0;
    StripEnds(strip.height, strip.firstEnd, strip.secondEndStart, &a, &b);
    const int left = half == FrameHalf::Active ? 0 : strip.width / 2;
    const int right = half == FrameHalf::Active ? strip.width / 2 : strip.width;
    const long long tile = b - a;
    const long long end = static_cast<long long>(y0) + span;

    AddBlit(blits, x0, y0, FrameArea{left, 0, right, static_cast<int>(a)});
    const long long k = TileCount(span, h, tile);
    long long y = y0 + a;
    for (long long i = 0; i <= k && y < end; ++i, y += tile) {
        const long long height = y + tile > end ? end - y : tile;
        AddBlit(blits, x0, y, FrameArea{left, static_cast<int>(a), right, static_cast<int>(a + height)});
    }
    // Unlike the horizontal strips, the lower end keeps the bitmap's last row and is not shifted:
    // height 50, b = 30 and end 200 put it on rows 180 to 199.
    AddBlit(blits, x0, end - (h - b), FrameArea{left, static_cast<int>(b), right, strip.height});
    return blits;
}

bool IsSizingHitCode(int code)
{
    // Relies on the eight sizing codes being consecutive, 10 to 17.
    return code >= kHitLeft && code <= kHitBottomRight;
}

FrameArea CaptionButtonRect(const FrameArea& skinRect, int windowWidth)
{
    if (skinRect.IsEmpty())
        return FrameArea{};
    // A skin rectangle from 40 to 60 in a window 800 wide lands at 740 to 760: the right edge is
    // mirrored and the width kept.
    const long long left = static_cast<long long>(windowWidth) - skinRect.right;
    return FrameArea{ClampToInt(left), skinRect.top,
                     ClampToInt(left + (static_cast<long long>(skinRect.right) - skinRect.left)), skinRect.bottom};
}

int CaptionButtonFace(int buttonCode, int hoverCode, int pressedCode)
{
    if (pressedCode == buttonCode)
        return 1;
    if (hoverCode == buttonCode)
        return 2;
    return 0;
}

FrameArea IconRect(const FrameLayout& layout)
{
    return FrameArea{layout.leftBorder, 5, layout.leftBorder + layout.iconWidth, 5 + layout.iconHeight};
}

FrameArea MinimizeButtonPlace(const FrameLayout& layout)
{
    if (!layout.minimizeBox || layout.minimize.IsEmpty())
        return FrameArea{};
    // Without a maximize box MaximizeButtonPlace is empty, so the two buttons never claim the slot
    // together.
    return layout.maximizeBox ? layout.minimize : layout.maximizeSlot;
}

FrameArea MaximizeButtonPlace(const FrameLayout& layout)
{
    return layout.maximizeBox ? layout.maximizeSlot : FrameArea{};
}

int FrameHitTest(const FrameLayout& layout, int x, int y)
{
    const int W = layout.width;
    const int H = layout.height;
    const int C = layout.captionHeight;
    const int L = layout.leftBorder;
    const int R = layout.rightBorder;
    const int B = layout.bottomBorder;

    if (layout.close.Contains(x, y))
        return kHitClose;
    if (MinimizeButtonPlace(layout).Contains(x, y))
        return kHitMinButton;
    if (MaximizeButtonPlace(layout).Contains(x, y))
        return kHitMaxButton;
    if (IconRect(layout).Contains(x, y))
        return kHitSysMenu;
    if (layout.resizable && !layout.maximized) {
        struct Edge {
            FrameArea rect;
            int code;
        };
        // The upper corners reach down the whole caption height, so a point on the left border
        // beside the caption sizes diagonally. The top band is tested before the caption: with a
        // bottom border of 8, row 6 answers top while resizable and caption once maximized.
        const Edge edges[] = {
            {{0, 0, L, C}, kHitTopLeft},        {{W - R, 0, W, C}, kHitTopRight},
            {{0, H - B, L, H}, kHitBottomLeft}, {{W - R, H - B, W, H}, kHitBottomRight},
            {{0, C, L, H - B}, kHitLeft},       {{W - R, C, W, H - B}, kHitRight},
            {{L, H - B, W - R, H}, kHitBottom}, {{L, 0, W - R, B}, kHitTop},  // as tall as the bottom border
        };
        for (const Edge& edge : edges) {
            if (edge.rect.Contains(x, y))
                return edge.code;
        }
    }
    if (FrameArea{L, 5, W - R, C}.Contains(x, y))
        return kHitCaption;
    return kHitClient;
}

int PackedPointX(std::intptr_t packed)
{
    // The 16-bit cast restores the sign: 0x0014FFF6 unpacks to x = -10 here and y = 20 in
    // PackedPointY.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(packed & 0xFFFF));
}

int PackedPointY(std::intptr_t packed)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((packed >> 16) & 0xFFFF));
}

FrameArea ClientRectOfFrame(int width, int height, int caption, int left, int right, int bottom)
{
    return FrameArea{left, caption, width - right, height - bottom};
}

FrameArea CaptionTextRect(int windowWidth, int caption, int textShift, int textShiftVert, const StripSkin& top)
{
    return FrameArea{textShift, textShiftVert,
                     ClampToInt(static_cast<long long>(windowWidth) - (static_cast<long long>(top.width) - top.secondEndStart)),
                     caption};
}

std::vector<TileOrigin> BackgroundTiles(int clientWidth, int clientHeight, int tileWidth, int tileHeight)
{
    std::vector<TileOrigin> tiles;
    if (tileWidth <= 0 || tileHeight <= 0 || clientWidth < 0 || clientHeight < 0)
        return tiles;
    // Counting to the quotient inclusive covers a partial last tile without a remainder test:
    // width 100 with tiles of 30 starts columns at 0, 30, 60 and 90. An exact fit adds a column
    // just outside, and a zero-sized client still gets one tile.
    for (int i = 0; i <= clientWidth / tileWidth; ++i) {
        for (int j = 0; j <= clientHeight / tileHeight; ++j)
            tiles.push_back(TileOrigin{i * tileWidth, j * tileHeight});
    }
    return tiles;
}
