// The skin folder, its theme file ("theme.ini") and the records the theme
// file fills: the frame description of a skinned window and the main
// window's control layout. Windows only; the text rules live in skin_parse.h.
#pragma once

#include <windows.h>

#include <string>

#include "framework/win_app.h"  // ProgramFolder
#include "skin/picture.h"
#include "skin/skin_parse.h"

// Process-wide skin style: selects the folder under "skin\" that every skin
// path is built from. Set at start-up and again when the main window object
// is constructed; read on the UI thread.
enum class SkinStyle { Xp };
void SetSkinStyle(SkinStyle style);
SkinStyle CurrentSkinStyle();

// The folder holding the program file (ending with a backslash) followed by
// "skin\<style>\", e.g. "C:\Clipdeck\skin\xpstyle\".
std::string SkinFolder();

// One caption button of a skinned frame: its bitmap (cells side by side) and
// its rectangle {XCoord - cell width, YCoord, XCoord, YCoord + bitmap height};
// the horizontal values count leftwards from the window's right edge.
struct CaptionButtonSkin {
    CBitmap bitmap;
    RECT rect{0, 0, 0, 0};
};

// A skinned window's frame, as read from the theme file. Owned by the
// window's frame skin; UI thread only.
struct SkinDescription {
    CBitmap background;  // may be empty
    CBitmap top;         // active half above, inactive half below
    CBitmap left;        // active half left, inactive half right
    CBitmap right;
    CBitmap bottom;

    int captionHeight = 0;       // top height / 2
    int leftBorderWidth = 0;     // left width / 2
    int rightBorderWidth = 0;    // right width / 2
    int bottomBorderHeight = 0;  // bottom height / 2

    // Fixed ends of each strip and the start of its second end (pixels). In
    // the horizontal strips these are columns, in the vertical ones rows.
    int topFirstEnd = 0;
    int topSecondEndStart = 0;
    int leftFirstEnd = 0;
    int leftSecondEndStart = 0;
    int rightFirstEnd = 0;
    int rightSecondEndStart = 0;
    int bottomFirstEnd = 0;
    int bottomSecondEndStart = 0;

    CaptionButtonSkin closeButton;
    CaptionButtonSkin maximizeButton;
    CaptionButtonSkin restoreButton;
    CaptionButtonSkin minimizeButton;
    int cellCount = 3;  // cells per caption-button bitmap, at least 1

    int textShift = 0;      // caption text left edge, from the window's left
    int textShiftVert = 0;  // caption text top, from the window's top

    COLORREF titleText = 0;
    COLORREF inactiveTitleText = 0;
    COLORREF transColor = 0xFF00FF;
    // Kept with the skin; nothing draws with these.
    COLORREF barColor = 0xCFCFCF;
    COLORREF menuColor = 0xCFCFCF;
    COLORREF buttonFace = 0;
    COLORREF buttonText = 0;
    COLORREF buttonHilight = 0;
    COLORREF buttonFocus = 0;

    bool usesTran = false;
    bool loaded = false;
};

// Fills description from the theme file themePath. backgroundPath, when not
// null or empty, is loaded unchanged as the client background; otherwise the
// theme's "DialogBmp" is. Bitmaps held from an earlier load (successful or
// not) are dropped first. Returns true and sets the loaded flag when every
// strip and every named caption button loaded; on failure returns false at
// once, keeping what was loaded so far, with the loaded flag clear.
// failedFile, when given, receives the first file that did not load (a
// picture, or the theme file itself when it names no strip), so that the
// user can be told which one; it is left alone when every file loaded, the
// background included.
bool LoadSkinDescription(SkinDescription& description, const char* themePath, const char* backgroundPath,
                         std::string* failedFile = nullptr);

// A colour "R G B" from section/key of the theme file; defaultColour when the
// value is empty or missing.
COLORREF ReadThemeColour(const char* section, const char* key, const char* themePath, COLORREF defaultColour);

// Main window control positions from section "PLAYPOSITION", client pixels.
struct MainLayout {
    enum Point {
        Display1,
        Display2,
        Slider1,
        Slider2,
        PrevButton,
        PlayButton,
        StopButton,
        PauseButton,
        NextButton,
        AddButton,
        List1,
        List2,
        PointCount
    };
    POINT points[PointCount] = {};
    bool valid = false;
};

// The theme keys of MainLayout's points, in the order of MainLayout::Point.
extern const char* const kMainLayoutKeys[MainLayout::PointCount];

// Reads the twelve points of "PLAYPOSITION" from programFolder +
// "skin\<style>\theme.ini"; sets valid only when the file exists and all
// twelve parse. programFolder ends with a backslash.
void LoadMainLayout(MainLayout& layout, const char* programFolder);
