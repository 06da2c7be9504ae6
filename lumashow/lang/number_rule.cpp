/*
 * Turns the count text of a language file into an int; text that breaks the rule gives 0 instead
 * of an error. ParseLanguageCount trims, raises to upper case, takes off one sign and picks the
 * base, then ReadDigits adds up the digits.
 */
#include "lang/number_rule.h"

#include <cctype>
#include <climits>

namespace {

bool IsHexOrDot(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) || c == '.';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return c - 'A' + 10;  // the text is upper case here
}

// Accumulates digits of the given base up to the first character that is
// not one, saturating at INT_MAX.
long long ReadDigits(const std::string& digits, int base)
{
    long long value = 0;
    for (char c : digits) {
        int d;
        if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
            d = HexValue(c);
        else if (c >= '0' && c <= '9')
            d = c - '0';
        else
            break;
        // The value is at most INT_MAX before this step, so times 16 plus 15 still fits a long
        // long.
        value = value * base + d;
        if (value > INT_MAX)
            return INT_MAX;
    }
    return value;
}

}  // namespace

int ParseLanguageCount(const std::string& input)
{
    size_t first = input.find_first_not_of(' ');
    if (first == std::string::npos)
        return 0;
    size_t last = input.find_last_not_of(' ');
    std::string text = input.substr(first, last - first + 1);
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    bool negative = false;
    // One sign is removed; in "+-3" the "-" remains and fails the character check, giving 0.
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.erase(0, 1);
    } else if (!text.empty() && text[0] == '+') {
        text.erase(0, 1);
    }

    long long value;
    // The mark may stand anywhere: "A0X1F" is read from "1F", giving 31.
    size_t hexMark = text.find("0X");
    if (hexMark != std::string::npos) {
        std::string digits = text.substr(hexMark + 2);
        for (char c : digits)
            if (!IsHexOrDot(c))
                return 0;
        value = ReadDigits(digits, 16);
    } else {
        for (char c : text)
            if (!IsHexOrDot(c))
                return 0;
        value = ReadDigits(text, 10);
    }
    return static_cast<int>(negative ? -value : value);
}
