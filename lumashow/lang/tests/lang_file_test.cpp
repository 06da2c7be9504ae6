// "Clipdeck.ini" read through the Windows profile functions (under Wine).
#include "lang/language_table.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Gives each test its own empty folder, so that Load meets a real file, or none, and not one left
// from an earlier test.
class LanguageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // The process identifier keeps test programs that run at the same time out of each other's
        // folder. The path ends in a backslash, which the file name is appended to directly.
        folder_ = std::string(temp) + "lang_file_test_" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(folder_.c_str(), nullptr);
    }
    void TearDown() override
    {
        // The file goes first, because RemoveDirectoryA fails on a folder that is not empty. In a
        // test that wrote no file this call simply fails.
        DeleteFileA((folder_ + "Clipdeck.ini").c_str());
        RemoveDirectoryA(folder_.c_str());
    }
    void WriteFile(const std::string& text)
    {
        // Binary mode keeps the "\r\n" of the text as written; text mode would turn it into
        // "\r\r\n" on Windows.
        FILE* f = std::fopen((folder_ + "Clipdeck.ini").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    std::string folder_;
};

// The quotes around " +26 " are removed by the profile functions but keep the spaces inside, so
// the count parser gets them.
const char kThreeLanguages[] = "[Option]\r\n"
                               "TitleInfoCount=\" +26 \"\r\n"
                               "DebugInfoCount=0\r\n"
                               "UIInfoCount=0x1A\r\n"
                               "VIDEOWH=176x144\r\n"
                               "[English]\r\n"
                               "TitleInfo00=Oops\r\n"
                               "UIInfo00=Clipdeck (en)\r\n"
                               "UIInfo25=Add a file\r\n"
                               "UIInfo26=never: slot 26 is past the count\r\n"
                               "[Chinese(P.R.C)]\r\n"
                               "UIInfo00=Clipdeck (cn)\r\n"
                               "[Chinese(Taiwan)]\r\n"
                               "UIInfo00=Clipdeck (tw)\r\n";

TEST_F(LanguageFileTest, MissingFileKeepsTheBuiltInTexts)
{
    CLanguageTable table;
    EXPECT_FALSE(table.Load(folder_));
    EXPECT_EQ(table.UIInfo[0], "Clipdeck");
    EXPECT_EQ(table.TitleInfo[0], "Error");
}

// A new table for each identifier keeps one section's title from hiding a failure to load the
// next.
TEST_F(LanguageFileTest, LanguageIdentifierChoosesTheSection)
{
    WriteFile(kThreeLanguages);
    const struct {
        unsigned id;
        const char* title;
    } cases[] = {{0x0804, "Clipdeck (cn)"},
                 {0x0C04, "Clipdeck (tw)"},
                 {0x0404, "Clipdeck (tw)"},
                 {0x0809, "Clipdeck (en)"},
                 {0x0409, "Clipdeck (en)"}};
    for (const auto& c : cases) {
        CLanguageTable table;
        EXPECT_TRUE(table.Load(folder_, c.id));
        EXPECT_EQ(table.UIInfo[0], c.title) << std::hex << c.id;
    }
}

TEST_F(LanguageFileTest, CountsWrittenInHexOrWithSignAndSpacesAreRead)
{
    WriteFile(kThreeLanguages);
    CLanguageTable table;
    // Without a trailing backslash the loader adds one.
    std::string noSlash = folder_.substr(0, folder_.size() - 1);
    ASSERT_TRUE(table.Load(noSlash, 0x0809));
    EXPECT_EQ(table.TitleInfo[0], "Oops");      // TitleInfoCount " +26 ": all four slots
    EXPECT_EQ(table.TitleInfo[1], "Warning");   // missing key keeps its text
    EXPECT_EQ(table.UIInfo[25], "Add a file");  // 0x1A = 26 slots: 00..25
    // Slot 26 has a key in the file but lies past the count, so the built-in text stays.
    EXPECT_EQ(table.UIInfo[26], "Select");
    EXPECT_EQ(table.DebugInfo[1], "Can not open file %s!");
}

// The default language differs between machines, so the two forms of Load are compared with each
// other and not with a fixed title.
TEST_F(LanguageFileTest, SystemLanguageFormUsesTheDefaultIdentifier)
{
    WriteFile(kThreeLanguages);
    CLanguageTable viaSystem, viaId;
    ASSERT_TRUE(viaSystem.Load(folder_));
    ASSERT_TRUE(viaId.Load(folder_, GetSystemDefaultLangID()));
    EXPECT_EQ(viaSystem.UIInfo[0], viaId.UIInfo[0]);
}

}  // namespace
