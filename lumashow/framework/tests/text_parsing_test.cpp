#include "framework/text_parsing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a buffer with embedded zeros from a literal including its terminator.
template <size_t N>
std::vector<char> Buffer(const char (&text)[N])
{
    return std::vector<char>(text, text + N);
}

TEST(CommandLineAfterProgramName, TakesTheTextAfterTheProgramNameUnchanged)
{
    struct Case {
        const char* commandLine;
        const char* expected;
    };
    const Case cases[] = {
        {"lumashow.exe", ""},
        {"lumashow.exe C:\\My Movies\\a.amv", "C:\\My Movies\\a.amv"},
        {"\"C:\\Program Files\\lumashow.exe\" C:\\a b.amv", "C:\\a b.amv"},
        {"\"C:\\Program Files\\lumashow.exe\" \"C:\\a b.amv\"", "\"C:\\a b.amv\""},
        {"lumashow.exe \"\"", "\"\""},
        {"lumashow.exe \t  two  spaces  ", "two  spaces  "},
        {"\"C:\\x\"y\\lumashow.exe arg", "arg"},                                       // quotes inside the name toggle
        {"\"C:\\unterminated quote arg", ""},                                          // the name runs to the end
        {"C:\\\xc4\xbf\xc2\xbc\\p.exe \xb5\xe7\xd3\xb0.amv", "\xb5\xe7\xd3\xb0.amv"},  // GBK bytes are not blanks
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CommandLineAfterProgramName(c.commandLine), c.expected) << c.commandLine;
    EXPECT_STREQ(CommandLineAfterProgramName(static_cast<const char*>(nullptr)), "");
    // The wide command line alike; letters above 0x7F are never blanks.
    EXPECT_STREQ(CommandLineAfterProgramName(L"\"C:\\p q\\lumashow.exe\"  \u0424\u0438\u043b.amv"),
                 L"\u0424\u0438\u043b.amv");
    EXPECT_STREQ(CommandLineAfterProgramName(L"p.exe \u3000x"), L"\u3000x");
    EXPECT_STREQ(CommandLineAfterProgramName(static_cast<const wchar_t*>(nullptr)), L"");
}

TEST(SplitSelectedPaths, SplitsFolderAndNamesOfAMultipleSelection)
{
    const auto many = Buffer("C:\\movies\0a.amv\0b b.amv\0c.amv\0");
    EXPECT_EQ(SplitSelectedPaths(many.data(), many.size()),
              (std::vector<std::string>{"C:\\movies\\a.amv", "C:\\movies\\b b.amv", "C:\\movies\\c.amv"}));

    const auto root = Buffer("C:\\\0a.amv\0b.amv\0");
    EXPECT_EQ(SplitSelectedPaths(root.data(), root.size()), (std::vector<std::string>{"C:\\a.amv", "C:\\b.amv"}));

    const auto single = Buffer("C:\\movies\\only.amv\0");
    EXPECT_EQ(SplitSelectedPaths(single.data(), single.size()), (std::vector<std::string>{"C:\\movies\\only.amv"}));

    // The wide form keeps the letters a code page may lack.
    const wchar_t wide[] = L"C:\\\u0424\u0438\u043b\0\u96fb.amv\0b.amv\0";
    EXPECT_EQ(SplitSelectedPaths(wide, sizeof(wide) / sizeof(wide[0])),
              (std::vector<std::wstring>{L"C:\\\u0424\u0438\u043b\\\u96fb.amv", L"C:\\\u0424\u0438\u043b\\b.amv"}));
}

TEST(SplitSelectedPaths, ReturnsMorePathsThanFitInOneMaxPath)
{
    // 40 names of about 60 characters: the joined paths add up to far more than 260.
    std::string buffer = "C:\\a folder with a rather long name\\and another level";
    buffer.push_back('\0');
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        std::string name = "movie number " + std::to_string(i) + std::string(40, 'x') + ".amv";
        buffer += name;
        buffer.push_back('\0');
        expected.push_back("C:\\a folder with a rather long name\\and another level\\" + name);
    }
    buffer.push_back('\0');
    std::vector<char> area(10000, '\0');
    ASSERT_LT(buffer.size(), area.size());
    std::copy(buffer.begin(), buffer.end(), area.begin());
    EXPECT_EQ(SplitSelectedPaths(area.data(), area.size()), expected);
}

TEST(SplitSelectedPaths, NeverReadsPastTheBufferOrReturnsACutName)
{
    // No terminator inside the given size: nothing (heap buffer so ASan sees overreads).
    const std::string unterminated = "C:\\movies\\a.amv";
    std::vector<char> exact(unterminated.begin(), unterminated.end());
    EXPECT_TRUE(SplitSelectedPaths(exact.data(), exact.size()).empty());

    // The second name is cut by the buffer end: only the complete first one.
    std::vector<char> cut = Buffer("C:\\m\0a.amv\0b.amv");
    cut.pop_back();  // drop the literal's terminator
    EXPECT_EQ(SplitSelectedPaths(cut.data(), cut.size()), (std::vector<std::string>{"C:\\m\\a.amv"}));

    // A single path filling the buffer up to its terminator.
    std::vector<char> full = Buffer("C:\\a.amv");
    EXPECT_EQ(SplitSelectedPaths(full.data(), full.size()), (std::vector<std::string>{"C:\\a.amv"}));

    EXPECT_TRUE(SplitSelectedPaths(static_cast<const char*>(nullptr), 100).empty());
    const auto empty = Buffer("\0");
    EXPECT_TRUE(SplitSelectedPaths(empty.data(), empty.size()).empty());
}

TEST(FilterToDialogForm, ReplacesBarsAndEndsWithTwoZeros)
{
    EXPECT_EQ(FilterToDialogForm("amv file(*.amv)|*.amv|"), std::string("amv file(*.amv)\0*.amv\0\0", 23));
    EXPECT_EQ(FilterToDialogForm("All|*.*"), std::string("All\0*.*\0\0", 9));
    EXPECT_EQ(FilterToDialogForm(""), std::string("\0", 1) + std::string("\0", 1));
}

}  // namespace
