#include "skin/picture.h"

#include <gtest/gtest.h>
#include <ole2.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bmp_test_files.h"
#include "test_files.h"

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);

// A distinct colour per pixel, so that flips and offsets show.
COLORREF Pattern(int x, int y)
{
    return RGB(20 + 30 * x, 40 + 20 * y, 200 - 10 * x - 5 * y);
}

// --- LoadPictureFile -----------------------------------------------------------

TEST(LoadPictureFile, BmpLoadsUprightAtItsSize)
{
    CTempFolder folder;
    const std::string path = folder.File("pattern.bmp");
    ASSERT_TRUE(WriteBmp24(path, 7, 5, Pattern));
    CBitmap bitmap;
    ASSERT_TRUE(LoadPictureFile(bitmap, path.c_str(), 0));
    ASSERT_FALSE(bitmap.IsNull());
    EXPECT_EQ(bitmap.Width(), 7);
    EXPECT_EQ(bitmap.Height(), 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(BitmapPixel(bitmap.GetSafeHandle(), x, y), Pattern(x, y)) << x << "," << y;
    }
    // Rendered into the screen's own format.
    BITMAP info{};
    ASSERT_NE(GetObjectA(bitmap.GetSafeHandle(), sizeof(info), &info), 0);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(info.bmBitsPixel, GetDeviceCaps(screen, BITSPIXEL));
    ReleaseDC(nullptr, screen);
}

// Our own BMP reader against the platform's OLE decoder that it stands in
// for: the same size and the same pixels for every layout, at widths that do
// and do not fill whole 4-byte rows.
TEST(LoadPictureFile, EveryBmpLayoutMatchesThePlatformDecoder)
{
    CTempFolder folder;
    int compared = 0;
    for (const BmpFormatCase& c : BmpFormatCases()) {
        for (const int width : {1, 6, 13}) {
            const std::string path = folder.File("layout.bmp");
            ASSERT_TRUE(WriteFileBytes(path, MakeBmp(c.recipe, width, 5, c.stored))) << c.name;
            CBitmap ours;
            ASSERT_TRUE(LoadPictureFile(ours, path.c_str(), 0)) << c.name;
            CBitmap reference(RenderWithOle(path));
            ASSERT_FALSE(reference.IsNull()) << c.name;
            EXPECT_EQ(BitmapDifference(ours.GetSafeHandle(), reference.GetSafeHandle()), "")
                << c.name << ", width " << width;
            ++compared;
        }
    }
    EXPECT_EQ(compared, static_cast<int>(BmpFormatCases().size()) * 3);
}

// Run-length BMP files are left to the platform's decoder.
TEST(LoadPictureFile, RunLengthBmpGoesThroughThePlatformDecoder)
{
    // 4 x 2, 8 bits run-length: row 0 (bottom) two pixels of colour 1 and two
    // of colour 2, row 1 four of colour 3, end of picture.
    std::vector<std::uint8_t> file = MakeBmp(BmpRecipe(40, 8, 0, false, {}, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}),
                                             4, 2, [](int, int) { return 0u; });
    const std::size_t pixelsAt = 14 + 40 + 16;
    file.resize(pixelsAt);
    const std::uint8_t runs[] = {2, 1, 2, 2, 0, 0, 4, 3, 0, 0, 0, 1};
    file.insert(file.end(), runs, runs + sizeof runs);
    file[30] = 1;             // BI_RLE8
    file[34] = sizeof runs;   // image bytes: the runs
    CTempFolder folder;
    const std::string path = folder.File("runs.bmp");
    ASSERT_TRUE(WriteFileBytes(path, file));
    CBitmap bitmap;
    ASSERT_TRUE(LoadPictureFile(bitmap, path.c_str(), 0));
    EXPECT_EQ(bitmap.Width(), 4);
    EXPECT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(BitmapPixel(bitmap.GetSafeHandle(), 0, 1), RGB(255, 0, 0));
    EXPECT_EQ(BitmapPixel(bitmap.GetSafeHandle(), 3, 1), RGB(0, 255, 0));
    EXPECT_EQ(BitmapPixel(bitmap.GetSafeHandle(), 2, 0), RGB(0, 0, 255));
}

