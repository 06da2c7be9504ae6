/*
 * Checks how theme files become a SkinDescription and a MainLayout, using real files in a
 * temporary folder. ThemeFolder first writes pictures of fixed sizes, and the expected borders,
 * strip ends and button rectangles follow from those sizes. A test then writes theme.ini, calls
 * LoadSkinDescription and compares the fields, sometimes loading twice into one object to see what
 * a reload drops. LayoutFolder builds the skin\xpstyle subfolder and hands its root to
 * LoadMainLayout. The last test compares the skin folder with the path of the running program.
 */
#include "skin/skin_theme.h"

#include <gtest/gtest.h>
#include <ole2.h>

#include <cctype>
#include <string>

#include "test_files.h"

namespace {

// Paints one colour whatever the position; the tests here look at picture sizes, not at picture
// contents.
COLORREF Solid(int, int)
{
    return RGB(40, 90, 180);
}

// A folder with frame pictures of known sizes:
//   top 40 x 52, left 8 x 36, right 10 x 30, bottom 16 x 8, back 30 x 20,
//   close/max/restore/min/third 48 x 18 (three cells of 16), wide 50 x 10.
class ThemeFolder : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so no test works with half the
    // pictures. theme.ini is only named here; it does not exist until WriteTheme is called.
    void SetUp() override
    {
        struct Picture {
            const char* name;
            int width;
            int height;
        } pictures[] = {
            {"top.bmp", 40, 52},  {"left.bmp", 8, 36},   {"right.bmp", 10, 30}, {"bottom.bmp", 16, 8},
            {"back.bmp", 30, 20}, {"close.bmp", 48, 18}, {"max.bmp", 48, 18},   {"restore.bmp", 48, 18},
            {"min.bmp", 48, 18},  {"third.bmp", 45, 15}, {"wide.bmp", 50, 10},
        };
        for (const Picture& p : pictures)
            ASSERT_TRUE(WriteBmp24(folder.File(p.name), p.width, p.height, Solid));
        theme = folder.File("theme.ini");
    }

    // The ASSERT leaves only this helper when writing fails: the test is marked as failed but runs
    // on.
    void WriteTheme(const std::string& text) { ASSERT_TRUE(WriteTextFile(theme, text)); }

    // The text ends inside [Personality], so keys appended to it belong to that section until the
    // next section header.
    static std::string Strips()
    {
        return "[Personality]\r\nTop=top.bmp\r\nLeft=left.bmp\r\nRight=right.bmp\r\nBottom=bottom.bmp\r\n";
    }

    CTempFolder folder;
    std::string theme;
};

