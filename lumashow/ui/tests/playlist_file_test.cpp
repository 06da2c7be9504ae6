// M3U and M3U8 lists read and written, relative entries resolved against the
// list's folder, and the kept list with its check: a table of list texts,
// round trips, and every way a kept list can be damaged.
#include "ui/playlist_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What one entry should be read as. A length of -1 means that the list gave none, and an empty
// title likewise.
struct Expected {
    std::string location;
    ListTextKind kind;
    int seconds;
    std::string title;
};

struct ListCase {
    const char* name;
    std::string text;
    std::vector<Expected> entries;
};

// The kind is settled for a text as a whole: one line that is not valid UTF-8 makes its plain
// ASCII neighbours CodePage too, while a purely ASCII text counts as Utf8.
const ListTextKind U = ListTextKind::Utf8;
const ListTextKind C = ListTextKind::CodePage;

TEST(PlaylistFileTest, ListsAreReadEntryByEntryInOrder)
{
    // An EXTINF line belongs to the next entry only. Its length loses the fraction (12.5 gives
    // 12), attributes before the comma are skipped, and later commas stay in the title, as in "A,
    // B". For file URLs, the slash before a drive letter and the host "localhost" are dropped,
    // while another host becomes a network path. An escape that would decode to a line feed leaves
    // the whole address untouched.
    const ListCase cases[] = {
        {"plain, LF", "a.amv\nb.amv\n", {{"a.amv", U, -1, ""}, {"b.amv", U, -1, ""}}},
        {"CRLF, no end at the last line",
         "C:\\m\\a.amv\r\nC:\\m\\b.amv",
         {{"C:\\m\\a.amv", U, -1, ""}, {"C:\\m\\b.amv", U, -1, ""}}},
        {"CR alone", "a.amv\rb.amv\r", {{"a.amv", U, -1, ""}, {"b.amv", U, -1, ""}}},
        {"extended, comments and blank lines",
         "#EXTM3U\r\n\r\n# a comment\r\n#EXTINF:30,First movie\r\n  sub\\a.amv  \r\n#EXTVLCOPT:x\r\nb.amv\r\n",
         {{"sub\\a.amv", U, 30, "First movie"}, {"b.amv", U, -1, ""}}},
        {"EXTINF with a fraction, attributes and a comma in the title",
         "#EXTINF:12.5 tvg-id=\"x\",A, B\na.amv\n#EXTINF:-1,Live\nb.amv\n#EXTINF:soon\nc.amv\n",
         {{"a.amv", U, 12, "A, B"}, {"b.amv", U, -1, "Live"}, {"c.amv", U, -1, ""}}},
        {"UTF-8 with byte-order mark",
         "\xEF\xBB\xBF#EXTM3U\n\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE.amv\n",
         {{"\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE.amv", U, -1, ""}}},
        {"UTF-8 without byte-order mark",
         "\xE5\xBD\xB1\xE7\x89\x87.amv\n",
         {{"\xE5\xBD\xB1\xE7\x89\x87.amv", U, -1, ""}}},
        {"code page (Latin-1 \xE9 is no UTF-8)",
         "caf\xE9.amv\r\nplain.amv\r\n",
         {{"caf\xE9.amv", C, -1, ""}, {"plain.amv", C, -1, ""}}},
        {"code page (GBK, a trail byte that is a backslash)", "\xD3\x5C.amv\n", {{"\xD3\x5C.amv", C, -1, ""}}},
        {"overlong UTF-8 is not UTF-8", "\xC0\xAF.amv\n", {{"\xC0\xAF.amv", C, -1, ""}}},
        {"file URLs",
         "file:///C:/My%20movies/a.amv\nFILE://server/share/b%C3%A9.amv\nfile://localhost/D:/c.amv\n",
         {{"C:/My movies/a.amv", U, -1, ""}, {"//server/share/b\xC3\xA9.amv", U, -1, ""}, {"D:/c.amv", U, -1, ""}}},
        {"a file URL with a control character stays as written",
         "file:///C:/a%0A.amv\n",
         {{"file:///C:/a%0A.amv", U, -1, ""}}},
        {"other addresses stay as written", "http://example.com/a.amv\n", {{"http://example.com/a.amv", U, -1, ""}}},
        {"EXTINF without an entry after it", "a.amv\n#EXTINF:5,orphan\n", {{"a.amv", U, -1, ""}}},
        {"empty", "", {}},
        {"only the header", "\xEF\xBB\xBF#EXTM3U\r\n", {}},
    };
    for (const ListCase& c : cases) {
        const PlaylistText list = ParsePlaylistText(c.text);
        EXPECT_EQ(list.refusal, ListRefusal::None) << c.name;
        // This has to be an ASSERT: the loop below indexes the entries read by the expected count
        // and would run past the end if fewer came back.
        ASSERT_EQ(list.entries.size(), c.entries.size()) << c.name;
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(list.entries[i].location, c.entries[i].location) << c.name << " #" << i;
            EXPECT_EQ(list.entries[i].kind, c.entries[i].kind) << c.name << " #" << i;
            EXPECT_EQ(list.entries[i].seconds, c.entries[i].seconds) << c.name << " #" << i;
            EXPECT_EQ(list.entries[i].title, c.entries[i].title) << c.name << " #" << i;
        }
    }
}

