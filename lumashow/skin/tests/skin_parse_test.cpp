#include "skin/region_runs.h"
#include "skin/skin_parse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// --- colour values -----------------------------------------------------------

struct ColourCase {
    const char* text;
    ThemeColour expected;
};

TEST(ThemeColourText, TokenRules)
{
    const ThemeColour kDefault = 0x123456;
    const ColourCase cases[] = {
        {"255 0 255", 0xFF00FF},
        {"255,0,255", 0x0000FF},    // one token holds the whole text
        {"255  0 255", 0x0000FF},   // the middle token is empty
        {"300 0 0", 0x00002C},      // low 8 bits only
        {"0 128", 0x008000},        // blue missing reads as 0
        {"1\t2\n3", 0x030201},      // tabs and line feeds separate too
        {"10 20 30 40", 0x1E140A},  // a fourth token is ignored
        {"-1 0 0", 0x0000FF},       // atoi keeps the sign: -1 & 0xFF
        {"12abc 7x 9", 0x09070C},   // anything after the digits is ignored
        {"x y z", 0x000000},        // no digits read as 0
        {"", kDefault},
        {" ", 0x000000},                // not empty: three empty tokens
        {"99999999999 0 0", 0x0000FF},  // saturates like the C library's atoi
    };
    for (const ColourCase& c : cases) {
        EXPECT_EQ(ParseThemeColourText(c.text, kDefault), c.expected) << '"' << c.text << '"';
    }
    EXPECT_EQ(ParseThemeColourText(nullptr, kDefault), kDefault);
}

TEST(ThemeColourText, DoubleByteCharacterKeepsItsTrailByte)
{
    // 0x81 opens a two-byte character; its trail byte 0x20 is not a separator.
    const char text[] = {'1', '\x81', ' ', '2', ' ', '3', ' ', '4', '\0'};
    // Tokens: "1\x81 2" (atoi 1), "3", "4".
    EXPECT_EQ(ParseThemeColourText(text, 0), 0x040301u);
    // 0x80 itself is a single byte: the blank after it separates.
    const char single[] = {'5', '\x80', ' ', '6', ' ', '7', '\0'};
    EXPECT_EQ(ParseThemeColourText(single, 0), 0x070605u);
}

TEST(ThemeColourText, LeadByteAtTheEndStopsAtTheTerminator)
{
    // A heap copy so that AddressSanitizer sees any read past the end.
    const std::string source = std::string("7 8 9") + '\xA1';
    std::vector<char> text(source.begin(), source.end());
    text.push_back('\0');
    EXPECT_EQ(ParseThemeColourText(text.data(), 0), 0x090807u);
}

// --- layout points -----------------------------------------------------------

struct PointCase {
    const char* text;
    bool ok;
    int x;
    int y;
};

TEST(LayoutPoint, Table)
{
    const PointCase cases[] = {
        {"(12,34)", true, 12, 34},
        {"(,5)", true, 0, 5},
        {"(1,)", true, 1, 0},
        {"(,)", true, 0, 0},
        {"(1,2)x", true, 1, 2},
        {"(0007,08)", true, 7, 8},
        {"(2147483647,1)", true, 2147483647, 1},
        {"( 1,2)", false, 0, 0},
        {"(1, 2)", false, 0, 0},
        {"(1 ,2)", false, 0, 0},
        {"(1,2 )", false, 0, 0},
        {"(-1,2)", false, 0, 0},
        {"(+1,2)", false, 0, 0},
        {"(1,2", false, 0, 0},
        {"(1,", false, 0, 0},
        {"(1", false, 0, 0},
        {"(", false, 0, 0},
        {"1,2)", false, 0, 0},
        {" (1,2)", false, 0, 0},
        {"(1;2)", false, 0, 0},
        {"", false, 0, 0},
        {"(2147483648,1)", false, 0, 0},  // beyond int: not a coordinate
    };
    for (const PointCase& c : cases) {
        int x = -77;
        int y = -77;
        const bool ok = ParseLayoutPoint(c.text, &x, &y);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok && ok) {
            EXPECT_EQ(x, c.x) << c.text;
            EXPECT_EQ(y, c.y) << c.text;
        } else if (!ok) {
            EXPECT_EQ(x, -77) << "a failed parse leaves the outputs alone: " << c.text;
            EXPECT_EQ(y, -77) << c.text;
        }
    }
    int x = 0;
    int y = 0;
    EXPECT_FALSE(ParseLayoutPoint(nullptr, &x, &y));
}