// Within a cache's life a file is read once: a change on disk meanwhile is
// not seen (the same path in other letter case included); after it, it is.
TEST(LoadPictureFile, ACacheReadsEachFileOnce)
{
    CTempFolder folder;
    const std::string path = folder.File("shared.bmp");
    const auto red = [](int, int) { return RGB(200, 0, 0); };
    const auto blue = [](int, int) { return RGB(0, 0, 200); };
    ASSERT_TRUE(WriteBmp24(path, 3, 2, red));
    {
        CPictureFileCache cache;
        CBitmap first;
        ASSERT_TRUE(LoadPictureFile(first, path.c_str(), 0));
        ASSERT_TRUE(WriteBmp24(path, 5, 4, blue));
        std::string upper = path;
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        for (const std::string& again : {path, upper}) {
            CBitmap second;
            ASSERT_TRUE(LoadPictureFile(second, again.c_str(), 0)) << again;
            EXPECT_NE(second.GetSafeHandle(), first.GetSafeHandle());  // each caller owns its bitmap
            EXPECT_EQ(second.Width(), 3) << again;
            EXPECT_EQ(BitmapPixel(second.GetSafeHandle(), 2, 1), RGB(200, 0, 0)) << again;
        }
    }
    CBitmap after;
    ASSERT_TRUE(LoadPictureFile(after, path.c_str(), 0));
    EXPECT_EQ(after.Width(), 5);
    EXPECT_EQ(BitmapPixel(after.GetSafeHandle(), 4, 3), RGB(0, 0, 200));
}

TEST(LoadPictureFile, TransparentAreasOfAnIconComeOutInTheBackgroundColour)
{
    CTempFolder folder;
    const std::string path = folder.File("half.ico");
    const auto transparent = [](int x, int) { return x < 8; };
    ASSERT_TRUE(WriteIcon16(
        path, [](int, int) { return RGB(200, 30, 40); }, transparent));
    CBitmap bitmap;
    ASSERT_TRUE(LoadPictureFile(bitmap, path.c_str(), 0));
    EXPECT_EQ(bitmap.Width(), 16);
    EXPECT_EQ(bitmap.Height(), 16);
    EXPECT_EQ(BitmapPixel(bitmap.GetSafeHandle(), 2, 3), RGB(0, 0, 0));
    EXPECT_EQ(BitmapPixel(bitmap.GetSafeHandle(), 7, 15), RGB(0, 0, 0));
    EXPECT_EQ(BitmapPixel(bitmap.GetSafeHandle(), 8, 0), RGB(200, 30, 40));
    EXPECT_EQ(BitmapPixel(bitmap.GetSafeHandle(), 15, 15), RGB(200, 30, 40));

    // Another background colour shows through the same areas.
    CBitmap green;
    ASSERT_TRUE(LoadPictureFile(green, path.c_str(), RGB(0, 255, 0)));
    EXPECT_EQ(BitmapPixel(green.GetSafeHandle(), 2, 3), RGB(0, 255, 0));
    EXPECT_EQ(BitmapPixel(green.GetSafeHandle(), 12, 3), RGB(200, 30, 40));
}

TEST(LoadPictureFile, FailsAndLeavesTheObjectEmpty)
{
    CTempFolder folder;
    ASSERT_TRUE(WriteTextFile(folder.File("empty.bmp"), ""));
    ASSERT_TRUE(WriteTextFile(folder.File("text.bmp"), "this is not a picture at all, just words\r\n"));
    std::vector<std::uint8_t> cut = MakeBmp(BmpRecipe(), 8, 8, BmpPattern);
    cut.resize(cut.size() - 3);
    ASSERT_TRUE(WriteFileBytes(folder.File("cut.bmp"), cut));
    std::vector<std::uint8_t> huge = MakeBmp(BmpRecipe(), 2, 2, BmpPattern);
    huge[18] = huge[19] = huge[20] = 0xFF;  // width 16 million
    ASSERT_TRUE(WriteFileBytes(folder.File("huge.bmp"), huge));
    const std::string cases[] = {
        folder.File("empty.bmp"),    // zero bytes
        folder.File("missing.bmp"),  // no such file
        folder.File("text.bmp"),     // not a picture
        folder.File("cut.bmp"),      // a BMP whose pixels are cut short
        folder.File("huge.bmp"),     // a BMP header asking for a giant picture
        folder.Path(),               // a folder
        "",
    };
    for (const std::string& path : cases) {
        CBitmap bitmap;
        EXPECT_FALSE(LoadPictureFile(bitmap, path.c_str(), 0)) << path;
        EXPECT_TRUE(bitmap.IsNull()) << path;
        EXPECT_FALSE(CanLoadPictureFile(path.c_str())) << path;
    }
    // The check without a bitmap agrees on pictures that do load.
    ASSERT_TRUE(WriteBmp24(folder.File("good.bmp"), 3, 3, [](int, int) { return RGB(1, 2, 3); }));
    ASSERT_TRUE(WriteIcon16(
        folder.File("good.ico"), [](int, int) { return RGB(4, 5, 6); }, [](int, int) { return false; }));
    EXPECT_TRUE(CanLoadPictureFile(folder.File("good.bmp").c_str()));
    EXPECT_TRUE(CanLoadPictureFile(folder.File("good.ico").c_str()));
    EXPECT_FALSE(CanLoadPictureFile(nullptr));
    CBitmap bitmap;
    EXPECT_FALSE(LoadPictureFile(bitmap, nullptr, 0));
}

