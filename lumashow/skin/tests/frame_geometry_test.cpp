// Frame geometry: strip cutting, caption-button places and faces, and the
// hit-test table, on small made-up frames.
#include "skin/frame_geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Which source column (along a horizontal strip) or row (along a vertical
// one) lands on each destination offset of a span (-1: none), drawing the
// blits in order so that later ones cover earlier ones.
std::vector<int> SourceAlongSpan(const std::vector<StripBlit>& blits, int origin, int span, bool horizontal)
{
    // Offsets no blit reaches stay at -1, which is how the tests tell a gap from source column 0.
    std::vector<int> sources(span, -1);
    for (const StripBlit& blit : blits) {
        const int length = horizontal ? blit.source.Width() : blit.source.Height();
        const int first = horizontal ? blit.source.left : blit.source.top;
        // Offset of the blit within the span. It is negative when the blit starts before the
        // origin.
        const int at = (horizontal ? blit.x : blit.y) - origin;
        for (int i = 0; i < length; ++i) {
            // Pixels outside the span are dropped here, so a blit that runs past either end leaves
            // no trace in the result. Tests that care about overruns therefore also check the
            // blits themselves.
            if (at + i >= 0 && at + i < span)
                sources[at + i] = first + i;
        }
    }
    // Each entry is a source index, not a colour, so a test can tell a tile's pixel from an end's
    // pixel exactly.
    return sources;
}

std::vector<int> ColumnsOfSpan(const std::vector<StripBlit>& blits, int x0, int span)
{
    return SourceAlongSpan(blits, x0, span, true);
}

std::vector<int> RowsOfSpan(const std::vector<StripBlit>& blits, int y0, int span)
{
    return SourceAlongSpan(blits, y0, span, false);
}

// A 100-pixel strip with a 10-pixel first end and a 20-pixel second end: the
// tile is columns 10 .. 79.
const StripSkin kStrip{100, 40, 10, 80};

// The span starts at x = 5, so the expected offsets also prove that positions are taken relative
// to the origin. The 110 pixels hold the 10-pixel left end, one whole 70-pixel tile, 11 columns of
// a second tile and 19 columns of right end.
TEST(StripBlits, TopStripEndsTilesAndRightEnd)
{
    const auto blits = HorizontalStripBlits(kStrip, FrameHalf::Active, 5, 0, 110, false);
    const auto columns = ColumnsOfSpan(blits, 5, 110);
    for (int offset = 0; offset < 10; ++offset)
        EXPECT_EQ(columns[offset], offset) << offset;  // left end
    for (int offset = 10; offset < 80; ++offset)
        EXPECT_EQ(columns[offset], offset) << offset;  // first tile
    // The second tile starts again at source column 10, so offset 80 shows column 10 and offset 90
    // shows column 20. The right end takes over at offset 91.
    for (int offset = 80; offset < 91; ++offset)
        EXPECT_EQ(columns[offset], 10 + offset - 80) << offset;  // second tile, cut at the span's end
    for (int offset = 91; offset < 110; ++offset)
        EXPECT_EQ(columns[offset], 80 + offset - 91) << offset;  // right end, columns 80 .. 98
    // Looks at the raw blits, because the column list has already clipped everything outside the
    // span and would hide an overrun.
    for (const StripBlit& blit : blits) {
        EXPECT_LE(blit.source.right, 99) << "the last column is never drawn";
        EXPECT_LE(blit.x + blit.source.Width(), 5 + 110) << "nothing past the span";
        EXPECT_EQ(blit.source.top, 0);
        EXPECT_EQ(blit.source.bottom, 20);  // active half: the upper rows
        EXPECT_EQ(blit.y, 0);
    }
}

// The last argument is what differs from the top strip: with it set, the same 19 columns of right
// end land on offsets 90 .. 108 instead of 91 .. 109.
TEST(StripBlits, BottomStripRightEndOnePixelFurtherLeft)
{
    const auto blits = HorizontalStripBlits(kStrip, FrameHalf::Inactive, 0, 7, 110, true);
    const auto columns = ColumnsOfSpan(blits, 0, 110);
    for (int offset = 90; offset < 109; ++offset)
        EXPECT_EQ(columns[offset], 80 + offset - 90) << offset;
    // The tile has to run under the right end up to the span's end, or this offset would stay -1.
    // The second tile starts at offset 80, so offset 109 shows column 10 + 29 = 39.
    EXPECT_EQ(columns[109], 10 + 109 - 80) << "the last offset keeps the tile's pixel";
    for (const StripBlit& blit : blits) {
        EXPECT_EQ(blit.source.top, 20);  // inactive half: the lower rows
        EXPECT_EQ(blit.source.bottom, 40);
        EXPECT_EQ(blit.y, 7);
    }
}

