#include "controls/compact_text.h"

#include <vector>

namespace {

// Byte offsets at which the characters after the first one start, plus the
// text length: every candidate prefix length, shortest first.
std::vector<std::size_t> PrefixEnds(const std::string& text, const CharLengthFn& charLength)
{
    std::vector<std::size_t> ends;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t step = charLength ? charLength(std::string_view(text).substr(at)) : 1;
        if (step == 0)
            step = 1;
        at = at + step < text.size() ? at + step : text.size();
        ends.push_back(at);
    }
    return ends;
}

}  // namespace

std::string CompactText(const std::string& text, int available, const TextWidthFn& width,
                        const CharLengthFn& charLength)
{
    if (text.empty() || width(text) <= available)
        return text;

    const std::vector<std::size_t> ends = PrefixEnds(text, charLength);
    const std::size_t firstChar = ends.front();
    const int dotsWidth = width("...");
    auto prefixFits = [&](std::size_t end) {
        return width(std::string_view(text).substr(0, end)) + dotsWidth <= available;
    };

    // Prefixes shorter than the whole text (ends[0 .. count-1]), longest
    // wanted. The drawn width of a prefix never shrinks as it grows, so a
    // binary search finds the same prefix as trying them from the longest down.
    const std::size_t count = ends.size() - 1;
    if (count > 0 && prefixFits(ends[0])) {
        std::size_t low = 0, high = count - 1;  // ends[low] fits
        while (low < high) {
            const std::size_t middle = (low + high + 1) / 2;
            if (prefixFits(ends[middle]))
                low = middle;
            else
                high = middle - 1;
        }
        return text.substr(0, ends[low]) + "...";
    }

    const std::string first = text.substr(0, firstChar);
    for (const char* dots : {"..", "."}) {
        const std::string candidate = first + dots;
        if (width(candidate) <= available)
            return candidate;
    }
    return first;
}