TEST(LoadPictureFile, RefusesAnObjectThatAlreadyHoldsAnImage)
{
    CTempFolder folder;
    ASSERT_TRUE(WriteBmp24(folder.File("a.bmp"), 4, 4, [](int, int) { return RGB(10, 20, 30); }));
    ASSERT_TRUE(WriteBmp24(folder.File("b.bmp"), 9, 3, [](int, int) { return RGB(90, 80, 70); }));
    CBitmap bitmap;
    ASSERT_TRUE(LoadPictureFile(bitmap, folder.File("a.bmp").c_str(), 0));
    const HBITMAP first = bitmap.GetSafeHandle();
    EXPECT_FALSE(LoadPictureFile(bitmap, folder.File("b.bmp").c_str(), 0));
    EXPECT_EQ(bitmap.GetSafeHandle(), first);
    EXPECT_EQ(bitmap.Width(), 4);
    EXPECT_EQ(BitmapPixel(bitmap.GetSafeHandle(), 1, 1), RGB(10, 20, 30));
    // Once the caller deletes the old image the object can be filled again.
    bitmap.DeleteObject();
    ASSERT_TRUE(LoadPictureFile(bitmap, folder.File("b.bmp").c_str(), 0));
    EXPECT_EQ(bitmap.Width(), 9);
}

// --- blits ------------------------------------------------------------------------

// A screen-compatible bitmap with its own memory DC, filled with a colour.
// Built from the framework's owners, which the blits use as well, so that
// this program holds both users of each owner class (the unoptimised build
// of the tests shows a second, different definition of one).
class Canvas {
public:
    Canvas(int width, int height, COLORREF fill) : m_screen(nullptr), m_memory(m_screen)
    {
        m_bitmap.CreateCompatibleBitmap(m_screen, width, height);
        m_select = std::make_unique<CSelectObject>(m_memory, m_bitmap);
        m_memory.FillSolidRect(RECT{0, 0, width, height}, fill);
    }
    HDC DC() const { return m_memory; }
    COLORREF At(int x, int y) const { return GetPixel(m_memory, x, y); }
    void Set(int x, int y, COLORREF c) { SetPixel(m_memory, x, y, c); }
    // Hands the bitmap out of its DC so it can be used as a blit source.
    HBITMAP Release()
    {
        m_select.reset();
        return m_bitmap.Detach();
    }

private:
    CClientDC m_screen;
    CMemoryDC m_memory;
    CBitmap m_bitmap;
    std::unique_ptr<CSelectObject> m_select;
};

// Source: 6 x 4, the pattern with magenta at (1,1), (2,1) and the whole row 3.
CBitmap MakeKeyedSource()
{
    Canvas source(6, 4, RGB(0, 0, 0));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool keyed = y == 3 || (y == 1 && (x == 1 || x == 2));
            source.Set(x, y, keyed ? kMagenta : Pattern(x, y));
        }
    }
    return CBitmap(source.Release());
}

TEST(DrawTransparent, LeavesTheTargetUnderTransparentPixels)
{
    CBitmap source = MakeKeyedSource();
    const COLORREF kGround = RGB(0, 128, 64);
    Canvas target(10, 8, kGround);
    SetBkColor(target.DC(), RGB(1, 2, 3));
    SetTextColor(target.DC(), RGB(4, 5, 6));
    // Block of 5 x 4 from source (1, 0) to target (3, 2).
    DrawTransparent(target.DC(), 3, 2, 5, 4, source.GetSafeHandle(), 1, 0, kMagenta);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
            const int sx = x - 3 + 1;
            const int sy = y - 2;
            const bool inside = x >= 3 && x < 8 && y >= 2 && y < 6;
            const bool keyed = sy == 3 || (sy == 1 && (sx == 1 || sx == 2));
            const COLORREF expected = inside && !keyed ? Pattern(sx, sy) : kGround;
            EXPECT_EQ(target.At(x, y), expected) << x << "," << y;
        }
    }
    EXPECT_EQ(GetBkColor(target.DC()), RGB(255, 255, 255));
    EXPECT_EQ(GetTextColor(target.DC()), RGB(0, 0, 0));
}

