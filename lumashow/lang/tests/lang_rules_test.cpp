// The language-file rules that need no Windows: the count number rule, the
// choice of section, the built-in texts and how a file's keys replace them.
#include "lang/language_table.h"
#include "lang/number_rule.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace {

// One input text and the count it must give.
struct CountCase {
    const char* text;
    int value;
};

// Covers the count rule at its edges. "12.5" and "1A" pass the character check but stop at the
// first non-digit, giving 12 and 1, while "26x" and "2 6" fail the check and give 0. "0x" leaves
// no digits and is 0 too.
TEST(LanguageCountRule, ReadsTheCountsOfRealFiles)
{
    const CountCase cases[] = {
        {"26", 26},
        {" +26 ", 26},
        {"0x1A", 26},
        {"0X1a", 26},
        {"  0x1A  ", 26},
        {"-5", -5},
        {"-0x10", -16},
        {"+0", 0},
        {"12.5", 12},
        {"1A", 1},
        {"0x1A.", 26},
        {"", 0},
        {"   ", 0},
        {"abc", 0},
        {"26x", 0},
        {"2 6", 0},
        {"0x1G", 0},
        {"0x", 0},
        {"+-3", 0},
        {"99999999999", 2147483647},
        {"0x7FFFFFFFFF", 2147483647},
        {"007", 7},
        {"A0x1F", 31},
    };
    for (const CountCase& c : cases)
        EXPECT_EQ(ParseLanguageCount(c.text), c.value) << "text \"" << c.text << "\"";
}

