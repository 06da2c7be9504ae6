// Text rules of the skin's theme file and the arithmetic of its frame pieces.
// Pure functions without Windows headers: the Windows loaders in skin_theme.cpp
// read values through the profile functions and hand the text here.
#pragma once

#include <cstdint>
#include <string>

// Colour as the theme holds it: 0x00BBGGRR, red in the low byte.
using ThemeColour = std::uint32_t;

// The most characters a theme string value may carry (the reader's buffer is
// one byte longer for the terminator); longer values are cut.
constexpr int kThemeStringChars = 999;
// Layout points are read into a 256-byte buffer.
constexpr int kLayoutPointChars = 255;

// A colour value "R G B": three tokens, each ending at a blank, tab or line
// feed (consumed) or at the end of the text; a token started at the end of
// the text is empty. A byte above 0x80 opens a two-byte character of the
// system code page and is taken together with the next byte. Each token is
// read like atoi and keeps its low 8 bits. An empty text gives defaultColour.
// Examples: "255 0 255" -> 0xFF00FF, "255,0,255" -> 0x0000FF,
// "255  0 255" -> 0x0000FF (the middle token is empty), "0 128" -> 0x008000.
ThemeColour ParseThemeColourText(const char* text, ThemeColour defaultColour);

// atoi on a token: optional blanks, optional sign, leading digits; no digits
// gives 0; values beyond the int range saturate.
int TokenToInt(const std::string& token);

// A layout point "(x,y)": 1 to 255 characters, "(" first, decimal digits,
// ",", decimal digits, ")"; anything after ")" is ignored. An empty digit run
// reads as 0. Blanks, signs or other characters inside fail, as does a text
// that ends right after the comma, and a coordinate beyond the int range.
bool ParseLayoutPoint(const char* text, int* x, int* y);

// The bitmap file-name rule: only the value's last component counts (after
// its last "\" or "/"); the result is the theme file's folder (cut after its
// last "\" or "/", the separator kept) followed by "/" and that name.
std::string ThemeBitmapPath(const std::string& themePath, const std::string& value);

// Theme integers come from a user's file: each is kept within what it can
// mean before anything is computed from it.
// The widest a window coordinate can be (messages carry them in 16 bits).
constexpr int kMaxWindowCoordinate = 32767;
// The most caption-button sections read from one theme.
constexpr int kMaxCaptionButtonSections = 64;
// value limited to [low, high] (low <= high).
int ClampThemeInt(int value, int low, int high);

// A strip's fixed first end: "...TopHeight" limited to the bitmap's extent.
int StripFirstEnd(int bitmapExtent, int firstEnd);

// Start of a strip's second fixed end: extent - secondEndSize, raised to
// firstEnd + 1 when not greater than firstEnd so the tile keeps a pixel.
int StripSecondEndStart(int bitmapExtent, int firstEnd, int secondEndSize);

// Cells per caption-button bitmap: the theme's "ButtonImgCount", with values
// below 1 treated as 1 (every cell width is divided out of it).
int CaptionCellCount(int buttonImgCount);

// A caption button's rectangle as the description keeps it (horizontal values
// are measured from the window's right edge; the frame turns them into window
// coordinates): {xCoord - cellWidth, yCoord, xCoord, yCoord + bitmapHeight},
// cellWidth = bitmapWidth / cellCount (cellCount below 1 counts as 1).
struct ButtonPlacement {
    int left;
    int top;
    int right;
    int bottom;
};
ButtonPlacement CaptionButtonPlacement(int bitmapWidth, int bitmapHeight, int cellCount, int xCoord, int yCoord);
