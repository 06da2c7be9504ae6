// The movie path named by the text after the program name.
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, MoviePath)
{
    struct Case {
        const char* text;
        const char* path;
    } cases[] = {
        {"", ""},
        {"C:\\movies\\a.amv", "C:\\movies\\a.amv"},
        {"C:\\my movies\\a b.amv", "C:\\my movies\\a b.amv"},        // spaces, no quotes: one path
        {"\"C:\\my movies\\a b.amv\"", "C:\\my movies\\a b.amv"},    // quoted by the shell
        {"\"C:\\my movies\\a b.amv\"  ", "C:\\my movies\\a b.amv"},  // blanks after the quote
        {"\"C:\\a.amv\" \"C:\\b.amv\"", "\"C:\\a.amv\" \"C:\\b.amv\""},  // not one pair: raw
        {"\"C:\\a.amv", "\"C:\\a.amv"},                               // unbalanced: raw
        {"\"\"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoviePathFromCommandLine(c.text), c.path) << c.text;
}

TEST(CommandLine, TwoQuotesAloneEndTheProgram)
{
    EXPECT_TRUE(IsEmptyQuotedArgument("\"\""));
    EXPECT_FALSE(IsEmptyQuotedArgument(""));
    EXPECT_FALSE(IsEmptyQuotedArgument("\"\" "));
    EXPECT_FALSE(IsEmptyQuotedArgument("\"a\""));
}

}  // namespace