TEST(PlaylistFileTest, TextsThatAreNoListsAreRefusedWhole)
{
    // The loop runs up to and including the limit, which makes one entry too many.
    std::string manyEntries;
    for (std::size_t i = 0; i <= kMostListEntries; ++i)
        manyEntries += "a.amv\n";
    // Texts with zero bytes are built with an explicit length, as the constructor would otherwise
    // stop at the first zero: 6 + 1 + 6 = 13 in the first case. The UTF-16 literal is split after
    // its mark because a following "a" would be read as another hex digit of the escape. The
    // oversized text is line ends only, so neither a long line nor an entry can be the reason for
    // its refusal.
    const struct {
        const char* name;
        std::string text;
        ListRefusal refusal;
    } cases[] = {
        {"a zero byte", std::string("a.amv\n\0b.amv\n", 13), ListRefusal::NotText},
        {"a movie file", std::string("RIFF\0\0\0\0AMV LIST", 16), ListRefusal::NotText},
        {"UTF-16",
         std::string("\xFF\xFE"
                     "a\0.\0a\0m\0v\0",
                     12),
         ListRefusal::NotText},
        {"an escape character", "a.amv\n\x1B[1mb.amv\n", ListRefusal::NotText},
        {"a line over the limit after good lines", "a.amv\n" + std::string(kLongestListLine + 1, 'x') + "\n",
         ListRefusal::LineTooLong},
        {"too large", std::string(kLongestListBytes + 1, '\n'), ListRefusal::TooLarge},
        {"too many entries", manyEntries, ListRefusal::TooManyEntries},
    };
    for (const auto& c : cases) {
        const PlaylistText list = ParsePlaylistText(c.text);
        EXPECT_EQ(list.refusal, c.refusal) << c.name;
        // A refusal also drops what was read before it: the overlong line follows a good entry,
        // which must not come back.
        EXPECT_TRUE(list.entries.empty()) << c.name;
    }
    // The longest line allowed is still read.
    EXPECT_EQ(ParsePlaylistText(std::string(kLongestListLine, 'x')).entries.size(), 1u);
}

