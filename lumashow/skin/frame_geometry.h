// Geometry of a skinned window frame: how the strip bitmaps are cut and laid
// along the edges, where the caption buttons, the icon and the caption text
// go, and which hit-test code a point of the window gets. Pure arithmetic
// without Windows headers; CSkinFrame (skin_frame.h) draws and answers the
// platform with it. All coordinates are window coordinates in pixels, origin
// at the window's outer top-left corner.
#pragma once

#include <cstdint>
#include <vector>

// A rectangle that holds its left and top edges and not its right and bottom
// ones, like the platform's RECT.
struct FrameArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

bool operator==(const FrameArea& a, const FrameArea& b);

// One copy of a block of a strip bitmap: source rectangle -> destination
// top-left corner.
struct StripBlit {
    int x = 0;
    int y = 0;
    FrameArea source;
};

// Which half of a strip bitmap is drawn: the active image or the inactive one
// (the lower half of a top or bottom strip, the right half of a side edge).
enum class FrameHalf { Active, Inactive };

// A strip bitmap and its fixed ends: firstEnd is the size of the fixed first
// end, secondEndStart where the fixed second end starts; the part in between
// is the tile. Along the strip these are columns (top, bottom) or rows (left,
// right edge).
struct StripSkin {
    int width = 0;   // bitmap width in pixels
    int height = 0;  // bitmap height in pixels
    int firstEnd = 0;
    int secondEndStart = 0;
};

// Blits for a top or bottom strip laid from (x0, y0) over span pixels: the
// first end, then tiles (the last one cut at x0 + span), then the second end
// without the bitmap's last column. The top strip's second end lands one
// pixel further right than the bottom strip's (bottomStrip false / true).
std::vector<StripBlit> HorizontalStripBlits(const StripSkin& strip, FrameHalf half, int x0, int y0, int span,
                                            bool bottomStrip);

// Blits for a left or right edge laid from (x0, y0) down over span pixels:
// the upper end, tiles (the last one cut at y0 + span), then the lower end.
std::vector<StripBlit> VerticalStripBlits(const StripSkin& strip, FrameHalf half, int x0, int y0, int span);

// Platform hit-test codes the frame answers with.
enum FrameHitCode : int {
    kHitNowhere = 0,
    kHitClient = 1,
    kHitCaption = 2,
    kHitSysMenu = 3,
    kHitMinButton = 8,
    kHitMaxButton = 9,
    kHitLeft = 10,
    kHitRight = 11,
    kHitTop = 12,
    kHitTopLeft = 13,
    kHitTopRight = 14,
    kHitBottom = 15,
    kHitBottomLeft = 16,
    kHitBottomRight = 17,
    kHitClose = 20,
};

// True for the eight sizing codes (left .. bottom-right).
bool IsSizingHitCode(int code);

// Where a caption button lies for a window W pixels wide. skinRect is the
// button's rectangle as the skin description holds it, counted from the
// window's right edge: {XCoord - cell width, YCoord, XCoord, YCoord + height}.
// The result is {W - XCoord, YCoord, W - XCoord + cell width, YCoord + height};
// an empty skin rectangle (no bitmap) stays empty.
FrameArea CaptionButtonRect(const FrameArea& skinRect, int windowWidth);

// The cell of a caption button bitmap to draw: 1 (pressed) when the pressed
// code is the button's, else 2 (under the mouse) when the hover code is, else
// 0 (normal).
int CaptionButtonFace(int buttonCode, int hoverCode, int pressedCode);

// Everything the hit test needs about one window at one moment.
struct FrameLayout {
    int width = 0;   // outer width W
    int height = 0;  // outer height H
    int captionHeight = 0;
    int leftBorder = 0;
    int rightBorder = 0;
    int bottomBorder = 0;
    int iconWidth = 16;  // the system's small-icon size
    int iconHeight = 16;
    // Caption buttons in window coordinates (CaptionButtonRect); empty when
    // the button's bitmap is missing. maximizeSlot is the restore button's
    // rectangle while maximized with a restore bitmap, else the maximize one.
    FrameArea close;
    FrameArea minimize;
    FrameArea maximizeSlot;
    // Style flags the window had when the skin was installed.
    bool resizable = false;
    bool minimizeBox = false;
    bool maximizeBox = false;
    bool maximized = false;  // the skin's own window state
};

// Rectangle of the small icon: {L, 5, L + icon width, 5 + icon height}.
FrameArea IconRect(const FrameLayout& layout);

// Where the minimize button is shown and hit: its own rectangle when the
// window has both boxes, the maximize slot when it has a minimize box only;
// empty without a minimize box or without a minimize bitmap.
FrameArea MinimizeButtonPlace(const FrameLayout& layout);
// Where the maximize slot is shown and hit: empty without a maximize box.
FrameArea MaximizeButtonPlace(const FrameLayout& layout);

// The hit-test code of point (x, y), relative to the window's outer top-left
// corner. First match wins: close, minimize, maximize slot, icon, then (only
// resizable and not maximized) corners, side edges, bottom edge and a top
// band as tall as the bottom border, then the caption band below row 5
// between the borders, else client.
int FrameHitTest(const FrameLayout& layout, int x, int y);

// A screen point packed into a message parameter: x in the low 16 bits, y in
// the high 16 bits, both signed (monitors left of or above the primary one
// have negative coordinates).
int PackedPointX(std::intptr_t packed);
int PackedPointY(std::intptr_t packed);

// Client area of a W x H window: {L, C, W - R, H - B}.
FrameArea ClientRectOfFrame(int width, int height, int caption, int left, int right, int bottom);

// Caption text rectangle: {textShift, textShiftVert, W - (top bitmap width -
// top second-end start), C}.
FrameArea CaptionTextRect(int windowWidth, int caption, int textShift, int textShiftVert, const StripSkin& top);

// Top-left corners of the background tiles that cover a client area of
// clientWidth x clientHeight with a tileWidth x tileHeight picture: columns
// 0 .. clientWidth / tileWidth and rows 0 .. clientHeight / tileHeight, both
// ends included. Nothing for an empty picture.
struct TileOrigin {
    int x;
    int y;
};
std::vector<TileOrigin> BackgroundTiles(int clientWidth, int clientHeight, int tileWidth, int tileHeight);