TEST(LayoutPoint, LengthLimit)
{
    // 255 characters are accepted, 256 are not.
    std::string text = "(1,2)";
    text.append(255 - text.size(), 'z');
    int x = 0;
    int y = 0;
    EXPECT_TRUE(ParseLayoutPoint(text.c_str(), &x, &y));
    EXPECT_EQ(x, 1);
    text.push_back('z');
    EXPECT_FALSE(ParseLayoutPoint(text.c_str(), &x, &y));
}

// --- file-name rule ------------------------------------------------------------

TEST(ThemeBitmapPath, KeepsOnlyTheLastComponentInTheThemeFolder)
{
    const std::string theme = "C:\\app\\skin\\xpstyle\\theme.ini";
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"top.bmp", "C:\\app\\skin\\xpstyle\\/top.bmp"},
        {"art\\top.bmp", "C:\\app\\skin\\xpstyle\\/top.bmp"},
        {"D:/elsewhere/top.bmp", "C:\\app\\skin\\xpstyle\\/top.bmp"},
        {"..\\..\\windows\\win.ini", "C:\\app\\skin\\xpstyle\\/win.ini"},
        {"dir\\", "C:\\app\\skin\\xpstyle\\/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThemeBitmapPath(theme, c.value), c.expected) << c.value;
    EXPECT_EQ(ThemeBitmapPath("/skins/a/theme.ini", "x.bmp"), "/skins/a//x.bmp");
    EXPECT_EQ(ThemeBitmapPath("theme.ini", "x.bmp"), "/x.bmp");
}

// --- frame arithmetic ------------------------------------------------------------

TEST(FrameArithmetic, SecondEndStartKeepsATileOfOnePixel)
{
    EXPECT_EQ(StripSecondEndStart(100, 10, 20), 80);
    EXPECT_EQ(StripSecondEndStart(100, 10, 200), 11);  // end larger than the bitmap
    EXPECT_EQ(StripSecondEndStart(100, 10, 90), 11);   // start equal to the first end
    EXPECT_EQ(StripSecondEndStart(100, 0, 0), 100);
    EXPECT_EQ(StripSecondEndStart(10, 2147483647, 0), 2147483647);  // no overflow
}

TEST(FrameArithmetic, ThemeIntegersAreKeptToWhatTheyCanMean)
{
    // Fixed ends lie within their bitmap.
    EXPECT_EQ(StripFirstEnd(100, 10), 10);
    EXPECT_EQ(StripFirstEnd(100, -2147483647 - 1), 0);
    EXPECT_EQ(StripFirstEnd(100, 2147483647), 100);
    EXPECT_EQ(StripFirstEnd(-5, 3), 0);
    EXPECT_EQ(ClampThemeInt(1000000000, -kMaxWindowCoordinate, kMaxWindowCoordinate), 32767);
    EXPECT_EQ(ClampThemeInt(-2147483647 - 1, -kMaxWindowCoordinate, kMaxWindowCoordinate), -32767);
    EXPECT_EQ(ClampThemeInt(28, -kMaxWindowCoordinate, kMaxWindowCoordinate), 28);
}

TEST(FrameArithmetic, CaptionButtonPlacement)
{
    // XCoord 20, a 48-pixel image of three cells: 16 wide, left edge 20 from the right.
    ButtonPlacement p = CaptionButtonPlacement(48, 18, 3, 20, 4);
    EXPECT_EQ(p.left, 4);
    EXPECT_EQ(p.right, 20);
    EXPECT_EQ(p.top, 4);
    EXPECT_EQ(p.bottom, 22);
    EXPECT_EQ(p.right - p.left, 16);
    // Cell counts below 1 count as one cell: no division by zero.
    EXPECT_EQ(CaptionCellCount(0), 1);
    EXPECT_EQ(CaptionCellCount(-3), 1);
    EXPECT_EQ(CaptionCellCount(4), 4);
    p = CaptionButtonPlacement(48, 18, 0, 60, 0);
    EXPECT_EQ(p.left, 12);
    EXPECT_EQ(p.right, 60);
    // Integer division of the cell width.
    p = CaptionButtonPlacement(50, 10, 3, 30, 0);
    EXPECT_EQ(p.left, 14);
}

// --- region runs -------------------------------------------------------------------

// Builds a bottom-up pixel block from top-down rows of 32-bit values 0x00RRGGBB,
// stored in the given depth (8: values are colour-table indices).
std::vector<std::uint8_t> PackRows(const std::vector<std::vector<std::uint32_t>>& rows, int depth)
{
    const int height = static_cast<int>(rows.size());
    const int width = static_cast<int>(rows[0].size());
    const std::size_t stride = DibRowBytes(width, depth);
    std::vector<std::uint8_t> bits(stride * height, 0xEE);  // padding must not matter
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bits.data() + stride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = rows[y][x];
            const int bytes = depth / 8;
            for (int b = 0; b < bytes; ++b)
                row[x * bytes + b] = static_cast<std::uint8_t>(v >> (8 * b));
        }
    }
    return bits;
}

