/*
 * Turns a theme's ini file into a SkinDescription (bitmaps, frame measures, caption buttons,
 * colours) and into the main window's layout points. Text is read through the Windows profile
 * functions and handed to the parsing and clamping functions of skin_parse before anything is
 * computed from it. LoadSkinDescription runs the steps in a fixed order, because strip measures
 * and button rectangles come from the sizes of bitmaps already loaded, and it sets the loaded flag
 * last. The chosen style, one variable for the whole program, decides the folder that SkinFolder
 * and LoadMainLayout build.
 */
#include "skin/skin_theme.h"

#include <vector>

namespace {

// Written at start-up and by the main window's constructor, both on the UI
// thread, before anything reads it.
SkinStyle g_skinStyle = SkinStyle::Xp;

const char* StyleFolderName(SkinStyle style)
{
    switch (style) {
    case SkinStyle::Xp:
        break;
    }
    return "xpstyle";
}

constexpr char kPersonality[] = "Personality";
constexpr char kColours[] = "Colours";
constexpr COLORREF kKeptColourDefault = 0xCFCFCF;

// A missing file, section or key gives the same empty string as a key without a value, so callers
// treat both as absent. Pass a path with its folder: the profile functions look for a bare file
// name in the Windows folder.
std::string ReadThemeString(const char* section, const char* key, const char* themePath, int maxChars)
{
    std::vector<char> buffer(static_cast<std::size_t>(maxChars) + 1, '\0');
    GetPrivateProfileStringA(section, key, "", buffer.data(), static_cast<DWORD>(buffer.size()), themePath);
    return std::string(buffer.data());
}

int ReadThemeInt(const char* section, const char* key, int defaultValue, const char* themePath)
{
    // The API returns an unsigned number; the cast brings a negative entry such as -12 back as
    // -12. The default applies only when the key is missing.
    return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, themePath));
}

// Keeps the first file that failed, for the caller's one message.
void NoteFailure(std::string* failedFile, const std::string& path)
{
    if (failedFile && failedFile->empty())
        *failedFile = path;
}

// Loads the bitmap a theme value names, by the file-name rule.
bool LoadThemeBitmap(CBitmap& bitmap, const char* themePath, const std::string& value, std::string* failedFile)
{
    bitmap.DeleteObject();
    const std::string path = ThemeBitmapPath(themePath, value);
    if (LoadPictureFile(bitmap, path.c_str(), 0))
        return true;
    // An empty value resolves to the folder and a bare "/", which names no file, so the theme file
    // itself is reported.
    NoteFailure(failedFile, value.empty() ? std::string(themePath) : path);
    return false;
}

void DropBitmaps(SkinDescription& d)
{
    d.background.DeleteObject();
    d.top.DeleteObject();
    d.left.DeleteObject();
    d.right.DeleteObject();
    d.bottom.DeleteObject();
    for (CaptionButtonSkin* button : {&d.closeButton, &d.maximizeButton, &d.restoreButton, &d.minimizeButton}) {
        button->bitmap.DeleteObject();
        button->rect = RECT{0, 0, 0, 0};
    }
}

bool LoadStrips(SkinDescription& d, const char* themePath, std::string* failedFile)
{
    struct Strip {
        const char* key;
        CBitmap* bitmap;
    };
    const Strip strips[] = {{"Top", &d.top}, {"Left", &d.left}, {"Right", &d.right}, {"Bottom", &d.bottom}};
    for (const Strip& strip : strips) {
        const std::string value = ReadThemeString(kPersonality, strip.key, themePath, kThemeStringChars);
        // All four strips are required. A missing entry is noted against the theme file, a bitmap
        // that will not load against its own path.
        if (value.empty()) {
            NoteFailure(failedFile, themePath);
            return false;
        }
        if (!LoadThemeBitmap(*strip.bitmap, themePath, value, failedFile))
            return false;
    }
    return true;
}

