// Our skin "xpstyle" as the build installs it next to the programs: every
// picture the player names or the theme names is there and decodes, the frame
// description loads, and the main window's layout fits its background.
#include <gtest/gtest.h>
#include <ole2.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "skin/skin_theme.h"
#include "test_files.h"

namespace {

struct Transport {
    MainLayout::Point point;
    const char* normal;
    const char* pressed;
    const char* disabled;
};
const Transport kTransport[] = {
    {MainLayout::PrevButton, "prev_normal.bmp", "prev_click.bmp", "prev_disable.bmp"},
    {MainLayout::PlayButton, "play_normal_p.bmp", "play_click_p.bmp", "play_disable_p.bmp"},
    {MainLayout::StopButton, "stop_normal_p.bmp", "stop_click_p.bmp", "stop_disable_p.bmp"},
    {MainLayout::PauseButton, "pause_normal_p.bmp", "pause_click_p.bmp", "pause_disable_p.bmp"},
    {MainLayout::NextButton, "next_normal.bmp", "next_click.bmp", "next_disable.bmp"},
    {MainLayout::AddButton, "open_normal.bmp", "open_click.bmp", "open_disable.bmp"},
};

SIZE PictureSize(const std::string& path)
{
    CBitmap bitmap;
    if (!LoadPictureFile(bitmap, path.c_str(), 0))
        return SIZE{0, 0};
    return bitmap.GetSize();
}

std::string ThemeValue(const std::string& theme, const char* section, const char* key)
{
    char value[1000] = {};
    GetPrivateProfileStringA(section, key, "", value, sizeof(value), theme.c_str());
    return value;
}

bool Overlap(const RECT& a, const RECT& b)
{
    RECT both{};
    return IntersectRect(&both, &a, &b) != FALSE;
}

bool Inside(const RECT& r, const SIZE& area)
{
    return r.left >= 0 && r.top >= 0 && r.right <= area.cx && r.bottom <= area.cy && r.left < r.right &&
           r.top < r.bottom;
}

TEST(XpStyleSkin, EveryFixedPictureIsThereAndDecodes)
{
    const std::string folder = SkinFolder();
    std::vector<std::string> names = {"dialog-p.bmp", "Dialog-p.bmp", "Dialog-d.bmp", "thumb-p.bmp", "scope.bmp"};
    for (const Transport& t : kTransport) {
        names.push_back(t.normal);
        names.push_back(t.pressed);
        names.push_back(t.disabled);
    }
    for (const std::string& name : names) {
        const SIZE size = PictureSize(folder + name);
        EXPECT_GT(size.cx, 0) << name;
        EXPECT_GT(size.cy, 0) << name;
    }
    // The three faces of a button share its size: the button takes the normal one's.
    for (const Transport& t : kTransport) {
        const SIZE normal = PictureSize(folder + t.normal);
        for (const char* other : {t.pressed, t.disabled}) {
            const SIZE size = PictureSize(folder + other);
            EXPECT_EQ(size.cx, normal.cx) << other;
            EXPECT_EQ(size.cy, normal.cy) << other;
        }
    }
}

// Every picture of the skin loads through our own BMP reader exactly as the
// platform's OLE decoder renders it.
TEST(XpStyleSkin, EveryPictureLoadsAsThePlatformDecoderRendersIt)
{
    const std::string folder = SkinFolder();
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "*.bmp").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE) << folder;
    int compared = 0;
    do {
        const std::string path = folder + found.cFileName;
        CBitmap ours;
        ASSERT_TRUE(LoadPictureFile(ours, path.c_str(), 0)) << path;
        CBitmap reference(RenderWithOle(path));
        ASSERT_FALSE(reference.IsNull()) << path;
        EXPECT_EQ(BitmapDifference(ours.GetSafeHandle(), reference.GetSafeHandle()), "") << path;
        ++compared;
    } while (FindNextFileA(find, &found));
    FindClose(find);
    EXPECT_GE(compared, 30);  // the 30 pictures the skin ships
}