TEST(StripBlits, LongAndShortSpansAreCoveredWithoutGaps)
{
    // 1 and 30 are too short for both ends side by side, 99 to 101 bracket the bitmap's own width,
    // and 250 and 1000 need the tile repeated.
    for (int span : {1, 30, 99, 100, 101, 250, 1000}) {
        const auto top = ColumnsOfSpan(HorizontalStripBlits(kStrip, FrameHalf::Active, 0, 0, span, false), 0, span);
        for (int offset = 0; offset < span; ++offset)
            EXPECT_NE(top[offset], -1) << "span " << span << " offset " << offset;
        // Shorter spans are only required to have no gaps; which source column closes them is left
        // open here.
        if (span >= 100) {
            EXPECT_EQ(top[span - 1], 98) << span;  // the right end closes every long strip
        }
    }
}

// Of the 50 rows, 32 go to the upper end and 4 to the lower end, which leaves 14 for the 4-row
// tile: three whole repeats and two rows of a fourth.
TEST(StripBlits, VerticalEdgeUpperEndTilesLowerEnd)
{
    // 40 rows: upper end 0 .. 31, tile 32 .. 35, lower end 36 .. 39; 8 wide.
    const StripSkin edge{8, 40, 32, 36};
    const auto blits = VerticalStripBlits(edge, FrameHalf::Inactive, 3, 0, 50);
    const auto rows = RowsOfSpan(blits, 0, 50);
    for (int offset = 0; offset < 32; ++offset)
        EXPECT_EQ(rows[offset], offset);
    // The remainder restarts the tile every 4 rows: offset 36 shows row 32 again, and offset 45,
    // the last one before the lower end, shows row 33.
    for (int offset = 32; offset < 46; ++offset)
        EXPECT_EQ(rows[offset], 32 + (offset - 32) % 4) << offset;
    for (int offset = 46; offset < 50; ++offset)
        EXPECT_EQ(rows[offset], 36 + offset - 46) << offset;  // the lower end keeps its last row
    // A vertical strip keeps its two halves side by side, so the half picks columns here, where a
    // horizontal strip picks rows. The bottom check is on the blits because clipping would hide an
    // overrun in the row list.
    for (const StripBlit& blit : blits) {
        EXPECT_EQ(blit.x, 3);
        EXPECT_EQ(blit.source.left, 4);  // inactive half: the right columns
        EXPECT_EQ(blit.source.right, 8);
        EXPECT_LE(blit.y + blit.source.Height(), 50);
    }
    // Drawn with the bitmap's own height, the edge is the bitmap unchanged.
    const auto whole = RowsOfSpan(VerticalStripBlits(edge, FrameHalf::Active, 0, 0, 40), 0, 40);
    for (int offset = 0; offset < 40; ++offset)
        EXPECT_EQ(whole[offset], offset);
}

TEST(StripBlits, NoTileNoBlits)
{
    // A bitmap without any size gives no blits, even though its end positions 0 and 1 would leave
    // a one-pixel tile.
    EXPECT_TRUE(HorizontalStripBlits(StripSkin{0, 0, 0, 1}, FrameHalf::Active, 0, 0, 50, false).empty());
    // Both ends meet at row 10, so the tile is zero rows high and no number of repeats could fill
    // the span.
    EXPECT_TRUE(VerticalStripBlits(StripSkin{8, 40, 10, 10}, FrameHalf::Active, 0, 0, 50).empty());
}

// --- caption buttons -----------------------------------------------------------