void ReadStripEnds(SkinDescription& d, const char* themePath)
{
    const SIZE top = d.top.GetSize();
    const SIZE left = d.left.GetSize();
    const SIZE right = d.right.GetSize();
    const SIZE bottom = d.bottom.GetSize();
    // Each strip bitmap holds two halves across its thickness, so the frame is half as thick as
    // the bitmap: a top bitmap 60 pixels high gives a caption of 30, and so does one of 61.
    d.captionHeight = top.cy / 2;
    d.leftBorderWidth = left.cx / 2;
    d.rightBorderWidth = right.cx / 2;
    d.bottomBorderHeight = bottom.cy / 2;

    // The fixed ends lie within their bitmap; the tile is what is left.
    auto firstEnd = [themePath](const char* key, int extent) {
        return StripFirstEnd(extent, ReadThemeInt(kPersonality, key, 0, themePath));
    };
    auto secondEnd = [themePath](const char* key, int extent) {
        return ClampThemeInt(ReadThemeInt(kPersonality, key, 0, themePath), 0, extent < 0 ? 0 : extent);
    };
    // The keys say Height for every strip, but top and bottom are measured along their width. With
    // a top bitmap 200 wide, ends of 50 and 40 give 50 and 160, leaving 110 pixels to tile. Ends
    // of 150 and 80 would overlap (200 - 80 = 120), so the second start becomes 151 and one pixel
    // remains.
    d.topFirstEnd = firstEnd("TopTopHeight", top.cx);
    d.topSecondEndStart = StripSecondEndStart(top.cx, d.topFirstEnd, secondEnd("TopBotHeight", top.cx));
    d.leftFirstEnd = firstEnd("LeftTopHeight", left.cy);
    d.leftSecondEndStart = StripSecondEndStart(left.cy, d.leftFirstEnd, secondEnd("LeftBotHeight", left.cy));
    d.rightFirstEnd = firstEnd("RightTopHeight", right.cy);
    d.rightSecondEndStart = StripSecondEndStart(right.cy, d.rightFirstEnd, secondEnd("RightBotHeight", right.cy));
    d.bottomFirstEnd = firstEnd("BottomTopHeight", bottom.cx);
    d.bottomSecondEndStart =
        StripSecondEndStart(bottom.cx, d.bottomFirstEnd, secondEnd("BottomBotHeight", bottom.cx));
}

// A position or offset of the frame, kept within a window's coordinates.
int ReadThemeCoordinate(const char* section, const char* key, const char* themePath)
{
    return ClampThemeInt(ReadThemeInt(section, key, 0, themePath), -kMaxWindowCoordinate, kMaxWindowCoordinate);
}

bool LoadCaptionButtons(SkinDescription& d, const char* themePath, std::string* failedFile)
{
    const int count =
        ClampThemeInt(ReadThemeInt(kPersonality, "ButtonCount", 0, themePath), 0, kMaxCaptionButtonSections);
    d.cellCount = CaptionCellCount(ReadThemeInt(kPersonality, "ButtonImgCount", 3, themePath));
    for (int n = 0; n < count; ++n) {
        char section[32];
        // The count is capped at 64, so the longest name is "Button63", well within the buffer.
        wsprintfA(section, "Button%d", n);
        const std::string image = ReadThemeString(section, "ButtonImage", themePath, kThemeStringChars);
        const int action = ReadThemeInt(section, "Action", 0, themePath);
        const int xCoord = ReadThemeCoordinate(section, "XCoord", themePath);
        const int yCoord = ReadThemeCoordinate(section, "YCoord", themePath);
        CaptionButtonSkin* slot = nullptr;
        switch (action) {
        case 0:
            slot = &d.closeButton;
            break;
        case 1:  // the first maximize section is maximize, any later one restore
            // An empty maximize bitmap is what marks the first section, so the slots must have
            // been emptied before this loop; otherwise a reload would put the maximize picture
            // into the restore slot.
            slot = d.maximizeButton.bitmap.IsNull() ? &d.maximizeButton : &d.restoreButton;
            break;
        case 2:
            slot = &d.minimizeButton;
            break;
        default:
            // Goes on to the next section without loading the image, so a bad picture under an
            // unknown action does not fail the theme.
            continue;
        }
        // A later section for the same slot replaces the earlier one, rectangle included.
        slot->bitmap.DeleteObject();
        slot->rect = RECT{0, 0, 0, 0};
        if (!LoadThemeBitmap(slot->bitmap, themePath, image, failedFile))
            return false;
        const SIZE size = slot->bitmap.GetSize();
        // A 96 by 24 bitmap of 3 cells with XCoord 40 and YCoord 6 gives left 8, top 6, right 40,
        // bottom 30.
        const ButtonPlacement place = CaptionButtonPlacement(size.cx, size.cy, d.cellCount, xCoord, yCoord);
        slot->rect = RECT{place.left, place.top, place.right, place.bottom};
    }
    return true;
}

void ReadColours(SkinDescription& d, const char* themePath)
{
    const COLORREF captionText = GetSysColor(COLOR_CAPTIONTEXT);
    d.titleText = ReadThemeColour(kColours, "TitleText", themePath, captionText);
    // The inactive caption defaults to the active caption-text colour too.
    d.inactiveTitleText = ReadThemeColour(kColours, "InactiveTitleText", themePath, captionText);
    d.usesTran = ReadThemeInt(kPersonality, "UsesTran", 0, themePath) != 0;
    // Without transparency transColor is not touched and may still hold an earlier theme's value,
    // so it means something only while usesTran is true.
    if (d.usesTran)
        d.transColor = ReadThemeColour(kColours, "TransColor", themePath, 0xFF00FF);
    d.barColor = ReadThemeColour(kColours, "BarColor", themePath, kKeptColourDefault);
    d.menuColor = ReadThemeColour(kColours, "MenuColor", themePath, kKeptColourDefault);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    d.buttonFace = ReadThemeColour(kColours, "ButtonFace", themePath, face);
    d.buttonText = ReadThemeColour(kColours, "ButtonText", themePath, GetSysColor(COLOR_BTNTEXT));
    d.buttonHilight = ReadThemeColour(kColours, "ButtonHilight", themePath, face);
    d.buttonFocus = ReadThemeColour(kColours, "ButtonFocus", themePath, face);
}

}  // namespace