TEST(XpStyleSkin, EveryPictureTheThemeNamesIsThereAndTheFrameLoads)
{
    const std::string folder = SkinFolder();
    const std::string theme = folder + "theme.ini";
    ASSERT_NE(GetFileAttributesA(theme.c_str()), INVALID_FILE_ATTRIBUTES) << theme;
    std::vector<std::string> named;
    for (const char* key : {"DialogBmp", "Top", "Left", "Right", "Bottom"}) {
        const std::string value = ThemeValue(theme, "Personality", key);
        EXPECT_FALSE(value.empty()) << key;
        named.push_back(value);
    }
    const int buttons = static_cast<int>(GetPrivateProfileIntA("Personality", "ButtonCount", 0, theme.c_str()));
    EXPECT_EQ(buttons, 4);
    for (int n = 0; n < buttons; ++n) {
        const std::string section = "Button" + std::to_string(n);
        const std::string value = ThemeValue(theme, section.c_str(), "ButtonImage");
        EXPECT_FALSE(value.empty()) << section;
        named.push_back(value);
    }
    for (const std::string& name : named) {
        EXPECT_GT(PictureSize(ThemeBitmapPath(theme, name)).cx, 0) << name;
    }

    SkinDescription d;
    ASSERT_TRUE(LoadSkinDescription(d, theme.c_str(), (folder + "dialog-p.bmp").c_str()));
    EXPECT_FALSE(d.background.IsNull());
    for (const CaptionButtonSkin* b : {&d.closeButton, &d.maximizeButton, &d.restoreButton, &d.minimizeButton}) {
        ASSERT_FALSE(b->bitmap.IsNull());
        // Inside the caption band, clear of the left end and of the right border.
        EXPECT_GE(b->rect.top, 0);
        EXPECT_LE(b->rect.bottom, d.captionHeight);
        EXPECT_GE(b->rect.left, d.rightBorderWidth);
        EXPECT_EQ(b->bitmap.Width() % d.cellCount, 0);
    }
    // Buttons of the same row do not overlap each other (the maximize slot
    // holds either maximize or restore).
    EXPECT_FALSE(Overlap(d.closeButton.rect, d.maximizeButton.rect));
    EXPECT_FALSE(Overlap(d.maximizeButton.rect, d.minimizeButton.rect));
    EXPECT_EQ(d.maximizeButton.rect.left, d.restoreButton.rect.left);
    EXPECT_TRUE(d.usesTran);
    EXPECT_EQ(d.transColor, 0xFF00FFu);
    // Every strip has fixed ends inside the bitmap and a tile between them.
    EXPECT_LT(d.topFirstEnd, d.topSecondEndStart);
    EXPECT_LE(d.topSecondEndStart, d.top.Width() - 1);
    EXPECT_LE(d.leftSecondEndStart, d.left.Height());
    EXPECT_LE(d.rightSecondEndStart, d.right.Height());
    EXPECT_LE(d.bottomSecondEndStart, d.bottom.Width() - 1);
    EXPECT_EQ(d.left.Height(), d.right.Height());
    EXPECT_GE(d.leftFirstEnd, d.captionHeight);  // the caption corners sit in the fixed ends
    // The caption text ends where the top strip's right end begins: left of
    // every caption button, so a long title never runs over them.
    for (const CaptionButtonSkin* b : {&d.closeButton, &d.maximizeButton, &d.restoreButton, &d.minimizeButton}) {
        EXPECT_GE(d.top.Width() - d.topSecondEndStart, b->rect.right);
    }
    // The caption text starts right of the small icon drawn at (L, 5).
    EXPECT_GE(d.textShift, d.leftBorderWidth + GetSystemMetrics(SM_CXSMICON));
}

TEST(XpStyleSkin, LayoutFitsTheMainBackgroundWithoutOverlap)
{
    const std::string folder = SkinFolder();
    MainLayout layout;
    LoadMainLayout(layout, ProgramFolder().c_str());
    ASSERT_TRUE(layout.valid);
    const SIZE area = PictureSize(folder + "dialog-p.bmp");
    ASSERT_GT(area.cx, 0);
    const auto span = [&](MainLayout::Point a, MainLayout::Point b) {
        return RECT{layout.points[a].x, layout.points[a].y, layout.points[b].x, layout.points[b].y};
    };
    struct Placed {
        std::string name;
        RECT rect;
    };
    std::vector<Placed> placed = {
        {"display", span(MainLayout::Display1, MainLayout::Display2)},
        {"seek bar", span(MainLayout::Slider1, MainLayout::Slider2)},
        {"playlist", span(MainLayout::List1, MainLayout::List2)},
    };
    for (const Transport& t : kTransport) {
        const SIZE size = PictureSize(folder + t.normal);
        const POINT at = layout.points[t.point];
        placed.push_back({t.normal, RECT{at.x, at.y, at.x + size.cx, at.y + size.cy}});
    }
    for (std::size_t i = 0; i < placed.size(); ++i) {
        EXPECT_TRUE(Inside(placed[i].rect, area)) << placed[i].name;
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            EXPECT_FALSE(Overlap(placed[i].rect, placed[j].rect)) << placed[i].name << " / " << placed[j].name;
        }
    }
    // The scope picture fits the display's width; the thumb the seek bar's height.
    const RECT display = placed[0].rect;
    const RECT seek = placed[1].rect;
    EXPECT_LE(PictureSize(folder + "scope.bmp").cx, display.right - display.left);
    EXPECT_LE(PictureSize(folder + "thumb-p.bmp").cy, seek.bottom - seek.top);
}

