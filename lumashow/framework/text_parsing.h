// Pure text helpers of the window framework. They need no Windows headers and
// are built into clipdeck_framework_portable, so they are tested natively.
//
//   const char* args = CommandLineAfterProgramName(GetCommandLineA());
//   std::vector<std::string> paths = SplitSelectedPaths(ofn.lpstrFile, ofn.nMaxFile);
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Returns the part of a process command line that follows the program name,
// the way the system's start-up code hands it to WinMain: the program name
// ends at the first blank (space, tab or any control character) outside double
// quotes, and the blanks after it are skipped. Everything else - quotes,
// inner and trailing blanks - stays as it is. Never null; points into
// `commandLine` (an empty string for a null argument).
const char* CommandLineAfterProgramName(const char* commandLine);
// The same for the wide command line, which keeps the letters of a name that
// the narrow one turned into '?'.
const wchar_t* CommandLineAfterProgramName(const wchar_t* commandLine);

// Splits the file-name buffer that an explorer-style open dialog with
// multiple selection fills:
//   one file:    "C:\\dir\\a.amv\0\0"        -> { "C:\\dir\\a.amv" }
//   many files:  "C:\\dir\0a.amv\0b.amv\0\0" -> { "C:\\dir\\a.amv", "C:\\dir\\b.amv" }
// Folder and name are joined with one backslash ("C:\\" + "a.amv" gives
// "C:\\a.amv"). Nothing past `bufferChars` is read; a name without its
// terminating zero inside the buffer is dropped rather than returned cut.
std::vector<std::string> SplitSelectedPaths(const char* buffer, std::size_t bufferChars);
// The same for the wide dialog, which keeps the letters of a name that the
// system code page lacks.
std::vector<std::wstring> SplitSelectedPaths(const wchar_t* buffer, std::size_t bufferChars);

// Turns a filter in the "text|pattern|text|pattern|" form into the
// zero-separated, double-zero-terminated form of the open-file dialog.
// A missing final '|' is tolerated.
std::string FilterToDialogForm(const std::string& barSeparated);