void SetSkinStyle(SkinStyle style)
{
    // Affects only paths built from now on; descriptions already loaded keep their bitmaps.
    g_skinStyle = style;
}

SkinStyle CurrentSkinStyle()
{
    return g_skinStyle;
}

std::string SkinFolder()
{
    // No separator is added after ProgramFolder(), so its result must end with one. The trailing
    // backslash here lets callers append a file name directly.
    return ProgramFolder() + "skin\\" + StyleFolderName(g_skinStyle) + "\\";
}

COLORREF ReadThemeColour(const char* section, const char* key, const char* themePath, COLORREF defaultColour)
{
    const std::string value = ReadThemeString(section, key, themePath, kThemeStringChars);
    return ParseThemeColourText(value.c_str(), defaultColour);
}

// Returns false when a strip or a caption button's bitmap cannot be loaded. A background failure
// is only noted, so true can come back with failedFile filled. Pass failedFile empty, because a
// string that already has text is never overwritten.
bool LoadSkinDescription(SkinDescription& d, const char* themePath, const char* backgroundPath,
                         std::string* failedFile)
{
    if (themePath == nullptr)
        return false;
    // 1. Drop what an earlier load left, loaded or not, so no stale bitmap
    //    (a former background, a former maximize button) survives a reload.
    if (d.loaded) {
        // Cleared before any loading, so each later failure leaves the description marked
        // unloaded. The two colours are reset here because a failed load never reaches
        // ReadColours.
        d.loaded = false;
        d.barColor = kKeptColourDefault;
        d.menuColor = kKeptColourDefault;
    }
    DropBitmaps(d);
    // 2. Background; failing to load it leaves the description without one.
    if (backgroundPath != nullptr && backgroundPath[0] != '\0') {
        // A path given by the caller is used as it stands and wins over the theme's DialogBmp,
        // which is not tried even if this load fails.
        if (!LoadPictureFile(d.background, backgroundPath, 0))
            NoteFailure(failedFile, backgroundPath);
    } else {
        const std::string dialogBmp = ReadThemeString(kPersonality, "DialogBmp", themePath, kThemeStringChars);
        if (!dialogBmp.empty())
            LoadThemeBitmap(d.background, themePath, dialogBmp, failedFile);
    }
    // 3.-5. The four strips, their halves and their fixed ends.
    if (!LoadStrips(d, themePath, failedFile))
        return false;
    ReadStripEnds(d, themePath);
    // 6.-7. Caption buttons.
    if (!LoadCaptionButtons(d, themePath, failedFile))
        return false;
    // 8.-9. Caption text offsets and colours.
    d.textShift = ReadThemeCoordinate(kPersonality, "TextShift", themePath);
    d.textShiftVert = ReadThemeCoordinate(kPersonality, "TextShiftVert", themePath);
    ReadColours(d, themePath);
    d.loaded = true;
    return true;
}

// The position in this array is the index into MainLayout's points, so the order must match that
// numbering.
const char* const kMainLayoutKeys[MainLayout::PointCount] = {
    "DISPLAY1",   "DISPLAY2",    "SLIDER1",    "SLIDER2",   "PREVBUTTON", "PLAYBUTTON",
    "STOPBUTTON", "PAUSEBUTTON", "NEXTBUTTON", "ADDBUTTON", "LIST1",      "LIST2",
};

void LoadMainLayout(MainLayout& layout, const char* programFolder)
{
    // Stays false unless every point parses. An early return can leave some points already
    // overwritten, so check valid before using them.
    layout.valid = false;
    if (programFolder == nullptr)
        return;
    const std::string themePath = std::string(programFolder) + "skin\\" + StyleFolderName(g_skinStyle) + "\\theme.ini";
    const DWORD attributes = GetFileAttributesA(themePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    for (int i = 0; i < MainLayout::PointCount; ++i) {
        const std::string value =
            ReadThemeString("PLAYPOSITION", kMainLayoutKeys[i], themePath.c_str(), kLayoutPointChars);
        int x = 0;
        int y = 0;
        // A missing key reads as empty text and fails here, while "(12,34)" gives x 12 and y 34.
        if (!ParseLayoutPoint(value.c_str(), &x, &y))
            return;
        layout.points[i] = POINT{x, y};
    }
    layout.valid = true;
}
