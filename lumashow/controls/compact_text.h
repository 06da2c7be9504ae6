// Shortening a cell text with dots so that it fits a given width. Pure logic:
// the caller supplies how wide a piece of text is drawn and where characters
// start (double-byte code pages), so the rule is tested without Windows.
//
//   std::string shown = CompactText(path, textRect.right - textRect.left,
//       [&](std::string_view piece) { return dc.GetTextExtent(std::string(piece)).cx; });
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Width in pixels of a piece of text as it would be drawn.
using TextWidthFn = std::function<int(std::string_view)>;
// Number of bytes of the character that starts at text[0] (1, or 2 for the
// lead byte of a double-byte character); never 0.
using CharLengthFn = std::function<std::size_t(std::string_view)>;

// Returns `text` when it fits `available` pixels. Otherwise the longest
// prefix that fits together with "..." followed by "..."; when no prefix of
// at least one character does, the first character followed by ".." or "."
// (whichever fits first), or the first character alone. A prefix always ends
// on a character boundary as `charLength` tells (one byte per character when
// it is empty).
std::string CompactText(const std::string& text, int available, const TextWidthFn& width,
                        const CharLengthFn& charLength = {});