TEST(CaptionButtons, PlaceFromTheRightEdgeAndFaces)
{
    // XCoord 20, 48-pixel image of 3 cells, YCoord 4, 14 high.
    const FrameArea skinRect{4, 4, 20, 18};
    // The skin rectangle's right value is the distance from the window's right edge to the
    // button's left side: 300 - 20 = 280. The width, 20 - 4 = 16, gives the right side 296, and
    // top and bottom pass through unchanged.
    EXPECT_EQ(CaptionButtonRect(skinRect, 300), (FrameArea{280, 4, 296, 18}));
    EXPECT_TRUE(CaptionButtonRect(FrameArea{}, 300).IsEmpty());

    // The third argument wins: when it names this button the face is 1, whatever the second says.
    // The second alone gives face 2 when the third is kHitNowhere, and a button named by neither
    // shows face 0.
    EXPECT_EQ(CaptionButtonFace(kHitClose, kHitNowhere, kHitNowhere), 0);
    EXPECT_EQ(CaptionButtonFace(kHitClose, kHitClose, kHitNowhere), 2);
    EXPECT_EQ(CaptionButtonFace(kHitClose, kHitClose, kHitClose), 1);
    EXPECT_EQ(CaptionButtonFace(kHitClose, kHitMaxButton, kHitClose), 1);
    EXPECT_EQ(CaptionButtonFace(kHitClose, kHitMaxButton, kHitMinButton), 0);
}

// --- hit test --------------------------------------------------------------------

// A 300 x 200 window: caption 28, borders 4 / 6 (right) / 5 (bottom), 16-pixel
// icon, buttons 20 x 18 at XCoord 26 (close), 48 (maximize), 70 (minimize).
FrameLayout ResizableLayout()
{
    // Returned by value, so each test can change flags or rectangles on its own copy.
    FrameLayout layout;
    layout.width = 300;
    layout.height = 200;
    layout.captionHeight = 28;
    layout.leftBorder = 4;
    layout.rightBorder = 6;
    layout.bottomBorder = 5;
    // The three calls give columns 274 .. 293, 252 .. 271 and 230 .. 249. The two free columns
    // between neighbours are where the tests expect plain caption.
    layout.close = CaptionButtonRect(FrameArea{6, 4, 26, 22}, 300);
    layout.maximizeSlot = CaptionButtonRect(FrameArea{28, 4, 48, 22}, 300);
    layout.minimize = CaptionButtonRect(FrameArea{50, 4, 70, 22}, 300);
    layout.resizable = layout.minimizeBox = layout.maximizeBox = true;
    return layout;
}

// One probe point in window coordinates with the hit code it must give; the text is printed when
// the check fails.
struct HitCase {
    int x;
    int y;
    int expected;
    const char* what;
};

TEST(FrameHitTest, ResizableWindowWithBothBoxes)
{
    const FrameLayout layout = ResizableLayout();
    // Most points sit in pairs on the two sides of a boundary, since right and bottom values are
    // exclusive: column 293 still belongs to the close button and 294 to the corner. The corners
    // are as high as the whole caption at the top, but only as high as the bottom border below, so
    // column 3 is a corner at row 27 and the left edge at row 194.
    const HitCase cases[] = {
        {274, 4, kHitClose, "close, top-left pixel"},
        {293, 21, kHitClose, "close, bottom-right pixel"},
        {294, 10, kHitTopRight, "right of close: the right border beside the caption"},
        {252, 10, kHitMaxButton, "maximize"},
        {271, 10, kHitMaxButton, "maximize, last column"},
        {272, 10, kHitCaption, "gap between maximize and close"},
        {230, 10, kHitMinButton, "minimize"},
        {4, 5, kHitSysMenu, "icon, top-left"},
        {19, 20, kHitSysMenu, "icon, bottom-right"},
        {20, 20, kHitCaption, "right of the icon"},
        {0, 0, kHitTopLeft, "top-left corner"},
        {3, 27, kHitTopLeft, "top-left corner reaches down the caption"},
        {294, 0, kHitTopRight, "top-right corner is as wide as the right border"},
        {299, 27, kHitTopRight, "top-right corner, lowest row"},
        {0, 195, kHitBottomLeft, "bottom-left corner"},
        {299, 199, kHitBottomRight, "bottom-right corner"},
        {0, 28, kHitLeft, "left edge below the caption"},
        {3, 194, kHitLeft, "left edge above the bottom corner"},
        {294, 100, kHitRight, "right edge"},
        {150, 195, kHitBottom, "bottom edge"},
        {150, 0, kHitTop, "top band"},
        {150, 4, kHitTop, "top band is as tall as the bottom border"},
        {150, 5, kHitCaption, "caption starts at row 5"},
        {150, 27, kHitCaption, "caption, last row"},
        {150, 28, kHitClient, "client, first row"},
        {4, 28, kHitClient, "client, first column"},
        {293, 194, kHitClient, "client, last pixel"},
    };
    for (const HitCase& c : cases)
        EXPECT_EQ(FrameHitTest(layout, c.x, c.y), c.expected) << c.what << " (" << c.x << ", " << c.y << ")";
}

