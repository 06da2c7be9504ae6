// The rule for paths that enter the playlist: the stored form, the refusals
// at and past 255 characters, a name without a short form, and the one
// notice for a batch.
#include "ui/entering_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A stand-in for the system: ASCII stays as it is; CJK letters take two
// bytes each (a double-byte code page); a Cyrillic name has a short form
// unless it is "\u041d\u0435\u0442" (the file is not there to be asked).
std::string FakeNarrow(const std::wstring& path)
{
    if (path.find(L"\u041d\u0435\u0442") != std::wstring::npos)
        return std::string();
    if (path.find(L'\u0424') != std::wstring::npos)
        return "C:\\M\\FILM~1.AMV";
    std::string narrow;
    for (wchar_t c : path)
        narrow += c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string("\x93\x64", 2);
    return narrow;
}

std::string FakeDisplay(const std::wstring& path)
{
    std::string shown;
    for (wchar_t c : path)
        shown += c < 0x80 ? static_cast<char>(c) : '?';
    return shown;
}

std::wstring PathOfLength(std::size_t chars, wchar_t letter = L'a')
{
    const std::wstring head = L"C:\\", tail = L".amv";
    return head + std::wstring(chars - head.size() - tail.size(), letter) + tail;
}

TEST(EnteringPathsTest, StoredFormOrReason)
{
    struct Case {
        const char* what;
        std::wstring path;
        PathRefusal refusal;
        std::string stored;
    };
    const Case cases[] = {
        {"plain", L"C:\\m\\a.amv", PathRefusal::None, "C:\\m\\a.amv"},
        {"255 characters", PathOfLength(255), PathRefusal::None, FakeDisplay(PathOfLength(255))},
        {"256 characters", PathOfLength(256), PathRefusal::TooLong, ""},
        {"outside the code page", L"C:\\m\\\u0424\u0438\u043b\u044c\u043c.amv", PathRefusal::None,
         "C:\\M\\FILM~1.AMV"},
        {"no short name", L"C:\\m\\\u041d\u0435\u0442.amv", PathRefusal::NoShortName, ""},
        // Too long is told before a missing short name: it is what the user can mend.
        {"long and no short name", PathOfLength(300, L'\u041d') + L"\u041d\u0435\u0442", PathRefusal::TooLong, ""},
        {"short in letters, long in bytes", PathOfLength(200, L'\u96fb'), PathRefusal::TooLong, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string stored = "left over";
        EXPECT_EQ(EnterPath(c.path, FakeNarrow, stored), c.refusal);
        EXPECT_EQ(stored, c.stored);
    }
    EXPECT_EQ(EnterStoredPath(std::string(255, 'a')), PathRefusal::None);
    EXPECT_EQ(EnterStoredPath(std::string(256, 'a')), PathRefusal::TooLong);
}

TEST(EnteringPathsTest, ABatchKeepsItsOrderAndNamesEachRefusalOnce)
{
    CEnteringPaths batch(FakeNarrow, FakeDisplay);
    batch.Enter(L"C:\\m\\a.amv");
    batch.Enter(PathOfLength(256));
    batch.Enter(L"C:\\m\\\u041d\u0435\u0442.amv");
    batch.Enter(L"C:\\m\\\u0424.amv");
    batch.EnterStored("C:\\m\\handed.amv");
    batch.EnterStored(std::string(256, 'b'));
    EXPECT_EQ(batch.Accepted(), (std::vector<std::string>{"C:\\m\\a.amv", "C:\\M\\FILM~1.AMV", "C:\\m\\handed.amv"}));
    EXPECT_EQ(batch.TooLong(), (std::vector<std::string>{FakeDisplay(PathOfLength(256)), std::string(256, 'b')}));
    EXPECT_EQ(batch.NoShortName(), (std::vector<std::string>{"C:\\m\\???.amv"}));
}

TEST(EnteringPathsTest, OneNoticeForABatchWithItsGroupsAndACountPastTenNames)
{
    EXPECT_EQ(BatchNotice({}), "");
    EXPECT_EQ(BatchNotice({{"Too long:", {}}}), "");
    EXPECT_EQ(BatchNotice({{"Too long:", {"a"}}}), "Too long:\na");
    EXPECT_EQ(BatchNotice({{"Not movies:", {"a", "b"}}, {"No short name:", {}}, {"Too long:", {"c"}}}),
              "Not movies:\na\nb\n\nToo long:\nc");
    std::vector<std::string> many;
    std::string expected = "Many:";
    for (int i = 0; i < 13; ++i) {
        many.push_back("p" + std::to_string(i));
        if (i < 10)
            expected += "\np" + std::to_string(i);
    }
    EXPECT_EQ(BatchNotice({{"Many:", many}}), expected + "\n(+3)");
}

}  // namespace