TEST_F(ThemeFolder, FullDescription)
{
    // Sets nearly all the keys at once, each with a value of its own, so that a field filled from
    // the wrong key shows up.
    WriteTheme("[Personality]\r\n"
               "DialogBmp=back.bmp\r\n"
               "Top = C:\\somewhere\\else/top.bmp \r\n"  // only the last component counts; blanks trimmed
               "left=left.bmp\r\n"                       // key names ignore case
               "RIGHT=right.bmp\r\n"
               "Bottom=bottom.bmp\r\n"
               "TopTopHeight=10\r\nTopBotHeight=12\r\n"
               "LeftTopHeight=26\r\nLeftBotHeight=4\r\n"
               "RightTopHeight=3\r\nRightBotHeight=5\r\n"
               "BottomTopHeight=2\r\nBottomBotHeight=6\r\n"
               "ButtonCount=3\r\nTextShift=24\r\nTextShiftVert=2\r\nUsesTran=1\r\n"
               "[Button0]\r\nButtonImage=close.bmp\r\nAction=0\r\nXCoord=20\r\nYCoord=4\r\n"
               "[Button1]\r\nButtonImage=max.bmp\r\nAction=1\r\nXCoord=40\r\nYCoord=4\r\n"
               "[button2]\r\nButtonImage=min.bmp\r\nAction=2\r\nXCoord=60\r\nYCoord=5\r\n"
               "[Colours]\r\nTitleText=255 255 255\r\nInactiveTitleText=200 210 220\r\nTransColor=255 0 254\r\n"
               "BarColor=1 2 3\r\nMenuColor=4 5 6\r\nButtonFace=7 8 9\r\nButtonText=10 11 12\r\n"
               "ButtonHilight=13 14 15\r\nButtonFocus=16 17 18\r\n");
    SkinDescription d;
    ASSERT_TRUE(LoadSkinDescription(d, theme.c_str(), nullptr));
    EXPECT_TRUE(d.loaded);
    EXPECT_EQ(d.background.Width(), 30);  // from DialogBmp
    // Borders are half of their strip picture: 52 / 2 = 26 for the caption, 8 / 2 = 4 on the left,
    // 10 / 2 = 5 on the right and 8 / 2 = 4 at the bottom.
    EXPECT_EQ(d.captionHeight, 26);
    EXPECT_EQ(d.leftBorderWidth, 4);
    EXPECT_EQ(d.rightBorderWidth, 5);
    EXPECT_EQ(d.bottomBorderHeight, 4);
    EXPECT_EQ(d.topFirstEnd, 10);
    // The second fixed end starts at the picture's length less the end's size: 40 - 12 = 28 here,
    // then 36 - 4 = 32, 30 - 5 = 25 and 16 - 6 = 10 for the other strips.
    EXPECT_EQ(d.topSecondEndStart, 28);
    EXPECT_EQ(d.leftFirstEnd, 26);
    EXPECT_EQ(d.leftSecondEndStart, 32);
    EXPECT_EQ(d.rightFirstEnd, 3);
    EXPECT_EQ(d.rightSecondEndStart, 25);
    EXPECT_EQ(d.bottomFirstEnd, 2);
    EXPECT_EQ(d.bottomSecondEndStart, 10);
    // The file has no ButtonImgCount key, so this is the default.
    EXPECT_EQ(d.cellCount, 3);
    // XCoord 20, 48 wide in three cells: 16 wide, 20 px left of the right edge.
    EXPECT_FALSE(d.closeButton.bitmap.IsNull());
    EXPECT_EQ(d.closeButton.rect.left, 4);
    EXPECT_EQ(d.closeButton.rect.right, 20);
    EXPECT_EQ(d.closeButton.rect.top, 4);
    EXPECT_EQ(d.closeButton.rect.bottom, 22);
    // Distances count from the right window edge, so left is the XCoord less the cell width: 40 -
    // 16 = 24, and 60 - 16 = 44 for the minimize button.
    EXPECT_EQ(d.maximizeButton.rect.left, 24);
    // A single section with Action 1 fills the maximize button; the restore button needs a second
    // one.
    EXPECT_TRUE(d.restoreButton.bitmap.IsNull());
    EXPECT_EQ(d.minimizeButton.rect.left, 44);
    EXPECT_EQ(d.minimizeButton.rect.top, 5);
    EXPECT_EQ(d.textShift, 24);
    EXPECT_EQ(d.textShiftVert, 2);
    EXPECT_TRUE(d.usesTran);
    EXPECT_EQ(d.titleText, 0xFFFFFFu);
    EXPECT_EQ(d.inactiveTitleText, RGB(200, 210, 220));
    EXPECT_EQ(d.transColor, RGB(255, 0, 254));
    EXPECT_EQ(d.barColor, RGB(1, 2, 3));
    EXPECT_EQ(d.menuColor, RGB(4, 5, 6));
    EXPECT_EQ(d.buttonFace, RGB(7, 8, 9));
    EXPECT_EQ(d.buttonText, RGB(10, 11, 12));
    EXPECT_EQ(d.buttonHilight, RGB(13, 14, 15));
    EXPECT_EQ(d.buttonFocus, RGB(16, 17, 18));
}

