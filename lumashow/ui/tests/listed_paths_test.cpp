// The playlist's set of listed paths: duplicates by case, removal, and a
// list of a few hundred paths in which every other one comes again.
#include "ui/listed_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ListedPathsTest, PathsDifferingOnlyInLetterCaseAreOnePath)
{
    CListedPaths listed;
    EXPECT_TRUE(listed.Add("C:\\Movies\\a.amv"));
    EXPECT_FALSE(listed.Add("c:\\MOVIES\\A.AMV"));
    EXPECT_TRUE(listed.Contains("C:\\movies\\a.AMV"));
    EXPECT_FALSE(listed.Contains("C:\\Movies\\b.amv"));
    // Bytes that are not ASCII letters are compared as they are.
    EXPECT_TRUE(listed.Add("C:\\Movies\\\xC9t\xE9.amv"));
    EXPECT_TRUE(listed.Add("C:\\Movies\\\xE9t\xE9.amv"));
    EXPECT_EQ(listed.Size(), 3u);
}

TEST(ListedPathsTest, RemovedPathsCanBeAddedAgain)
{
    CListedPaths listed;
    listed.Add("C:\\a.amv");
    listed.Add("C:\\b.amv");
    listed.Remove("c:\\A.amv");  // removal by another spelling of the same path
    listed.Remove("C:\\never listed.amv");
    EXPECT_FALSE(listed.Contains("C:\\a.amv"));
    EXPECT_TRUE(listed.Contains("C:\\b.amv"));
    EXPECT_TRUE(listed.Add("C:\\a.amv"));
    listed.Clear();
    EXPECT_EQ(listed.Size(), 0u);
}

TEST(ListedPathsTest, AKeyFunctionOfTheCallerDecidesWhatIsEqual)
{
    CListedPaths exact([](const std::string& path) { return path; });
    EXPECT_TRUE(exact.Add("C:\\a.amv"));
    EXPECT_TRUE(exact.Add("C:\\A.amv"));
}

TEST(ListedPathsTest, AFewHundredPathsWithRepeatsKeepTheFirstOfEach)
{
    // What the playlist does for a drop: add in order, skip what is listed.
    CListedPaths listed;
    std::vector<std::string> rows;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 300; ++i) {
            std::string path = "C:\\Movies\\movie " + std::to_string(i) + ".amv";
            if (pass == 1 && i % 2 == 0)
                path = AsciiPathCaseKey(path);  // the same file, upper case
            else if (pass == 1)
                path = "C:\\Other\\movie " + std::to_string(i) + ".amv";
            if (listed.Add(path))
                rows.push_back(path);
        }
    }
    ASSERT_EQ(rows.size(), 450u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(rows[i], "C:\\Movies\\movie " + std::to_string(i) + ".amv");
    EXPECT_EQ(rows[300], "C:\\Other\\movie 1.amv");
    EXPECT_EQ(rows.back(), "C:\\Other\\movie 299.amv");
}

}  // namespace
