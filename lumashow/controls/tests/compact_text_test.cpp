// Shortening cell texts with dots, measured with a made-up proportional font.
#include "controls/compact_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Dots 2 px, 'W' 9 px, every other byte 5 px.
int FakeWidth(std::string_view text)
{
    int width = 0;
    for (char c : text)
        width += c == '.' ? 2 : c == 'W' ? 9 : 5;
    return width;
}

struct Case {
    const char* text;
    int available;
    const char* shown;
};

TEST(CompactText, KeepsWhatFitsAndCutsTheRestWithDots)
{
    const Case cases[] = {
        {"", 0, ""},
        {"abc", 15, "abc"},         // exactly fits
        {"abcdef", 29, "abcd..."},  // 4*5 + 6 = 26 fits, 5*5 + 6 = 31 does not
        {"abcdef", 26, "abcd..."},  // boundary: prefix plus dots exactly fits
        {"abcdef", 25, "abc..."},
        {"aWWWW", 19, "a..."},  // wide characters after the first
        {"aWWWW", 20, "aW..."},
        {"abcdef", 11, "a..."},  // one character and three dots: 5 + 6
        {"abcdef", 10, "a.."},   // no prefix fits with "...", "a.." = 9
        {"abcdef", 8, "a."},     // "a." = 7
        {"abcdef", 6, "a"},      // not even "a.": first character alone
        {"abcdef", 0, "a"},      // nothing fits: still the first character
        {"Wabc", 3, "W"},
        {"ab", 9, "a.."},  // a one-character prefix is the only prefix
        {"a", 1, "a"},     // a single character that does not fit stays
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompactText(c.text, c.available, FakeWidth), c.shown) << c.text << " in " << c.available << " px";
}

TEST(CompactText, NeverSplitsADoubleByteCharacter)
{
    // Bytes >= 0x81 lead a two-byte character, as in the Chinese code pages.
    const auto charLength = [](std::string_view rest) -> std::size_t {
        return static_cast<unsigned char>(rest[0]) >= 0x81 && rest.size() > 1 ? 2 : 1;
    };
    const std::string text = "\xC4\xE3\xBA\xC3xy";  // two double-byte characters and "xy": 30 px
    EXPECT_EQ(CompactText(text, 24, FakeWidth, charLength), "\xC4\xE3...");  // 20 + 6 = 26 > 24
    EXPECT_EQ(CompactText(text, 26, FakeWidth, charLength), "\xC4\xE3\xBA\xC3...");
    EXPECT_EQ(CompactText(text, 21, FakeWidth, charLength), "\xC4\xE3...");  // never "\xC4\xE3\xBA..."
    EXPECT_EQ(CompactText(text, 12, FakeWidth, charLength), "\xC4\xE3.");
    EXPECT_EQ(CompactText(text, 2, FakeWidth, charLength), "\xC4\xE3");
    // A lead byte at the very end is a character of its own.
    EXPECT_EQ(CompactText("ab\xC4", 14, FakeWidth, charLength), "a...");
}

// The rule as written, trying prefixes from the longest down.
std::string LongestPrefixFirst(const std::string& text, int available)
{
    if (text.empty() || FakeWidth(text) <= available)
        return text;
    for (size_t n = text.size() - 1; n >= 1; --n) {
        if (FakeWidth(text.substr(0, n)) + FakeWidth("...") <= available)
            return text.substr(0, n) + "...";
    }
    for (const char* dots : {"..", "."}) {
        if (FakeWidth(text.substr(0, 1) + dots) <= available)
            return text.substr(0, 1) + dots;
    }
    return text.substr(0, 1);
}

TEST(CompactText, FindsTheLongestFittingPrefixForAnyWidth)
{
    std::mt19937 random(7);
    const std::string alphabet = "aW.b";
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 40, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        const int available = static_cast<int>(random() % 200);
        ASSERT_EQ(CompactText(text, available, FakeWidth), LongestPrefixFirst(text, available))
            << '"' << text << "\" in " << available << " px";
    }
}

}  // namespace
