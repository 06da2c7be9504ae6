#include "skin/skin_parse.h"
#include "skin/clamp_int.h"

#include <climits>
#include <cstring>

namespace {

bool IsTokenEnd(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// Takes one token starting at *pos and moves *pos past it and its separator.
std::string TakeToken(const char* text, std::size_t length, std::size_t* pos)
{
    std::string token;
    std::size_t i = *pos;
    while (i < length) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (IsTokenEnd(c)) {
            ++i;  // the separator is consumed
            break;
        }
        token.push_back(static_cast<char>(c));
        ++i;
        // Lead byte of a double-byte character: its trail byte belongs to the
        // token even when it looks like a separator. A lead byte at the very end
        // has no trail byte; stop at the terminator instead of reading past it.
        if (c > 0x80 && i < length) {
            token.push_back(text[i]);
            ++i;
        }
    }
    *pos = i;
    return token;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads a run of decimal digits at text[*pos]; false when the value leaves the
// int range.
bool ReadDigits(const char* text, std::size_t length, std::size_t* pos, int* value)
{
    long long v = 0;
    std::size_t i = *pos;
    while (i < length && IsDigit(text[i])) {
        v = v * 10 + (text[i] - '0');
        if (v > INT_MAX)
            return false;
        ++i;
    }
    *pos = i;
    *value = static_cast<int>(v);
    return true;
}

}  // namespace

int TokenToInt(const std::string& token)
{
    std::size_t i = 0;
    const std::size_t n = token.size();
    while (i < n && (token[i] == ' ' || (token[i] >= '\t' && token[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < n && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    long long v = 0;
    for (; i < n && IsDigit(token[i]); ++i) {
        v = v * 10 + (token[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1)
            break;  // saturates below
    }
    if (negative)
        v = -v;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

ThemeColour ParseThemeColourText(const char* text, ThemeColour defaultColour)
{
    if (text == nullptr || text[0] == '\0')
        return defaultColour;
    const std::size_t length = std::strlen(text);
    std::size_t pos = 0;
    ThemeColour colour = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const std::string token = TakeToken(text, length, &pos);
        const ThemeColour byte = static_cast<ThemeColour>(TokenToInt(token)) & 0xFFu;
        colour |= byte << (8 * channel);
    }
    return colour;
}

bool ParseLayoutPoint(const char* text, int* x, int* y)
{
    if (text == nullptr)
        return false;
    const std::size_t length = std::strlen(text);
    if (length < 1 || length > static_cast<std::size_t>(kLayoutPointChars) || text[0] != '(')
        return false;
    std::size_t pos = 1;
    int px = 0;
    int py = 0;
    if (!ReadDigits(text, length, &pos, &px))
        return false;
    // The comma must be there and must not end the text.
    if (pos >= length || text[pos] != ',' || pos + 1 >= length)
        return false;
    ++pos;
    if (!ReadDigits(text, length, &pos, &py))
        return false;
    if (pos >= length || text[pos] != ')')
        return false;
    *x = px;
    *y = py;
    return true;
}

std::string ThemeBitmapPath(const std::string& themePath, const std::string& value)
{
    const std::size_t folderEnd = themePath.find_last_of("\\/");
    const std::string folder = folderEnd == std::string::npos ? std::string() : themePath.substr(0, folderEnd + 1);
    const std::size_t nameStart = value.find_last_of("\\/");
    const std::string name = nameStart == std::string::npos ? value : value.substr(nameStart + 1);
    return folder + "/" + name;
}

int ClampThemeInt(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

int StripFirstEnd(int bitmapExtent, int firstEnd)
{
    return ClampThemeInt(firstEnd, 0, bitmapExtent < 0 ? 0 : bitmapExtent);
}

int StripSecondEndStart(int bitmapExtent, int firstEnd, int secondEndSize)
{
    const long long start = static_cast<long long>(bitmapExtent) - secondEndSize;
    if (start <= firstEnd)
        return firstEnd == INT_MAX ? INT_MAX : firstEnd + 1;
    return ClampToInt(start);
}

int CaptionCellCount(int buttonImgCount)
{
    return buttonImgCount < 1 ? 1 : buttonImgCount;
}

ButtonPlacement CaptionButtonPlacement(int bitmapWidth, int bitmapHeight, int cellCount, int xCoord, int yCoord)
{
    const int cellWidth = bitmapWidth / CaptionCellCount(cellCount);
    return ButtonPlacement{ClampToInt(static_cast<long long>(xCoord) - cellWidth), yCoord, xCoord,
                           ClampToInt(static_cast<long long>(yCoord) + bitmapHeight)};
}
