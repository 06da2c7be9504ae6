// Reads the table counts of a language file ("TitleInfoCount" and friends).
// Portable.
#pragma once

#include <string>

// Spaces at both ends are trimmed and letters compared in upper case. A
// leading "-" makes the result negative (else a leading "+" is dropped).
// Text containing "0X" is read as hexadecimal from after the "0X", which may
// be followed only by hexadecimal digits or "."; other text must consist of
// those characters and is read as decimal up to its first non-digit. Any
// other text, and empty text, is worth 0. Values beyond the int range
// saturate.
int ParseLanguageCount(const std::string& text);