// Both states must give identical answers, so one table serves them. Where the resizable window
// has sizing edges, these points answer client, including the part of the left border beside the
// caption; the buttons and the icon keep their places.
TEST(FrameHitTest, FixedOrMaximizedWindowHasNoSizingEdges)
{
    FrameLayout fixed = ResizableLayout();
    fixed.resizable = false;
    FrameLayout maximized = ResizableLayout();
    maximized.maximized = true;
    for (const FrameLayout& layout : {fixed, maximized}) {
        const HitCase cases[] = {
            {0, 0, kHitClient, "top-left corner"},
            {150, 0, kHitClient, "top 5 rows"},
            {150, 4, kHitClient, "top 5 rows, last one"},
            {1, 10, kHitClient, "left border inside the caption"},
            {150, 10, kHitCaption, "caption"},
            {0, 100, kHitClient, "left edge"},
            {150, 199, kHitClient, "bottom edge"},
            {299, 199, kHitClient, "bottom-right corner"},
            {280, 10, kHitClose, "close"},
            {10, 10, kHitSysMenu, "icon"},
        };
        for (const HitCase& c : cases)
            EXPECT_EQ(FrameHitTest(layout, c.x, c.y), c.expected) << c.what << (layout.maximized ? " (maximized)" : "");
    }
}

// Without a maximize box the minimize button moves into the maximize slot, columns 252 .. 271, so
// that no hole is left beside the close button.
TEST(FrameHitTest, MinimizeBoxOnlyUsesTheMaximizeSlot)
{
    FrameLayout layout = ResizableLayout();
    layout.maximizeBox = false;
    EXPECT_EQ(FrameHitTest(layout, 252, 10), kHitMinButton) << "the maximize slot hits as minimize";
    EXPECT_EQ(FrameHitTest(layout, 230, 10), kHitCaption) << "the minimize button's own place is caption";
    // The place functions have to agree with the hit test, or a button would show in one place and
    // react in another.
    EXPECT_EQ(MinimizeButtonPlace(layout), layout.maximizeSlot);
    EXPECT_TRUE(MaximizeButtonPlace(layout).IsEmpty());

    // Neither box (the dialogs): only the close button.
    layout.minimizeBox = false;
    // maximizeBox is still false from above, so the slot now belongs to no button and falls back
    // to caption.
    EXPECT_EQ(FrameHitTest(layout, 252, 10), kHitCaption);
    EXPECT_EQ(FrameHitTest(layout, 230, 10), kHitCaption);
    EXPECT_EQ(FrameHitTest(layout, 280, 10), kHitClose);
}

TEST(FrameHitTest, MissingBitmapsAreNeverHit)
{
    FrameLayout layout = ResizableLayout();
    layout.close = FrameArea{};
    // An empty rectangle contains no point, so the test goes on to the caption underneath.
    EXPECT_EQ(FrameHitTest(layout, 280, 10), kHitCaption) << "no close bitmap";
    EXPECT_EQ(FrameHitTest(layout, 252, 10), kHitMaxButton) << "the other buttons still hit";
    EXPECT_EQ(FrameHitTest(layout, 230, 10), kHitMinButton);

    // Builds on the same layout. The minimize button would now use the maximize slot, and that
    // rectangle is still filled in, but having a slot is not enough when the button's own
    // rectangle is empty.
    layout.minimize = FrameArea{};
    layout.maximizeBox = false;
    EXPECT_EQ(FrameHitTest(layout, 252, 10), kHitCaption) << "minimize box without a minimize bitmap";
}

TEST(FrameHitTest, PackedPointsAreSigned)
{
    // The low half is x, 0x012C = 300, and the high half is y, 0x00C8 = 200.
    EXPECT_EQ(PackedPointX(0x00C8012C), 300);
    EXPECT_EQ(PackedPointY(0x00C8012C), 200);
    // (-5, -20) as the platform packs it: two's complement 16-bit halves.
    const std::intptr_t packed = (0xFFEC << 16) | 0xFFFB;
    // Negative screen coordinates are normal on a monitor left of or above the primary one.
    // Without sign extension 0xFFFB would read as 65531 and miss every part of the frame.
    EXPECT_EQ(PackedPointX(packed), -5);
    EXPECT_EQ(PackedPointY(packed), -20);
}