TEST(DrawTransparent, BlackSourcePixelsStayBlack)
{
    // Black is the colour the masked copy uses internally; it must still show.
    Canvas source(2, 1, RGB(0, 0, 0));
    source.Set(1, 0, kMagenta);
    CBitmap bitmap(source.Release());
    Canvas target(2, 1, RGB(200, 200, 200));
    DrawTransparent(target.DC(), 0, 0, 2, 1, bitmap.GetSafeHandle(), 0, 0, kMagenta);
    EXPECT_EQ(target.At(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(target.At(1, 0), RGB(200, 200, 200));
}

TEST(Blits, PartInRectAndKeyed)
{
    CBitmap source = MakeKeyedSource();
    const COLORREF kGround = RGB(9, 9, 9);
    {
        Canvas target(8, 6, kGround);
        DrawBitmapPart(source.GetSafeHandle(), target.DC(), 1, 1);  // whole bitmap
        EXPECT_EQ(target.At(1, 1), Pattern(0, 0));
        EXPECT_EQ(target.At(6, 3), Pattern(5, 2));
        EXPECT_EQ(target.At(2, 2), kMagenta);  // a plain copy keeps magenta
        EXPECT_EQ(target.At(7, 1), kGround);
        EXPECT_EQ(target.At(0, 0), kGround);
    }
    {
        Canvas target(8, 6, kGround);
        const RECT part{3, 0, 5, 2};
        DrawBitmapPart(source.GetSafeHandle(), target.DC(), 0, 4, &part);
        EXPECT_EQ(target.At(0, 4), Pattern(3, 0));
        EXPECT_EQ(target.At(1, 5), Pattern(4, 1));
        EXPECT_EQ(target.At(2, 4), kGround);
        EXPECT_EQ(target.At(0, 3), kGround);
    }
    {
        Canvas target(8, 6, kGround);
        DrawBitmapInRect(source.GetSafeHandle(), target.DC(), RECT{4, 2, 6, 3});  // 2 x 1 from the top-left
        EXPECT_EQ(target.At(4, 2), Pattern(0, 0));
        EXPECT_EQ(target.At(5, 2), Pattern(1, 0));
        EXPECT_EQ(target.At(6, 2), kGround);
        EXPECT_EQ(target.At(4, 3), kGround);
    }
    const RECT keyedPart{0, 1, 4, 2};  // row 1: pattern, magenta, magenta, pattern
    for (bool useTransparency : {true, false}) {
        Canvas target(6, 3, kGround);
        DrawBitmapPartKeyed(source.GetSafeHandle(), target.DC(), 1, 1, keyedPart, kMagenta, useTransparency);
        EXPECT_EQ(target.At(1, 1), Pattern(0, 1));
        EXPECT_EQ(target.At(2, 1), useTransparency ? kGround : kMagenta);
        EXPECT_EQ(target.At(4, 1), Pattern(3, 1));
        EXPECT_EQ(target.At(5, 1), kGround);
    }
    {
        // Nothing to draw: no crash, nothing changes.
        Canvas target(2, 2, kGround);
        DrawBitmapPart(nullptr, target.DC(), 0, 0);
        DrawBitmapInRect(nullptr, target.DC(), RECT{0, 0, 2, 2});
        DrawTransparent(target.DC(), 0, 0, 2, 2, nullptr, 0, 0, kMagenta);
        EXPECT_EQ(target.At(1, 1), kGround);
    }
}

// --- RegionFromBitmap ---------------------------------------------------------------

// Rows of the test image, from the top: '.' transparent, '#' opaque.
const char* const kShape[] = {
    ".####.",  // transparent ends: one middle run
    "######",  // no transparent pixel: full width
    "......",  // all transparent
    "#..#.#",  // runs at both ends and inside
};
constexpr int kShapeW = 6;
constexpr int kShapeH = 4;

void ExpectRegionIsShape(HRGN region, const char* what)
{
    ASSERT_NE(region, nullptr) << what;
    for (int y = -1; y <= kShapeH; ++y) {
        for (int x = -1; x <= kShapeW; ++x) {
            const bool inImage = x >= 0 && y >= 0 && x < kShapeW && y < kShapeH;
            const bool expected = inImage && kShape[y][x] == '#';
            EXPECT_EQ(PtInRegion(region, x, y) != FALSE, expected) << what << " at " << x << "," << y;
        }
    }
}

// A DIB section of the given depth; pixel values come from value(opaque, x, y).
HBITMAP MakeDib(int depth, const std::function<std::uint32_t(bool, int, int)>& value)
{
    struct {
        BITMAPINFOHEADER header;
        DWORD colours[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = kShapeW;
    info.header.biHeight = kShapeH;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(depth);
    info.header.biCompression = BI_RGB;
    if (depth == 16) {
        info.header.biCompression = BI_BITFIELDS;
        info.colours[0] = 0xF800;
        info.colours[1] = 0x07E0;
        info.colours[2] = 0x001F;
    }
    if (depth == 8) {
        info.header.biClrUsed = 256;
        for (int i = 0; i < 256; ++i)
            info.colours[i] = static_cast<DWORD>(i * 0x010101);
        info.colours[7] = 0xFF00FF;  // magenta
        info.colours[9] = 0xFE00FF;  // almost magenta
    }
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib)
        return nullptr;
    const int stride = ((kShapeW * depth + 31) / 32) * 4;
    auto* base = static_cast<std::uint8_t*>(bits);
    for (int y = 0; y < kShapeH; ++y) {
        std::uint8_t* row = base + stride * (kShapeH - 1 - y);
        for (int x = 0; x < kShapeW; ++x) {
            const std::uint32_t v = value(kShape[y][x] == '#', x, y);
            for (int b = 0; b < depth / 8; ++b)
                row[x * depth / 8 + b] = static_cast<std::uint8_t>(v >> (8 * b));
        }
    }
    GdiFlush();
    return dib;
}

TEST(RegionFromBitmap, EveryDepth)
{
    struct DepthCase {
        int depth;
        std::uint32_t transparent;  // stored pixel value of magenta
        std::uint32_t opaque;       // a near colour that must not match
    } cases[] = {
        {8, 7, 9},
        {16, 0xF81F, 0xF81E},
        {24, 0xFF00FF, 0xFF00FE},
        {32, 0xFF00FF, 0xFF01FF},
    };
    for (const DepthCase& c : cases) {
        CBitmap dib(MakeDib(c.depth, [&](bool opaque, int, int) { return opaque ? c.opaque : c.transparent; }));
        ASSERT_FALSE(dib.IsNull()) << c.depth;
        HRGN region = RegionFromBitmap(dib.GetSafeHandle(), kMagenta);
        const std::string what = std::to_string(c.depth) + " bits";
        ExpectRegionIsShape(region, what.c_str());
        if (region)
            DeleteObject(region);
    }
}

TEST(RegionFromBitmap, ScreenBitmapWholeAndEmpty)
{
    Canvas canvas(kShapeW, kShapeH, kMagenta);
    for (int y = 0; y < kShapeH; ++y) {
        for (int x = 0; x < kShapeW; ++x) {
            if (kShape[y][x] == '#')
                canvas.Set(x, y, Pattern(x, y));
        }
    }
    CBitmap bitmap(canvas.Release());
    HRGN region = RegionFromBitmap(bitmap.GetSafeHandle(), kMagenta);
    ExpectRegionIsShape(region, "screen bitmap");
    RECT box{};
    EXPECT_EQ(GetRgnBox(region, &box), COMPLEXREGION);
    DeleteObject(region);

    Canvas blank(5, 3, kMagenta);
    CBitmap allKeyed(blank.Release());
    region = RegionFromBitmap(allKeyed.GetSafeHandle(), kMagenta);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(GetRgnBox(region, &box), NULLREGION);
    DeleteObject(region);

    Canvas solid(5, 3, RGB(1, 2, 3));
    CBitmap opaque(solid.Release());
    region = RegionFromBitmap(opaque.GetSafeHandle(), kMagenta);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(GetRgnBox(region, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 5);
    EXPECT_EQ(box.bottom, 3);
    DeleteObject(region);

    EXPECT_EQ(RegionFromBitmap(nullptr, kMagenta), nullptr);
}

}  // namespace
