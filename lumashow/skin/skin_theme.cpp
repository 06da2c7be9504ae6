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

std::string ReadThemeString(const char* section, const char* key, const char* themePath, int maxChars)
{
    std::vector<char> buffer(static_cast<std::size_t>(maxChars) + 1, '\0');
    GetPrivateProfileStringA(section, key, "", buffer.data(), static_cast<DWORD>(buffer.size()), themePath);
    return std::string(buffer.data());
}

int ReadThemeInt(const char* section, const char* key, int defaultValue, const char* themePath)
{
    return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, themePath));
}

// Loads the bitmap a theme value names, by the file-name rule.
bool LoadThemeBitmap(CBitmap& bitmap, const char* themePath, const std::string& value)
{
    bitmap.DeleteObject();
    const std::string path = ThemeBitmapPath(themePath, value);
    return LoadPictureFile(bitmap, path.c_str(), 0);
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

bool LoadStrips(SkinDescription& d, const char* themePath)
{
    struct Strip {
        const char* key;
        CBitmap* bitmap;
    };
    const Strip strips[] = {{"Top", &d.top}, {"Left", &d.left}, {"Right", &d.right}, {"Bottom", &d.bottom}};
    for (const Strip& strip : strips) {
        const std::string value = ReadThemeString(kPersonality, strip.key, themePath, kThemeStringChars);
        if (value.empty())
            return false;
        if (!LoadThemeBitmap(*strip.bitmap, themePath, value))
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
    d.captionHeight = top.cy / 2;
    d.leftBorderWidth = left.cx / 2;
    d.rightBorderWidth = right.cx / 2;
    d.bottomBorderHeight = bottom.cy / 2;

    d.topFirstEnd = ReadThemeInt(kPersonality, "TopTopHeight", 0, themePath);
    d.topSecondEndStart =
        StripSecondEndStart(top.cx, d.topFirstEnd, ReadThemeInt(kPersonality, "TopBotHeight", 0, themePath));
    d.leftFirstEnd = ReadThemeInt(kPersonality, "LeftTopHeight", 0, themePath);
    d.leftSecondEndStart =
        StripSecondEndStart(left.cy, d.leftFirstEnd, ReadThemeInt(kPersonality, "LeftBotHeight", 0, themePath));
    d.rightFirstEnd = ReadThemeInt(kPersonality, "RightTopHeight", 0, themePath);
    d.rightSecondEndStart =
        StripSecondEndStart(right.cy, d.rightFirstEnd, ReadThemeInt(kPersonality, "RightBotHeight", 0, themePath));
    d.bottomFirstEnd = ReadThemeInt(kPersonality, "BottomTopHeight", 0, themePath);
    d.bottomSecondEndStart =
        StripSecondEndStart(bottom.cx, d.bottomFirstEnd, ReadThemeInt(kPersonality, "BottomBotHeight", 0, themePath));
}

bool LoadCaptionButtons(SkinDescription& d, const char* themePath)
{
    const int count = ReadThemeInt(kPersonality, "ButtonCount", 0, themePath);
    d.cellCount = CaptionCellCount(ReadThemeInt(kPersonality, "ButtonImgCount", 3, themePath));
    for (int n = 0; n < count; ++n) {
        char section[32];
        wsprintfA(section, "Button%d", n);
        const std::string image = ReadThemeString(section, "ButtonImage", themePath, kThemeStringChars);
        const int action = ReadThemeInt(section, "Action", 0, themePath);
        const int xCoord = ReadThemeInt(section, "XCoord", 0, themePath);
        const int yCoord = ReadThemeInt(section, "YCoord", 0, themePath);
        CaptionButtonSkin* slot = nullptr;
        switch (action) {
        case 0:
            slot = &d.closeButton;
            break;
        case 1:  // the first maximize section is maximize, any later one restore
            slot = d.maximizeButton.bitmap.IsNull() ? &d.maximizeButton : &d.restoreButton;
            break;
        case 2:
            slot = &d.minimizeButton;
            break;
        default:
            continue;
        }
        slot->bitmap.DeleteObject();
        slot->rect = RECT{0, 0, 0, 0};
        if (image.empty() || !LoadThemeBitmap(slot->bitmap, themePath, image))
            return false;
        const SIZE size = slot->bitmap.GetSize();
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
    g_skinStyle = style;
}

SkinStyle CurrentSkinStyle()
{
    return g_skinStyle;
}

std::string SkinFolder()
{
    return ProgramFolder() + "skin\\" + StyleFolderName(g_skinStyle) + "\\";
}

COLORREF ReadThemeColour(const char* section, const char* key, const char* themePath, COLORREF defaultColour)
{
    const std::string value = ReadThemeString(section, key, themePath, kThemeStringChars);
    return ParseThemeColourText(value.c_str(), defaultColour);
}

bool LoadSkinDescription(SkinDescription& d, const char* themePath, const char* backgroundPath)
{
    if (themePath == nullptr)
        return false;
    // 1. Drop what an earlier load left, loaded or not, so no stale bitmap
    //    (a former background, a former maximize button) survives a reload.
    if (d.loaded) {
        d.loaded = false;
        d.barColor = kKeptColourDefault;
        d.menuColor = kKeptColourDefault;
    }
    DropBitmaps(d);
    // 2. Background; failing to load it leaves the description without one.
    if (backgroundPath != nullptr && backgroundPath[0] != '\0') {
        LoadPictureFile(d.background, backgroundPath, 0);
    } else {
        const std::string dialogBmp = ReadThemeString(kPersonality, "DialogBmp", themePath, kThemeStringChars);
        if (!dialogBmp.empty())
            LoadThemeBitmap(d.background, themePath, dialogBmp);
    }
    // 3.-5. The four strips, their halves and their fixed ends.
    if (!LoadStrips(d, themePath))
        return false;
    ReadStripEnds(d, themePath);
    // 6.-7. Caption buttons.
    if (!LoadCaptionButtons(d, themePath))
        return false;
    // 8.-9. Caption text offsets and colours.
    d.textShift = ReadThemeInt(kPersonality, "TextShift", 0, themePath);
    d.textShiftVert = ReadThemeInt(kPersonality, "TextShiftVert", 0, themePath);
    ReadColours(d, themePath);
    d.loaded = true;
    return true;
}

const char* const kMainLayoutKeys[MainLayout::PointCount] = {
    "DISPLAY1",   "DISPLAY2",    "SLIDER1",    "SLIDER2",   "PREVBUTTON", "PLAYBUTTON",
    "STOPBUTTON", "PAUSEBUTTON", "NEXTBUTTON", "ADDBUTTON", "LIST1",      "LIST2",
};

void LoadMainLayout(MainLayout& layout, const char* programFolder)
{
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
        if (!ParseLayoutPoint(value.c_str(), &x, &y))
            return;
        layout.points[i] = POINT{x, y};
    }
    layout.valid = true;
}
