// The main window's rules that need no window: the playlist's header check
// and length, the typed-word watch and the seek thumb's 1000 ms gate.
#include "ui/movie_length.h"
#include "ui/player_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The first 88 bytes of an AMV file with the given packed length.
std::vector<uint8_t> Header(int seconds, int minutes, int hours)
{
    std::vector<uint8_t> bytes(kMovieHeaderBytes, 0);
    const char* fixed = "RIFF\0\0\0\0AMV LIST\0\0\0\0hdrlamvh";
    std::copy(fixed, fixed + 28, bytes.begin());
    bytes[84] = static_cast<uint8_t>(seconds);
    bytes[85] = static_cast<uint8_t>(minutes);
    bytes[86] = static_cast<uint8_t>(hours & 0xFF);
    bytes[87] = static_cast<uint8_t>((hours >> 8) & 0xFF);
    return bytes;
}

TEST(MovieLength, PackedFieldsGiveSeconds)
{
    struct Case {
        int seconds, minutes, hours, expected;
    } cases[] = {
        {5, 0, 0, 5}, {0, 0, 0, 0}, {5, 15, 1, 4505}, {59, 59, 0, 3599}, {255, 255, 0, 255 + 60 * 255},
        {0, 0, 0x7FFF, 0x7FFF * 3600}, {10, 0, -1, 10 - 3600},  // hours are signed
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = Header(c.seconds, c.minutes, c.hours);
        EXPECT_EQ(MovieLengthFromHeader(bytes.data(), bytes.size()), c.expected)
            << c.seconds << "s " << c.minutes << "m " << c.hours << "h";
    }
}

TEST(MovieLength, AnyWrongFixedByteOrShortHeaderIsMinusOne)
{
    const std::vector<uint8_t> good = Header(7, 0, 0);
    for (size_t at = 0; at < 28; ++at) {
        std::vector<uint8_t> bad = good;
        bad[at] ^= 0x01;
        EXPECT_EQ(MovieLengthFromHeader(bad.data(), bad.size()), -1) << "byte " << at;
    }
    EXPECT_EQ(MovieLengthFromHeader(good.data(), kMovieHeaderBytes - 1), -1);
    EXPECT_EQ(MovieLengthFromHeader(nullptr, 0), -1);
    // The bytes between the fixed start and the length do not matter.
    std::vector<uint8_t> other = good;
    other[40] = 0xAB;
    EXPECT_EQ(MovieLengthFromHeader(other.data(), other.size()), 7);
}

TEST(MovieLength, ReadFromFile)
{
    const std::string path = testing::TempDir() + "movie_length_test.amv";
    const std::vector<uint8_t> bytes = Header(3, 2, 0);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    EXPECT_EQ(ReadMovieLength(path), 123);

    file = std::fopen(path.c_str(), "wb");  // shorter than the header
    std::fwrite(bytes.data(), 1, 50, file);
    std::fclose(file);
    EXPECT_EQ(ReadMovieLength(path), -1);
    std::remove(path.c_str());
    EXPECT_EQ(ReadMovieLength(path), -1);  // gone
}

TEST(MovieLength, Formatting)
{
    EXPECT_EQ(FormatMovieLength(0), "0:00");
    EXPECT_EQ(FormatMovieLength(65), "1:05");
    EXPECT_EQ(FormatMovieLength(4505), "75:05");
}

TEST(MovieLength, AFormattedLengthReadsBack)
{
    for (int seconds : {0, 1, 59, 60, 65, 4505, 3600 * 24 * 7})
        EXPECT_EQ(ParseMovieLength(FormatMovieLength(seconds)), seconds);
    for (const char* text : {"", ":05", "1:5", "1:60", "1:05 ", "-1:05", "a:05", "1:0x", "12345678:00"})
        EXPECT_EQ(ParseMovieLength(text), -1) << text;
}

TEST(KeyWatch, WordInARowOpensOnceAndStartsAgain)
{
    CKeyWatch watch;
    const std::string word = "AUTHOR";  // virtual-key codes of the letters
    for (size_t i = 0; i + 1 < word.size(); ++i)
        EXPECT_FALSE(watch.OnKeyDown(static_cast<unsigned char>(word[i])));
    EXPECT_TRUE(watch.OnKeyDown('R'));
    EXPECT_EQ(watch.Count(), 0);
    // Twice in a row works again.
    bool shown = false;
    for (char key : word)
        shown = watch.OnKeyDown(static_cast<unsigned char>(key));
    EXPECT_TRUE(shown);
}