TEST(PlaylistFileTest, EntriesAreResolvedAgainstTheListsFolder)
{
    // Slashes become backslashes, ".." is joined on without being folded, and a trailing backslash
    // on the folder is not doubled. An entry starting with one backslash is taken from the root of
    // the folder's drive or network share; one with a drive or server of its own ignores the
    // folder. Web addresses keep their slashes.
    const struct {
        const wchar_t* folder;
        const wchar_t* entry;
        const wchar_t* path;
    } cases[] = {
        {L"C:\\lists", L"a.amv", L"C:\\lists\\a.amv"},
        {L"C:\\lists\\", L"sub/a.amv", L"C:\\lists\\sub\\a.amv"},
        {L"C:\\lists", L"..\\other\\a.amv", L"C:\\lists\\..\\other\\a.amv"},
        {L"C:\\lists", L"D:\\m\\a.amv", L"D:\\m\\a.amv"},
        {L"C:\\lists", L"D:/m/a.amv", L"D:\\m\\a.amv"},
        {L"C:\\lists", L"\\m\\a.amv", L"C:\\m\\a.amv"},
        {L"\\\\server\\share\\lists", L"\\m\\a.amv", L"\\\\server\\share\\m\\a.amv"},
        {L"\\\\server\\share\\lists", L"a.amv", L"\\\\server\\share\\lists\\a.amv"},
        {L"C:\\lists", L"\\\\other\\share\\a.amv", L"\\\\other\\share\\a.amv"},
        {L"C:\\lists", L"//other/share/a.amv", L"\\\\other\\share\\a.amv"},
        {L"C:\\lists", L"http://host/a.amv", L"http://host/a.amv"},
        {L"C:\\lists", L"\u041A\u0438\u043D\u043E.amv", L"C:\\lists\\\u041A\u0438\u043D\u043E.amv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveListEntry(c.folder, c.entry), c.path) << c.entry;
}

TEST(PlaylistFileTest, AWrittenListReadsBackTheSame)
{
    // Each entry covers one rule of the writer: an empty title is replaced by the file name
    // without its extension, a comma in a title is kept, and line breaks in a title are replaced.
    const std::vector<ListEntry> entries = {
        {"C:\\Movies with spaces\\first movie.amv", U, 30, ""},
        {"D:\\\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE\\second.amv", U, 3725, "Second, with a comma"},
        {"E:\\no length.amv", U, -1, "broken\r\ntitle"},
    };
    const std::string text = WriteM3u8Text(entries);
    // The 49 characters are 9 for the header line, 24 for the EXTINF line and the first 16 of the
    // path.
    EXPECT_EQ(text.substr(0, 49), "#EXTM3U\r\n#EXTINF:30,first movie\r\nC:\\Movies with s");
    // CR and LF each become a space, hence two of them. Left in, they would end the EXTINF line
    // and turn "title" into an entry.
    EXPECT_NE(text.find("#EXTINF:-1,broken  title\r\nE:\\no length.amv\r\n"), std::string::npos) << text;
    const PlaylistText read = ParsePlaylistText(text);
    ASSERT_EQ(read.entries.size(), entries.size());
    // Titles are left out of this comparison because the writer changes two of them.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(read.entries[i].location, entries[i].location);
        EXPECT_EQ(read.entries[i].kind, U);
        EXPECT_EQ(read.entries[i].seconds, entries[i].seconds);
    }
    EXPECT_EQ(read.entries[0].title, "first movie");
}

TEST(PlaylistFileTest, PlaylistNamesAreKnownByTheirExtension)
{
    // Only the last extension of the file name counts, in either letter case. A dot in a folder
    // name is no extension, nor is a bare "m3u".
    EXPECT_TRUE(IsPlaylistFileName("C:\\a\\list.m3u"));
    EXPECT_TRUE(IsPlaylistFileName("C:\\a\\LIST.M3U8"));
    EXPECT_FALSE(IsPlaylistFileName("C:\\a\\list.m3u.amv"));
    EXPECT_FALSE(IsPlaylistFileName("C:\\a.m3u\\movie"));
    EXPECT_FALSE(IsPlaylistFileName("C:\\a\\m3u"));
}

// The three entries and the current index 1 are relied on by the damage test, which searches the
// written text for "CHECK:3" and "CURRENT:1". If either is changed here, find returns npos there
// and replace throws.
KeptList ThreeKept()
{
    KeptList list;
    list.entries = {
        {"C:\\m\\a.amv", U, 30, ""}, {"C:\\m\\\xC3\xA9t\xC3\xA9.amv", U, 4, ""}, {"Z:\\gone.amv", U, 75, ""}};
    list.current = 1;
    list.second = 2;
    return list;
}

TEST(PlaylistFileTest, AKeptListComesBackWithItsCurrentEntryAndSecond)
{
    const std::string text = WriteKeptListText(ThreeKept());
    // The file starts as an ordinary extended list, so the kept data has to sit in lines that a
    // plain reader skips as comments.
    EXPECT_EQ(text.substr(0, 9), "#EXTM3U\r\n");
    const KeptList read = ParseKeptListText(text);
    ASSERT_EQ(read.entries.size(), 3u);
    EXPECT_EQ(read.entries[1].location, "C:\\m\\\xC3\xA9t\xC3\xA9.amv");
    EXPECT_EQ(read.entries[2].seconds, 75);
    EXPECT_EQ(read.current, 1);
    EXPECT_EQ(read.second, 2);
    // Other players read it as a plain list.
    EXPECT_EQ(ParsePlaylistText(text).entries.size(), 3u);

    KeptList none;
    none.current = 5;  // out of range: written as none
    // An empty list and a refused one look the same to the caller: no entries and a current index
    // of -1.
    const KeptList emptyRead = ParseKeptListText(WriteKeptListText(none));
    EXPECT_TRUE(emptyRead.entries.empty());
    EXPECT_EQ(emptyRead.current, -1);
}

TEST(PlaylistFileTest, ADamagedKeptListIsEmpty)
{
    const std::string good = WriteKeptListText(ThreeKept());
    std::string flipped = good;
    // Flips a single bit, the smallest damage the check has to notice.
    flipped[20] ^= 0x01;
    std::string recount = good;
    // Both replacements put in as many characters as they take out, so each text differs from the
    // good one in one digit and nothing is shifted.
    recount.replace(recount.find("CHECK:3"), 7, "CHECK:2");
    std::string badIndex = good;
    badIndex.replace(badIndex.find("CURRENT:1"), 9, "CURRENT:7");
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"cut before the last line end", good.substr(0, good.size() - 1)},
        {"one byte changed", flipped},
        {"a count that does not match", recount},
        {"an index out of range (check not renewed)", badIndex},
        {"zeros, as a crash may leave", std::string(good.size(), '\0')},
        {"another player's list", "#EXTM3U\r\nC:\\m\\a.amv\r\n"},
        {"a check line alone", "#CLIPDECK-CHECK:0,00000000\r\n"},
        {"garbage after the check", good + "x\r\n"},
    };
    // Damage is never repaired in part: even entries standing intact before a cut are given up.
    for (const auto& c : cases) {
        const KeptList read = ParseKeptListText(c.text);
        EXPECT_TRUE(read.entries.empty()) << c.name;
        EXPECT_EQ(read.current, -1) << c.name;
    }
}

TEST(PlaylistFileTest, Crc32IsTheStandardOne)
{
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);  // the check value of CRC-32/ISO-HDLC
    // With no bytes between them, the initial value and the final inversion of this CRC cancel
    // out.
    EXPECT_EQ(Crc32("", 0), 0u);
}

}  // namespace