// Identifiers that share their low byte with a Chinese one, 0x0004 and 0x1404, must still give
// "English"; this fails if someone compares the primary language alone.
TEST(LanguageSection, WholeIdentifierChoosesTheSection)
{
    const std::pair<unsigned, const char*> cases[] = {
        {0x0804, "Chinese(P.R.C)"},  {0x0404, "Chinese(Taiwan)"}, {0x0C04, "Chinese(Taiwan)"},
        {0x1004, "Chinese(Taiwan)"}, {0x0409, "English"},         {0x0809, "English"},
        {0x0004, "English"},         {0x1404, "English"},         {0x0411, "English"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(LanguageSectionFor(c.first), c.second) << std::hex << c.first;
}

// Pins texts to their slot numbers, which the array sizes alone cannot do: a swap inside an array
// would pass the static asserts.
TEST(LanguageTableBuiltIn, HoldsTheEnglishTexts)
{
    CLanguageTable table;
    EXPECT_EQ(table.TitleInfo[0], "Error");
    EXPECT_EQ(table.TitleInfo[3], "Success");
    EXPECT_EQ(table.DebugInfo[1], "Can not open file %s!");
    EXPECT_EQ(table.DebugInfo[26], "Please install codec for %s");
    // The first slot after the 27 built-in texts must be empty.
    EXPECT_TRUE(table.DebugInfo[27].empty());
    EXPECT_EQ(table.UIInfo[0], "Clipdeck");
    EXPECT_EQ(table.UIInfo[27], "File name");
    EXPECT_EQ(table.UIInfo[49], "Time");
    EXPECT_EQ(table.UIInfo[60], "Adjust");
    EXPECT_FALSE(table.UIInfo[19].empty());
    EXPECT_EQ(table.UIInfo[61], "Not AMV movies, left out:");
    EXPECT_EQ(table.UIInfo[62], "No short name for a name the system code page lacks, left out:");
    EXPECT_EQ(table.UIInfo[63], "Paths over 255 characters, left out:");
    EXPECT_EQ(table.UIInfo[64], "Nothing to play, skipped:");
    EXPECT_EQ(table.UIInfo[65], "Not a playlist (not text, or lines or the file too long), nothing added from it:");
    EXPECT_EQ(table.UIInfo[66], "Save playlist...");
    EXPECT_EQ(table.UIInfo[67], "Snapshot");
    EXPECT_EQ(table.UIInfo[68], "Saved: %s");
    EXPECT_EQ(table.UIInfo[69], "Snapshot not saved: %s");
    EXPECT_TRUE(table.UIInfo[70].empty());
    EXPECT_TRUE(table.UIInfo[99].empty());
    // The four labels must have equal length, or the values after them would no longer line up.
    for (int i = 55; i <= 58; ++i) {
        EXPECT_EQ(table.UIInfo[i].size(), 27u) << i;
        EXPECT_EQ(table.UIInfo[i].back(), ' ') << i;
    }
    EXPECT_EQ(table.UIInfo[55], "Vedio frames per second:   ");
}

// A language file held in memory, answering like the profile functions.
class FakeLanguageFile {
public:
    // Keyed by section and key. The match is exact, whereas the profile functions ignore case.
    std::map<std::pair<std::string, std::string>, std::string> values;
    // Each request as "section/key", in order, so a test can also prove that a key was not asked
    // for.
    std::vector<std::string> keysRead;

    // The returned function holds a pointer to this object, so the object must outlive it.
    CLanguageTable::ProfileReader Reader()
    {
        return [this](const char* section, const char* key, const std::string& fallback) {
            keysRead.push_back(std::string(section) + "/" + key);
            auto it = values.find({section, key});
            // Returning the fallback for a missing key is what lets ReadSlots keep the slot's
            // text.
            return it == values.end() ? fallback : it->second;
        };
    }
};

// A count is a number of slots, not the last index: with 1, slot 0 is read and slot 1 keeps its
// text even though the file has a key for it.
TEST(LanguageTableFile, CountOfOneReplacesOnlyTheFirstSlot)
{
    FakeLanguageFile file;
    file.values[{"Option", "UIInfoCount"}] = "1";
    file.values[{"English", "UIInfo00"}] = "Mein Spieler";
    file.values[{"English", "UIInfo01"}] = "never read";
    CLanguageTable table;
    table.ApplyLanguageFile(file.Reader(), 0x0409);
    EXPECT_EQ(table.UIInfo[0], "Mein Spieler");
    EXPECT_EQ(table.UIInfo[1], "Select source media file");
    EXPECT_EQ(table.TitleInfo[0], "Error");  // no TitleInfoCount: reads as 0
}

// Uses one file for a count too large, a negative one and an overlong text. 0x20 is 32 and stops
// at 4 titles; 500 stops at 100 interface texts.
TEST(LanguageTableFile, MissingKeysKeepTheirTextAndSurplusCountsStopAtTheLastSlot)
{
    FakeLanguageFile file;
    file.values[{"Option", "TitleInfoCount"}] = "0x20";
    file.values[{"Option", "DebugInfoCount"}] = "-3";
    file.values[{"Option", "UIInfoCount"}] = "500";
    file.values[{"Chinese(Taiwan)", "TitleInfo00"}] = "TW Error";
    file.values[{"Chinese(Taiwan)", "TitleInfo02"}] = std::string(150, 'x');
    file.values[{"Chinese(Taiwan)", "UIInfo99"}] = "last";
    // Sits in a section that 0x0C04 does not choose, so slot 1 must still say "Warning".
    file.values[{"English", "TitleInfo01"}] = "wrong section";
    CLanguageTable table;
    table.ApplyLanguageFile(file.Reader(), 0x0C04);
    EXPECT_EQ(table.TitleInfo[0], "TW Error");
    EXPECT_EQ(table.TitleInfo[1], "Warning");             // missing key keeps its text
    EXPECT_EQ(table.TitleInfo[2], std::string(99, 'x'));  // 99 characters at most
    EXPECT_EQ(table.UIInfo[99], "last");
    EXPECT_EQ(table.UIInfo[60], "Adjust");
    EXPECT_EQ(table.DebugInfo[0], "Can not init COM!");  // negative count reads nothing
    // Looks at the requests themselves, since reading past a table would not have to show in its
    // texts.
    for (const std::string& key : file.keysRead) {
        EXPECT_NE(key, "Chinese(Taiwan)/TitleInfo04");
        EXPECT_NE(key, "Chinese(Taiwan)/UIInfo100");
        // The count's own key, "Option/DebugInfoCount", has no 0 after "DebugInfo" and so does not
        // trip this check.
        EXPECT_EQ(key.find("DebugInfo0"), std::string::npos) << key;
    }
}

}  // namespace