// --- client, caption text and background ------------------------------------------

TEST(FrameAreas, ClientCaptionTextAndBackgroundTiles)
{
    // Right and bottom are the window size less the borders: 300 - 6 = 294 and 200 - 5 = 195. The
    // top is the caption height.
    EXPECT_EQ(ClientRectOfFrame(300, 200, 28, 4, 6, 5), (FrameArea{4, 28, 294, 195}));
    // Top strip 112 wide whose right end starts at 32: the text stops 80 pixels
    // before the window's right edge.
    EXPECT_EQ(CaptionTextRect(300, 28, 28, 1, StripSkin{112, 56, 8, 32}), (FrameArea{28, 1, 220, 28}));

    // The tile size comes last. 250 / 100 needs a third, partly used column, and 100 / 60 a second
    // row.
    const auto tiles = BackgroundTiles(250, 100, 100, 60);
    ASSERT_EQ(tiles.size(), 6u);  // columns 0, 100, 200; rows 0, 60
    EXPECT_EQ(tiles.back().x, 200);
    EXPECT_EQ(tiles.back().y, 60);
    // A tile is also placed exactly at the far edge: columns 0, 100, 200 and rows 0, 60, 120 make
    // nine, although four would cover the area. Callers must not take the count as the minimum.
    EXPECT_EQ(BackgroundTiles(200, 120, 100, 60).size(), 9u) << "both ends included";
    // A zero tile width gives an empty list, as no step could cross the area.
    EXPECT_TRUE(BackgroundTiles(200, 120, 0, 60).empty());
}

}  // namespace

// Theme numbers at the ends of the int range (a damaged or hostile theme):
// every piece stays computable, without overflow (the sanitizer build
// stops on any), and nothing is drawn outside the span.
TEST(StripBlits, EndsAtTheLimitsOfTheIntRange)
{
    // The ends are far outside the bitmap, before it or behind it. In the first entry even their
    // distance, INT_MAX - INT_MIN, does not fit an int.
    const StripSkin extremes[] = {
        {100, 40, INT_MIN, INT_MAX}, {100, 40, INT_MIN, INT_MIN + 1}, {100, 40, INT_MAX - 1, INT_MAX},
        {100, 40, -50, 2000000000},  {1, 2, INT_MIN + 5, 3},
    };
    for (const StripSkin& strip : extremes) {
        for (bool bottom : {false, true}) {
            for (const StripBlit& blit : HorizontalStripBlits(strip, FrameHalf::Inactive, 7, 3, 110, bottom)) {
                // No blit may lie wholly left of the span's start at 7. The sum is made in 64 bits
                // so that the check itself cannot overflow.
                EXPECT_GE(blit.x + static_cast<long long>(blit.source.right - blit.source.left), 7);
                // The span ends at 117, and a horizontal blit may start at most one pixel beyond
                // that.
                EXPECT_LE(blit.x, 7 + 110 + 1);
            }
        }
        for (const StripBlit& blit : VerticalStripBlits(strip, FrameHalf::Active, 3, 7, 110))
            EXPECT_LE(blit.y, 7 + 110);
    }
}

TEST(CaptionButtons, ExtremeSkinRectanglesStayComputable)
{
    const FrameArea far{INT_MIN, 0, INT_MIN + 16, 16};
    const FrameArea wide{-20, 0, INT_MAX, 16};
    // The exact value, 300 - (INT_MIN + 16), is 285 more than an int can hold, so the result is
    // held at INT_MAX instead of wrapping to a negative place.
    EXPECT_EQ(CaptionButtonRect(far, 300).left, INT_MAX);
    // Here the left side still fits an int and must come out exact, not clamped. Only the left is
    // compared, since the width, INT_MAX + 20, does not fit.
    EXPECT_EQ(CaptionButtonRect(wide, 300).left, 300 - INT_MAX);
    const StripSkin top{100, 40, 0, INT_MIN + 1};
    // The right end's width, 100 - (INT_MIN + 1), is too large for an int, but 300 minus that
    // width fits again: INT_MIN + 201. The exact result shows that clamping may only happen at the
    // end, not on the width in between.
    EXPECT_EQ(CaptionTextRect(300, 20, 0, 0, top).right, INT_MIN + 201);
}