TEST_F(ThemeFolder, BackgroundFromTheCallerAndMissingBackgrounds)
{
    WriteTheme(Strips() + "DialogBmp=back.bmp\r\n");
    {
        SkinDescription d;  // the caller's path wins over DialogBmp, used unchanged
        ASSERT_TRUE(LoadSkinDescription(d, theme.c_str(), folder.File("wide.bmp").c_str()));
        // The width tells which picture was loaded: wide.bmp has 50 pixels, back.bmp 30.
        EXPECT_EQ(d.background.Width(), 50);
    }
    {
        SkinDescription d;  // a background that fails leaves the description loaded without one
        ASSERT_TRUE(LoadSkinDescription(d, theme.c_str(), folder.File("nothing.bmp").c_str()));
        EXPECT_TRUE(d.loaded);
        EXPECT_TRUE(d.background.IsNull());
    }
    // A DialogBmp that cannot be loaded does not fail the description either.
    WriteTheme(Strips() + "DialogBmp=gone.bmp\r\n");
    SkinDescription d;
    ASSERT_TRUE(LoadSkinDescription(d, theme.c_str(), ""));
    EXPECT_TRUE(d.background.IsNull());
}

TEST_F(ThemeFolder, DefaultsOfMissingKeys)
{
    // TitleText is present but empty, which must act like a missing key. TransColor is given
    // without UsesTran to show that it is then ignored.
    WriteTheme(Strips() + "ButtonCount=1\r\n[Button0]\r\nButtonImage=close.bmp\r\nXCoord=30\r\n"
                          "[Colours]\r\nTitleText=\r\nTransColor=1 2 3\r\n");
    SkinDescription d;
    ASSERT_TRUE(LoadSkinDescription(d, theme.c_str(), nullptr));
    EXPECT_EQ(d.titleText, GetSysColor(COLOR_CAPTIONTEXT));
    EXPECT_EQ(d.inactiveTitleText, GetSysColor(COLOR_CAPTIONTEXT));
    EXPECT_FALSE(d.usesTran);
    EXPECT_EQ(d.transColor, 0xFF00FFu);  // read only with UsesTran
    EXPECT_EQ(d.barColor, 0xCFCFCFu);
    EXPECT_EQ(d.menuColor, 0xCFCFCFu);
    EXPECT_EQ(d.buttonFace, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(d.buttonText, GetSysColor(COLOR_BTNTEXT));
    // ButtonFace is missing as well, so highlight and focus end up with the system's button face
    // colour.
    EXPECT_EQ(d.buttonHilight, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(d.buttonFocus, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(d.topFirstEnd, 0);
    // Without TopBotHeight the second end is 0 pixels wide and starts at the picture's full width
    // of 40.
    EXPECT_EQ(d.topSecondEndStart, 40);
    EXPECT_EQ(d.textShift, 0);
    EXPECT_EQ(d.cellCount, 3);
    // No Action key: a close button; no YCoord: row 0.
    EXPECT_FALSE(d.closeButton.bitmap.IsNull());
    // XCoord 30 less a cell of 48 / 3 = 16 pixels.
    EXPECT_EQ(d.closeButton.rect.left, 14);
    EXPECT_EQ(d.closeButton.rect.top, 0);
    EXPECT_TRUE(d.background.IsNull());
}

TEST_F(ThemeFolder, ColourValues)
{
    // The same token rules as for ParseThemeColourText, but read from a file, where the profile
    // reader trims blanks first. Untrimmed, the two blanks before G's 7 would make two empty
    // tokens and the result would be 0x070000.
    WriteTheme(Strips() + "[Colours]\r\n"
                          "A=255 0 255\r\nB=255,0,255\r\nC=255  0 255\r\nD=300 0 0\r\nE=0 128\r\nF=\r\nG=  7 8 9  \r\n"
                          "H=255\t0\t255\r\n");
    const struct {
        const char* key;
        COLORREF expected;
    } cases[] = {
        {"A", 0xFF00FF},       {"B", 0x0000FF}, {"C", 0x0000FF},
        {"D", 0x00002C},       {"E", 0x008000}, {"F", 0x123456},  // empty: the default
        {"G", 0x090807},                                          // blanks around the value are trimmed
        {"H", 0xFF00FF},                                          // tabs separate
        {"Missing", 0x123456},
    };
    for (const auto& c : cases) {
        // The default is a colour that none of the texts produce, so falling back to it cannot be
        // mistaken for a parsed value.
        EXPECT_EQ(ReadThemeColour("Colours", c.key, theme.c_str(), 0x123456), c.expected) << c.key;
    }
    // A missing section gives the default just as a missing key does.
    EXPECT_EQ(ReadThemeColour("NoSuchSection", "A", theme.c_str(), 0x654321), 0x654321u);
}

// A strip or a counted button that cannot be loaded fails the whole description, while a missing
// background does not.
TEST_F(ThemeFolder, FailuresLeaveTheFlagClearAndKeepWhatLoaded)
{
    struct FailCase {
        const char* what;
        std::string text;
    } cases[] = {
        {"no Personality section", "[Colours]\r\nTitleText=1 1 1\r\n"},
        {"no Top key", "[Personality]\r\nLeft=left.bmp\r\nRight=right.bmp\r\nBottom=bottom.bmp\r\n"},
        {"missing strip bitmap",
         "[Personality]\r\nTop=top.bmp\r\nLeft=gone.bmp\r\nRight=right.bmp\r\nBottom=bottom.bmp\r\n"},
        {"button without image", Strips() + "ButtonCount=1\r\n[Button0]\r\nAction=0\r\n"},
        {"button image missing", Strips() + "ButtonCount=1\r\n[Button0]\r\nButtonImage=gone.bmp\r\n"},
        {"fewer button sections than the count", Strips() + "ButtonCount=2\r\n[Button0]\r\nButtonImage=close.bmp\r\n"},
    };
    for (const FailCase& c : cases) {
        WriteTheme(c.text);
        // A new object for each case, so nothing loaded by an earlier case can hide a failure.
        SkinDescription d;
        EXPECT_FALSE(LoadSkinDescription(d, theme.c_str(), nullptr)) << c.what;
        EXPECT_FALSE(d.loaded) << c.what;
    }
    // What loaded before the failure stays.
    WriteTheme("[Personality]\r\nTop=top.bmp\r\nLeft=gone.bmp\r\nRight=right.bmp\r\nBottom=bottom.bmp\r\n");
    SkinDescription d;
    EXPECT_FALSE(LoadSkinDescription(d, theme.c_str(), folder.File("back.bmp").c_str()));
    // The background is already there when the left strip fails, so it is loaded before that
    // strip.
    EXPECT_FALSE(d.background.IsNull());
    EXPECT_FALSE(d.top.IsNull());
    EXPECT_TRUE(d.left.IsNull());
    // right.bmp exists; its absence here shows that loading stops at the first failure.
    EXPECT_TRUE(d.right.IsNull());
    // No theme file at all fails at the first required key.
    SkinDescription none;
    EXPECT_FALSE(LoadSkinDescription(none, folder.File("absent.ini").c_str(), nullptr));
    EXPECT_FALSE(none.loaded);
}

TEST_F(ThemeFolder, MaximizeRestoreAndIgnoredActions)
{
    // Writes all five button sections whatever the count; ButtonCount alone decides how many are
    // read. The XCoord values differ so that the rectangles show which section filled which
    // button.
    const auto sections = [](int count) {
        return Strips() + "ButtonCount=" + std::to_string(count) +
               "\r\n"
               "[Button0]\r\nButtonImage=max.bmp\r\nAction=1\r\nXCoord=40\r\n"
               "[Button1]\r\nButtonImage=gone.bmp\r\nAction=7\r\n"  // ignored, not even loaded
               "[Button2]\r\nButtonImage=restore.bmp\r\nAction=1\r\nXCoord=41\r\n"
               "[Button3]\r\nButtonImage=min.bmp\r\nAction=-1\r\n"
               "[Button4]\r\nButtonImage=third.bmp\r\nAction=1\r\nXCoord=50\r\n";
    };
    // A count of 4 stops before Button4, which leaves two sections with Action 1.
    const std::string two = sections(4);
    WriteTheme(two);
    SkinDescription d;
    ASSERT_TRUE(LoadSkinDescription(d, theme.c_str(), nullptr));
    // The first Action 1 section becomes the maximize button and the next one the restore button.
    // The right side of each rectangle equals its XCoord.
    EXPECT_EQ(d.maximizeButton.rect.right, 40);
    EXPECT_EQ(d.restoreButton.rect.right, 41);
    EXPECT_TRUE(d.closeButton.bitmap.IsNull());
    // min.bmp can be loaded, but its Action of -1 fits no button, so the section is skipped
    // without failing the load.
    EXPECT_TRUE(d.minimizeButton.bitmap.IsNull());

    // A third Action 1 section replaces the restore button.
    WriteTheme(sections(5));
    SkinDescription three;
    ASSERT_TRUE(LoadSkinDescription(three, theme.c_str(), nullptr));
    EXPECT_EQ(three.maximizeButton.rect.right, 40);
    // Still the 48 pixels of max.bmp: the third section left the maximize button alone.
    EXPECT_EQ(three.maximizeButton.bitmap.Width(), 48);
    EXPECT_EQ(three.restoreButton.rect.right, 50);
    EXPECT_EQ(three.restoreButton.rect.left, 35);  // 45 / 3 = 15 wide
    // Without a YCoord the button starts at row 0, so its bottom is the 15-pixel height of
    // third.bmp.
    EXPECT_EQ(three.restoreButton.rect.bottom, 15);
    EXPECT_EQ(three.restoreButton.bitmap.Width(), 45);
}

// Covers sizes that leave no room between the fixed ends of a strip, and a cell count of 0.
TEST_F(ThemeFolder, StripEndsAndCellCountEdges)
{
    WriteTheme(Strips() + "TopTopHeight=10\r\nTopBotHeight=500\r\nLeftTopHeight=30\r\nLeftBotHeight=6\r\n"
                          "ButtonCount=1\r\nButtonImgCount=0\r\n"
                          "[Button0]\r\nButtonImage=wide.bmp\r\nAction=2\r\nXCoord=70\r\nYCoord=1\r\n");
    SkinDescription d;
    ASSERT_TRUE(LoadSkinDescription(d, theme.c_str(), nullptr));
    // 40 - 500 lies before the first end at 10, so the second end moves to 10 + 1, which leaves
    // one pixel to tile.
    EXPECT_EQ(d.topSecondEndStart, 11);   // TopBotHeight beyond the bitmap
    EXPECT_EQ(d.leftSecondEndStart, 31);  // 36 - 6 = 30 is not past the first end
    EXPECT_EQ(d.cellCount, 1);            // ButtonImgCount 0 counts as one cell
    // With one cell the button is as wide as the picture: 70 - 50 = 20. Its bottom is YCoord 1
    // plus a height of 10.
    EXPECT_EQ(d.minimizeButton.rect.left, 20);
    EXPECT_EQ(d.minimizeButton.rect.right, 70);
    EXPECT_EQ(d.minimizeButton.rect.bottom, 11);
}

// Loads three times into the same object. What a later file does not name must be gone, neither
// kept from the file before nor mixed with it.
TEST_F(ThemeFolder, ReloadDropsEveryOldBitmap)
{
    WriteTheme(Strips() + "ButtonCount=2\r\nUsesTran=1\r\n"
                          "[Button0]\r\nButtonImage=close.bmp\r\n"
                          "[Button1]\r\nButtonImage=max.bmp\r\nAction=1\r\n"
                          "[Colours]\r\nBarColor=1 1 1\r\nTransColor=0 255 0\r\n");
    SkinDescription d;
    ASSERT_TRUE(LoadSkinDescription(d, theme.c_str(), folder.File("back.bmp").c_str()));
    ASSERT_FALSE(d.closeButton.bitmap.IsNull());
    // Only the raw handle is kept, because d.top holds another bitmap after the reload.
    const HBITMAP oldTop = d.top.GetSafeHandle();
    ASSERT_EQ(d.barColor, RGB(1, 1, 1));

    // The second file names other strips and one maximize button only.
    ASSERT_TRUE(WriteBmp24(folder.File("top2.bmp"), 60, 40, Solid));
    WriteTheme("[Personality]\r\nTop=top2.bmp\r\nLeft=left.bmp\r\nRight=right.bmp\r\nBottom=bottom.bmp\r\n"
               "ButtonCount=1\r\n[Button0]\r\nButtonImage=restore.bmp\r\nAction=1\r\nXCoord=33\r\n");
    ASSERT_TRUE(LoadSkinDescription(d, theme.c_str(), nullptr));
    EXPECT_TRUE(d.loaded);
    EXPECT_TRUE(d.closeButton.bitmap.IsNull());
    EXPECT_TRUE(d.background.IsNull());
    EXPECT_EQ(d.top.Width(), 60);
    // Half of the 40-pixel height of top2.bmp.
    EXPECT_EQ(d.captionHeight, 20);
    // GetObjectType gives 0 for a handle that no longer names a GDI object.
    EXPECT_EQ(GetObjectType(oldTop), 0u) << "the old top bitmap was deleted";
    // The maximize slot was emptied first, so this is maximize, not restore.
    EXPECT_EQ(d.maximizeButton.rect.right, 33);
    EXPECT_TRUE(d.restoreButton.bitmap.IsNull());
    EXPECT_FALSE(d.usesTran);
    // The second file has no BarColor, so the default replaces the 1 1 1 of the first load.
    EXPECT_EQ(d.barColor, 0xCFCFCFu);

    // A reload that fails leaves the description unloaded and without the old buttons.
    WriteTheme("[Personality]\r\nTop=top.bmp\r\n");
    EXPECT_FALSE(LoadSkinDescription(d, theme.c_str(), nullptr));
    EXPECT_FALSE(d.loaded);
    EXPECT_TRUE(d.maximizeButton.bitmap.IsNull());
    EXPECT_TRUE(d.left.IsNull());
}

// --- main layout -------------------------------------------------------------------

class LayoutFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // CreateDirectoryA makes one level at a time, so skin must exist before skin\xpstyle.
        ASSERT_TRUE(CreateDirectoryA(folder.File("skin").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA(folder.File("skin\\xpstyle").c_str(), nullptr));
    }
    // The tests pass just the root folder to LoadMainLayout, which has to find this path below it.
    void WriteTheme(const std::string& text)
    {
        ASSERT_TRUE(WriteTextFile(folder.File("skin\\xpstyle\\theme.ini"), text));
    }
    // Gives twelve points, of which only DISPLAY1 varies. Its text goes in as it is, so a test can
    // put in a malformed value. LIST2 comes last so that InvalidLayouts can cut it off.
    static std::string Points(const char* display1)
    {
        return std::string("[PLAYPOSITION]\r\nDISPLAY1=") + display1 +
               "\r\nDISPLAY2=(300,200)\r\nSLIDER1=(5,210)\r\nSLIDER2=(300,226)\r\n"
               "PREVBUTTON=(10,240)\r\nPLAYBUTTON=(60,240)\r\nSTOPBUTTON=(110,240)\r\n"
               "PAUSEBUTTON=(160,240)\r\nNEXTBUTTON=(210,240)\r\nADDBUTTON=(260,240)\r\n"
               "LIST1=(5,280)\r\nLIST2=(300,400)\r\n";
    }
    CTempFolder folder;
};

TEST_F(LayoutFolder, ReadsAllTwelvePoints)
{
    // Another section comes first, so the points must be found by section name and not by their
    // place in the file.
    WriteTheme("[Personality]\r\nTop=x.bmp\r\n" + Points("(5,6)"));
    MainLayout layout;
    LoadMainLayout(layout, folder.Path().c_str());
    ASSERT_TRUE(layout.valid);
    EXPECT_EQ(layout.points[MainLayout::Display1].x, 5);
    EXPECT_EQ(layout.points[MainLayout::Display1].y, 6);
    EXPECT_EQ(layout.points[MainLayout::Slider2].x, 300);
    EXPECT_EQ(layout.points[MainLayout::PlayButton].x, 60);
    EXPECT_EQ(layout.points[MainLayout::PauseButton].x, 160);
    EXPECT_EQ(layout.points[MainLayout::AddButton].x, 260);
    EXPECT_EQ(layout.points[MainLayout::List2].y, 400);

    // Section and key names are matched without regard to case.
    std::string lower = Points("(9,9)");
    for (char& ch : lower)
        ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    WriteTheme(lower);
    MainLayout again;
    LoadMainLayout(again, folder.Path().c_str());
    ASSERT_TRUE(again.valid);
    EXPECT_EQ(again.points[MainLayout::Display1].x, 9);
}

// One bad DISPLAY1 makes the whole layout invalid, although the other eleven points are well
// formed. The value "  (7,8)  " passes here, whereas ParseLayoutPoint itself refuses a leading
// blank.
TEST_F(LayoutFolder, PointValuesAsTheProfileReaderHandsThemOver)
{
    // The profile reader trims blanks around a value before it is parsed.
    const struct {
        const char* value;
        bool valid;
        int x;
        int y;
    } cases[] = {
        {"(12,34)", true, 12, 34}, {"(,5)", true, 0, 5},    {"(1,)", true, 1, 0},    {"(1,2)x", true, 1, 2},
        {"  (7,8)  ", true, 7, 8}, {"(1, 2)", false, 0, 0}, {"( 1,2)", false, 0, 0}, {"(-1,2)", false, 0, 0},
        {"(1,2", false, 0, 0},     {"(1,", false, 0, 0},    {"1,2)", false, 0, 0},   {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        WriteTheme(Points(c.value));
        MainLayout layout;
        LoadMainLayout(layout, folder.Path().c_str());
        EXPECT_EQ(layout.valid, c.valid) << '"' << c.value << '"';
        // Coordinates are compared only for accepted values; for a refused one the valid flag is
        // all that counts.
        if (c.valid && layout.valid) {
            EXPECT_EQ(layout.points[MainLayout::Display1].x, c.x) << c.value;
            EXPECT_EQ(layout.points[MainLayout::Display1].y, c.y) << c.value;
        }
    }
}

TEST_F(LayoutFolder, InvalidLayouts)
{
    MainLayout layout;
    LoadMainLayout(layout, folder.Path().c_str());  // no theme file
    EXPECT_FALSE(layout.valid);

    // The second text is cut just before its LIST2 key, so a single missing point is enough to
    // refuse the layout.
    const std::string cases[] = {
        "[Personality]\r\nTop=x.bmp\r\n",                          // no PLAYPOSITION section
        Points("(5,6)").substr(0, Points("(5,6)").find("LIST2")),  // eleven points
    };
    for (const std::string& text : cases) {
        WriteTheme(text);
        layout.valid = true;  // must be cleared
        LoadMainLayout(layout, folder.Path().c_str());
        EXPECT_FALSE(layout.valid) << text;
    }
    WriteTheme(Points("(5,6)"));
    // The file just written is complete, yet with a null folder the layout must stay invalid.
    LoadMainLayout(layout, nullptr);
    EXPECT_FALSE(layout.valid);
}

TEST(SkinFolderPath, ProgramFolderThenSkinStyle)
{
    // Set first because SkinFolder takes no argument and the path expected below is the one for
    // this style.
    SetSkinStyle(SkinStyle::Xp);
    EXPECT_EQ(CurrentSkinStyle(), SkinStyle::Xp);
    char module[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, module, MAX_PATH), 0u);
    std::string folder = module;
    // The + 1 keeps the trailing backslash, which the expected paths of both functions include.
    folder = folder.substr(0, folder.find_last_of('\\') + 1);
    EXPECT_EQ(ProgramFolder(), folder);
    EXPECT_EQ(SkinFolder(), folder + "skin\\xpstyle\\");
}

}  // namespace