TEST(KeyWatch, AWrongKeyStartsOver)
{
    CKeyWatch watch;
    for (char key : std::string("AUTX"))
        watch.OnKeyDown(static_cast<unsigned char>(key));
    EXPECT_EQ(watch.Count(), 0);
    // "AAUTHOR": the second A does not restart the word (it does not match 'u'),
    // so the word is not completed.
    bool shown = false;
    for (char key : std::string("AAUTHOR"))
        shown = watch.OnKeyDown(static_cast<unsigned char>(key)) || shown;
    EXPECT_FALSE(shown);
    EXPECT_FALSE(watch.OnKeyDown(0x10));  // Shift
}

TEST(SeekGate, ReleasesCloserThan1000MsDoNotSeekAndRestartTheWait)
{
    CSeekGate gate;
    EXPECT_TRUE(gate.OnRelease(5000));    // first release
    EXPECT_FALSE(gate.OnRelease(5600));   // 600 ms later
    EXPECT_FALSE(gate.OnRelease(6500));   // 900 ms after the last one: the wait restarted
    EXPECT_FALSE(gate.OnRelease(7500));   // exactly 1000 ms: not more than
    EXPECT_TRUE(gate.OnRelease(8501));    // 1001 ms
    EXPECT_EQ(gate.LastRelease(), 8501u);
}

TEST(SeekGate, TickCountNearTheWrap)
{
    CSeekGate gate;
    EXPECT_TRUE(gate.OnRelease(0xFFFFFF00u));
    // last + 1000 wraps to a small number, so any later tick compares greater.
    EXPECT_TRUE(gate.OnRelease(0xFFFFFF10u));
}

TEST(FormatWithPath, ReplacesTheFirstPlaceholderOnly)
{
    EXPECT_EQ(FormatWithPath("Can not open file %s!", "C:\\a b\\c.amv"), "Can not open file C:\\a b\\c.amv!");
    EXPECT_EQ(FormatWithPath("%d %s %s %n", "x"), "%d x %s %n");  // nothing read from the stack
    EXPECT_EQ(FormatWithPath("no placeholder", "x"), "no placeholder");
    EXPECT_EQ(FormatWithPath("%s", "100%s done"), "100%s done");
}

TEST(PlayerKeys, EachKeyAndItsCtrlForm)
{
    struct Case {
        unsigned key;
        bool ctrl;
        PlayerKey action;
        int seekSeconds;
    } cases[] = {
        {0x20, false, PlayerKey::PlayPause, 0},      {0x25, false, PlayerKey::SeekBack, -10},
        {0x27, false, PlayerKey::SeekForward, 10},   {0x25, true, PlayerKey::SeekBack, -60},
        {0x27, true, PlayerKey::SeekForward, 60},    {0x26, false, PlayerKey::VolumeUp, 0},
        {0x28, false, PlayerKey::VolumeDown, 0},     {'M', false, PlayerKey::Mute, 0},
        {0x7A, false, PlayerKey::FullScreen, 0},     {0x1B, false, PlayerKey::LeaveFullScreen, 0},
        {'N', false, PlayerKey::Next, 0},            {'P', false, PlayerKey::Previous, 0},
        {'O', true, PlayerKey::AddFiles, 0},         {0x2E, false, PlayerKey::DeleteRows, 0},
        {'S', true, PlayerKey::Snapshot, 0},         {0xBE, false, PlayerKey::StepForward, 0},
        {0xBC, false, PlayerKey::StepBack, 0},       {'S', false, PlayerKey::None, 0},
        {0xBE, true, PlayerKey::None, 0},            {0xBC, true, PlayerKey::None, 0},
        // Enter, the letter O alone, and other keys with Ctrl do nothing.
        {0x0D, false, PlayerKey::None, 0},           {'O', false, PlayerKey::None, 0},
        {'M', true, PlayerKey::None, 0},             {0x20, true, PlayerKey::None, 0},
        {0x26, true, PlayerKey::None, 0},            {0x2E, true, PlayerKey::None, 0},
    };
    for (const Case& c : cases) {
        const PlayerKeyPress press = MapPlayerKey(c.key, c.ctrl);
        EXPECT_EQ(press.action, c.action) << std::hex << c.key << (c.ctrl ? " with Ctrl" : "");
        EXPECT_EQ(press.seekSeconds, c.seekSeconds) << std::hex << c.key;
    }
}

