// Paths for the narrow (code-page) file functions, which are all the player
// uses. A name with letters the system code page lacks (Cyrillic or CJK on a
// Western system) is reached through its short (8.3) form.
//
//   std::string path = NarrowFilePath(widePath);  // "" when unreachable
#pragma once

#include <string>

// The path in the system code page, or "" when one of its characters has no
// place there (the conversion would put '?' in its stead).
std::string PathInCodePage(const std::wstring& path);

// The path as it stands when the code page holds it, else the short form of
// an existing file or folder; "" when neither works (the file system keeps no
// short names, or the file is not there to ask).
std::string NarrowFilePath(const std::wstring& path);

// The path for a message: '?' for each letter the code page lacks.
std::string PathForDisplay(const std::wstring& path);
