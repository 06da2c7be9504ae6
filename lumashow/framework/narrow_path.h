// Paths for the narrow (code-page) file functions, which are all the player
// uses. A name with letters the system code page lacks (Cyrillic or CJK on a
// Western system) is reached through its short (8.3) form.
//
//   std::string path = NarrowFilePath(widePath);  // "" when unreachable
#pragma once

#include <cstddef>
#include <string>

// The path in the system code page, or "" when one of its characters has no
// place there (the conversion would put '?' in its stead).
std::string PathInCodePage(const std::wstring& path);

// The path as it stands when the code page holds it, else the short form of
// an existing file or folder; "" when neither works (the file system keeps no
// short names, or the file is not there to ask).
std::string NarrowFilePath(const std::wstring& path);

// Code-page text to wide, embedded zeros included; codePage 0 is the
// system code page (CP_ACP), 65001 UTF-8. "" when the text does not convert.
std::wstring WidenText(const std::string& text, unsigned codePage = 0);

// The path for a message: '?' for each letter the code page lacks.
std::string PathForDisplay(const std::wstring& path);

// The longest path the player takes: the narrow file functions stop short
// of MAX_PATH (260) with the drive, the zero and a little room.
constexpr std::size_t kLongestPath = 255;

// A path given from outside (the command line, an entry of a list), made
// absolute against the current folder and checked for the narrow file
// functions: `path` is what they open, or "" when `refusal` says why not;
// `shown` is the full path for a message.
struct CheckedPath {
    enum Refusal { None, TooLong, NoShortName };
    std::string path;
    Refusal refusal = None;
    std::string shown;
};
CheckedPath CheckGivenPath(const std::wstring& given);
