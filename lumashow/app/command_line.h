// What the player makes of the text after its name on the command line. The
// whole text is one movie path, unsplit; a shell that quotes a path with
// spaces hands it over as "C:\My movies\a.amv", and then the text inside the
// quotes is the path. Portable.
#pragma once

#include <string>

// True when the text is exactly two double quotes: the program then ends at
// once without a window.
bool IsEmptyQuotedArgument(const std::string& commandLine);

// The movie path the text names: the text itself, or the text inside the
// quotes when it is enclosed in one pair of double quotes (blanks after the
// closing quote are ignored). Empty when there is no path.
std::string MoviePathFromCommandLine(const std::string& commandLine);
// The same for the wide command line.
std::wstring MoviePathFromCommandLine(const std::wstring& commandLine);