TEST(PlayerKeys, NoKeyWithoutCtrlIsALetterOfTheWatchedWord)
{
    // Typing the word must reach the key watch and do nothing else.
    for (unsigned key = 0; key < 256; ++key) {
        if (MapPlayerKey(key, false).action == PlayerKey::None)
            continue;
        const char letter = static_cast<char>(key + 32);
        EXPECT_EQ(std::string("author").find(letter), std::string::npos) << "key " << key;
    }
    CKeyWatch watch;
    bool opened = false;
    for (unsigned key : {0x26u, unsigned{'A'}, unsigned{'U'}, unsigned{'T'}, unsigned{'H'}, unsigned{'O'}, unsigned{'R'}})
        opened = watch.OnKeyDown(key);
    EXPECT_TRUE(opened);
}

TEST(PlayerKeys, SeekTargetStaysWithinTheMovie)
{
    EXPECT_EQ(KeySeekTarget(30, 10, 100), 40);
    EXPECT_EQ(KeySeekTarget(30, -10, 100), 20);
    EXPECT_EQ(KeySeekTarget(5, -10, 100), 0);
    EXPECT_EQ(KeySeekTarget(95, 60, 100), 100);
    EXPECT_EQ(KeySeekTarget(3, 10, 0), 0);
}

}  // namespace

TEST(PlayerKeys, FocusedControlKeepsItsOwnKeys)
{
    // Space, Enter, Left, Up, Right, Down, Page Up, Page Down, Home, End, M, Delete.
    const unsigned keys[] = {0x20, 0x0D, 0x25, 0x26, 0x27, 0x28, 0x21, 0x22, 0x24, 0x23, 'M', 0x2E};
    struct Case {
        FocusedControl focused;
        const char* kept;  // one letter per key: 'k' kept by the control
    } cases[] = {
        {FocusedControl::Other, "............"},
        {FocusedControl::Playlist, "...k.kkkkk.."},
        {FocusedControl::SeekBar, "..kkkkkkkk.."},
        {FocusedControl::Button, "kk.........."},
    };
    for (const Case& c : cases)
        for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i)
            EXPECT_EQ(FocusedControlKeepsKey(c.focused, keys[i]), c.kept[i] == 'k')
                << static_cast<int>(c.focused) << " key " << keys[i];
}

// A 1024 x 738 work area (a task bar of 30 pixels below it) and a window of
// 360 x 520.
TEST(MainWindowPlace, KeptPlaceComesBackOnTheWorkAreaAndTheFirstStartIsCentred)
{
    const ScreenArea work{0, 0, 1024, 738};
    struct Case {
        const char* what;
        bool haveSaved;
        int savedLeft, savedTop;
        int left, top;
    } cases[] = {
        {"first start: centred", false, 0, 0, 332, 109},
        {"kept place", true, 100, 50, 100, 50},
        {"the screen right of this one has gone", true, 1500, 60, 664, 60},
        {"above and left of the screen", true, -400, -90, 0, 0},
        {"partly below the task bar", true, 200, 500, 200, 218},
    };
    for (const Case& c : cases) {
        const ScreenArea place = PlaceMainWindow(c.haveSaved, c.savedLeft, c.savedTop, 360, 520, work);
        EXPECT_EQ(place.left, c.left) << c.what;
        EXPECT_EQ(place.top, c.top) << c.what;
        EXPECT_EQ(place.right - place.left, 360) << c.what;
        EXPECT_EQ(place.bottom - place.top, 520) << c.what;
    }
    // A second screen left of the primary one (negative coordinates).
    const ScreenArea left{-1280, 0, 0, 1024};
    EXPECT_EQ(PlaceMainWindow(true, -900, 100, 360, 520, left).left, -900);
    // Larger than the area: its top-left corner.
    const ScreenArea small{0, 0, 300, 400};
    const ScreenArea big = PlaceMainWindow(true, 50, 50, 360, 520, small);
    EXPECT_EQ(big.left, 0);
    EXPECT_EQ(big.top, 0);
}