// The 24-bit BMP's own pixels, top row first, as 0x00RRGGBB.
std::vector<std::uint32_t> ReadBmp24(const std::string& path, int* width, int* height)
{
    std::vector<std::uint32_t> pixels;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return pixels;
    std::vector<unsigned char> data;
    unsigned char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof(chunk), f)) > 0;)
        data.insert(data.end(), chunk, chunk + got);
    std::fclose(f);
    if (data.size() < 54)
        return pixels;
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 | data[at + 3] << 24);
    };
    const std::uint32_t offset = u32(10);
    *width = static_cast<int>(u32(18));
    *height = static_cast<int>(u32(22));
    if (data[28] != 24 || *width <= 0 || *height <= 0)
        return pixels;
    const std::size_t stride = (static_cast<std::size_t>(*width) * 3 + 3) & ~static_cast<std::size_t>(3);
    if (data.size() < offset + stride * *height)
        return pixels;
    for (int y = 0; y < *height; ++y) {
        const unsigned char* row = data.data() + offset + stride * (*height - 1 - y);
        for (int x = 0; x < *width; ++x)
            pixels.push_back(row[3 * x + 2] << 16 | row[3 * x + 1] << 8 | row[3 * x]);
    }
    return pixels;
}

TEST(XpStyleSkin, PicturesDecodeToTheirExactPixels)
{
    // Transparency is an exact colour match, so the loader must not alter a
    // single pixel: compare every picture of the folder with its file.
    const std::string folder = SkinFolder();
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "*.bmp").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    int checked = 0;
    do {
        const std::string path = folder + found.cFileName;
        int width = 0;
        int height = 0;
        const std::vector<std::uint32_t> expected = ReadBmp24(path, &width, &height);
        ASSERT_FALSE(expected.empty()) << path;
        CBitmap bitmap;
        ASSERT_TRUE(LoadPictureFile(bitmap, path.c_str(), 0)) << path;
        ASSERT_EQ(bitmap.Width(), width) << path;
        ASSERT_EQ(bitmap.Height(), height) << path;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        std::vector<std::uint32_t> actual(static_cast<std::size_t>(width) * height);
        HDC screen = GetDC(nullptr);
        const int rows = GetDIBits(screen, bitmap.GetSafeHandle(), 0, height, actual.data(), &info, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        ASSERT_EQ(rows, height) << path;
        int wrong = 0;
        for (std::size_t i = 0; i < actual.size(); ++i)
            wrong += (actual[i] & 0xFFFFFF) != expected[i];
        EXPECT_EQ(wrong, 0) << path;
        ++checked;
    } while (FindNextFileA(find, &found));
    FindClose(find);
    EXPECT_EQ(checked, 30);
}

TEST(XpStyleSkin, CaptionBandIsCutOnlyAtItsCorners)
{
    // The shape of a transparent skin comes from the caption band: magenta may
    // round the corners but must not cut the middle of the band.
    const std::string theme = SkinFolder() + "theme.ini";
    SkinDescription d;
    ASSERT_TRUE(LoadSkinDescription(d, theme.c_str(), nullptr));
    HRGN top = RegionFromBitmap(d.top.GetSafeHandle(), d.transColor);
    ASSERT_NE(top, nullptr);
    // Tile columns of both halves are fully opaque.
    for (int y = 0; y < d.top.Height(); ++y) {
        for (int x = d.topFirstEnd; x < d.topSecondEndStart; ++x) {
            EXPECT_TRUE(PtInRegion(top, x, y)) << x << "," << y;
        }
    }
    DeleteObject(top);
    HRGN left = RegionFromBitmap(d.left.GetSafeHandle(), d.transColor);
    ASSERT_NE(left, nullptr);
    EXPECT_FALSE(PtInRegion(left, 0, 0)) << "rounded outer corner";
    EXPECT_TRUE(PtInRegion(left, 0, d.captionHeight));
    EXPECT_TRUE(PtInRegion(left, d.leftBorderWidth - 1, d.left.Height() - 1));
    DeleteObject(left);
}

}  // namespace