std::string Describe(const std::vector<PixelRun>& runs)
{
    std::string s;
    for (const PixelRun& r : runs) {
        s += "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
             std::to_string(r.bottom) + "}";
    }
    return s;
}

TEST(OpaqueRuns, KeysPerDepth)
{
    EXPECT_EQ(TransparentKeyForDepth(0xFF00FF, 16), 0xF81Fu);
    EXPECT_EQ(TransparentKeyForDepth(0x0000FF, 16), 0xF800u);  // pure red
    EXPECT_EQ(TransparentKeyForDepth(0x00FF00, 16), 0x07E0u);  // pure green
    EXPECT_EQ(TransparentKeyForDepth(0x332211, 24), 0x112233u);
    EXPECT_EQ(TransparentKeyForDepth(0x332211, 32), 0x112233u);
    EXPECT_EQ(TransparentKeyForDepth(0x332211, 8), 0x112233u);
}

TEST(OpaqueRuns, RowsWithTransparentEndsFullAndEmpty)
{
    const std::uint32_t T = 0xFF00FF;  // magenta, 0x00RRGGBB
    const std::uint32_t O = 0x102030;
    const std::vector<std::vector<std::uint32_t>> rows = {
        {T, O, O, O, T},  // transparent ends: one middle run
        {O, O, O, O, O},  // full width
        {T, T, T, T, T},  // nothing
        {O, T, O, T, O},  // three runs, the last reaching the row's end
    };
    for (int depth : {24, 32}) {
        const auto bits = PackRows(rows, depth);
        const auto runs = OpaqueRuns(bits.data(), 5, 4, depth, nullptr, TransparentKeyForDepth(0xFF00FF, depth));
        EXPECT_EQ(Describe(runs), "{1,0,4,1}{0,1,5,2}{0,3,1,4}{2,3,3,4}{4,3,5,4}") << depth;
    }
}

TEST(OpaqueRuns, AllTransparentGivesNoRuns)
{
    const std::vector<std::vector<std::uint32_t>> rows(3, std::vector<std::uint32_t>(7, 0xFF00FF));
    const auto bits = PackRows(rows, 32);
    EXPECT_TRUE(OpaqueRuns(bits.data(), 7, 3, 32, nullptr, 0xFF00FF).empty());
}

TEST(OpaqueRuns, SixteenBitMagentaMatchesF81F)
{
    const std::uint32_t M = 0xF81F;
    const std::uint32_t Near = 0xF81E;  // one step of blue away: opaque
    const std::vector<std::vector<std::uint32_t>> rows = {{M, Near, M}, {M, M, M}};
    const auto bits = PackRows(rows, 16);
    const auto runs = OpaqueRuns(bits.data(), 3, 2, 16, nullptr, TransparentKeyForDepth(0xFF00FF, 16));
    EXPECT_EQ(Describe(runs), "{1,0,2,1}");
}

TEST(OpaqueRuns, EightBitComparesTheColourTableEntry)
{
    std::uint32_t table[256] = {};
    table[0] = 0x000000;
    table[1] = 0xFF00FF;  // magenta as an RGBQUAD reads
    table[2] = 0xFF00FF;  // a second index with the same colour also matches
    table[3] = 0xFFFFFF;
    const std::vector<std::vector<std::uint32_t>> rows = {{1, 0, 2, 3, 1}, {3, 3, 3, 3, 3}};
    const auto bits = PackRows(rows, 8);
    const auto runs = OpaqueRuns(bits.data(), 5, 2, 8, table, TransparentKeyForDepth(0xFF00FF, 8));
    EXPECT_EQ(Describe(runs), "{1,0,2,1}{3,0,4,1}{0,1,5,2}");
}

TEST(OpaqueRuns, RejectsWhatItCannotRead)
{
    const std::uint8_t bits[16] = {};
    EXPECT_TRUE(OpaqueRuns(bits, 1, 1, 4, nullptr, 0).empty());
    EXPECT_TRUE(OpaqueRuns(bits, 1, 1, 8, nullptr, 0).empty());  // no colour table
    EXPECT_TRUE(OpaqueRuns(nullptr, 1, 1, 32, nullptr, 0).empty());
    EXPECT_TRUE(OpaqueRuns(bits, 0, 1, 32, nullptr, 0).empty());
    EXPECT_EQ(DibRowBytes(5, 24), 16u);
    EXPECT_EQ(DibRowBytes(3, 16), 8u);
    EXPECT_EQ(DibRowBytes(5, 8), 8u);
}

}  // namespace
