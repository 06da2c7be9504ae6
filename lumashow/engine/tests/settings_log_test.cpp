// The settings file "playsetup.ini" and CErrorLog, under Wine.
#include "engine/error_log.h"
#include "engine/play_settings.h"
#include "engine/sound_log_texts.h"
#include "test_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// ------------------------------------------------------------- settings

TEST(PlaySettings, MissingFileMeansBothOn)
{
    TestFolder folder("settings_missing");
    CPlaySettings settings;
    // Both start as false, so the true results below can only have been set by LoadSettings.
    settings.repeat = settings.adjust = false;
    settings.LoadSettings(folder.Path());
    EXPECT_TRUE(settings.repeat);
    EXPECT_TRUE(settings.adjust);
    // SettingsPath puts in its own backslash, so a folder that already ends with one, as
    // TestFolder's does, gives a doubled separator, which Windows file calls accept.
    EXPECT_EQ(CPlaySettings::SettingsPath("C:\\prog\\"), "C:\\prog\\\\playsetup.ini");
}

TEST(PlaySettings, OnExactlyWhenTheValueIsTrueInAnyCase)
{
    // The whole value is compared without regard to case: TRUEISH, 1 and yes count as off, while
    // blanks around the value do not matter. A key counts in [setup] alone, so the FALSE values
    // under [other] leave both switches on.
    const struct {
        const char* file;
        bool repeat, adjust;
    } cases[] = {
        {"[setup]\r\nrepeat=true\r\nadjust=TRUE\r\n", true, true},
        {"[setup]\r\nrepeat=TrUe\r\nadjust=1\r\n", true, false},
        {"[setup]\r\nrepeat=False\r\nadjust=yes\r\n", false, false},
        {"[setup]\r\nrepeat=TRUEISH\r\nadjust= true \r\n", false, true},
        {"[setup]\r\nrepeat=\r\n", false, true},  // empty is not TRUE; missing key is
        {"[other]\r\nrepeat=FALSE\r\nadjust=FALSE\r\n", true, true},
    };
    for (const auto& c : cases) {
        TestFolder folder("settings_values");
        folder.WriteText("\\playsetup.ini", c.file);
        CPlaySettings settings;
        settings.LoadSettings(folder.Path());
        EXPECT_EQ(settings.repeat, c.repeat) << c.file;
        EXPECT_EQ(settings.adjust, c.adjust) << c.file;
    }
}

TEST(PlaySettings, TheKeptPlaylistIsOnUnlessTurnedOff)
{
    TestFolder none("settings_keeplist_none");
    EXPECT_TRUE(LoadKeepListSetting(none.Path()));
    // An absent file and an absent key both mean on; a value that is present has to be TRUE in
    // some case, so "no" turns the switch off just as FALSE does.
    const struct {
        const char* file;
        bool keep;
    } cases[] = {
        {"[setup]\r\nrepeat=FALSE\r\n", true},
        {"[setup]\r\nkeeplist=FALSE\r\n", false},
        {"[setup]\r\nkeeplist=no\r\n", false},
        {"[setup]\r\nkeeplist=True\r\n", true},
    };
    for (const auto& c : cases) {
        TestFolder folder("settings_keeplist");
        folder.WriteText("\\playsetup.ini", c.file);
        EXPECT_EQ(LoadKeepListSetting(folder.Path()), c.keep) << c.file;
    }
}

TEST(PlaySettings, SavedSwitchesComeBackAndDeletingTheFileRestoresBothOn)
{
    TestFolder folder("settings_save");
    CPlaySettings saved;
    saved.repeat = false;
    saved.adjust = true;
    ASSERT_TRUE(saved.SaveSettings(folder.Path()));
    const std::string text = folder.ReadText("playsetup.ini");
    EXPECT_NE(text.find("[setup]"), std::string::npos);
    EXPECT_NE(text.find("repeat=FALSE"), std::string::npos);
    EXPECT_NE(text.find("adjust=TRUE"), std::string::npos);
    CPlaySettings loaded;
    loaded.LoadSettings(folder.Path());
    EXPECT_FALSE(loaded.repeat);
    EXPECT_TRUE(loaded.adjust);
    ASSERT_TRUE(DeleteFileA(folder.File("playsetup.ini").c_str()));
    // The same object is loaded again while repeat is still false: an absent file has to set the
    // switches back to on, not leave them as they were.
    loaded.LoadSettings(folder.Path());
    EXPECT_TRUE(loaded.repeat);
    EXPECT_TRUE(loaded.adjust);
}

// ------------------------------------------------------------- log

std::string HeaderNow()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char header[64];
    // The numbers are not padded, so five past nine and two seconds prints as 9:5:2. The line end
    // is spelled out as CR LF because ReadText reads in binary and the result is compared byte for
    // byte.
    std::snprintf(header, sizeof header, "[%d-%d-%d, %d:%d:%d]\r\n", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return header;
}

TEST(ErrorLog, AppendsTimestampedEntriesWithIdenticalHeadersWithinASecond)
{
    TestFolder folder("error_log");
    CErrorLog log;
    EXPECT_STREQ(log.GetFileName(), "ErrorLog.txt");
    log.SetFileName(folder.File("log.txt").c_str());
    // Retry until both entries fall within one second, so the expected text
    // is exact.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A discarded attempt leaves its two entries behind, and the log appends, so the exact
        // comparison needs an empty start.
        DeleteFileA(folder.File("log.txt").c_str());
        const std::string before = HeaderNow();
        log.Log("first %d\n", 1);
        log.Log("%s\n", "second");
        // Both entries were stamped between the two readings of the clock; if these agree to the
        // second, both headers equal before.
        if (HeaderNow() != before)
            continue;
        // The log is a text file: the C library writes line ends as CR LF.
        EXPECT_EQ(folder.ReadText("log.txt"), before + "first 1\r\n" + before + "second\r\n");
        return;
    }
    FAIL() << "could not write two entries within one second";
}

TEST(ErrorLog, BareNameGoesToTheProgramFolderAndLongNamesAreCut)
{
    CErrorLog log;
    log.SetFileName("settings_log_test_probe.txt");
    log.Log("probe\n");
    const std::string expected = TestProgramFolder() + "settings_log_test_probe.txt";
    EXPECT_EQ(log.GetPath(), expected);
    EXPECT_NE(GetFileAttributesA(expected.c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileA(expected.c_str());

    // The name has 3 + 300 = 303 characters. What is kept is its first kNameChars - 1, since the
    // last place in the buffer goes to the terminating zero.
    std::string longName = "C:\\" + std::string(300, 'n');
    log.SetFileName(longName.c_str());
    EXPECT_EQ(std::strlen(log.GetFileName()), static_cast<size_t>(CErrorLog::kNameChars - 1));
    EXPECT_EQ(std::string(log.GetFileName()), longName.substr(0, CErrorLog::kNameChars - 1));
}

// Run by the next test in a copy of this program.
TEST(ErrorLog, ChildWritesOneEntry)
{
    // An ordinary run of all tests stops here, as the variable is set just while the next test
    // starts its child.
    if (!std::getenv("CLIPDECK_LOG_CHILD"))
        GTEST_SKIP() << "runs in a copy of the program";
    CErrorLog log;
    log.SetFileName("child_log.txt");
    log.Log("from the child\n");
}

// A program whose path is far longer than the log's name buffer still logs
// into its own folder.
TEST(ErrorLog, BareNameGoesToTheProgramFolderAtAnyPathLength)
{
    TestFolder folder("error_log_long_path");
    std::string deep = folder.Path();
    for (const char part : {'a', 'b', 'c'}) {
        // Each level adds 51 characters, 153 in all, and the program name another 13, so the test
        // folder's own path has to supply more than 34 for the length check below. The levels are
        // made one by one because CreateDirectoryA does not create missing parents.
        deep += std::string(50, part) + "\\";
        ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr));
    }
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string copy = deep + "log_child.exe";
    ASSERT_GT(copy.size(), 200u);
    ASSERT_TRUE(CopyFileA(self, copy.c_str(), FALSE));
    // The child gets a copy of this process's environment when it is created, since no environment
    // block is passed. The variable is therefore set before the call and cleared right after it,
    // ahead of the assertion, so that a failed start does not leave it set for later tests.
    SetEnvironmentVariableA("CLIPDECK_LOG_CHILD", "1");
    std::string command = "\"" + copy + "\" --gtest_filter=ErrorLog.ChildWritesOneEntry";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const BOOL started =
        CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableA("CLIPDECK_LOG_CHILD", nullptr);
    ASSERT_TRUE(started);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    const std::string logged = deep + "child_log.txt";
    EXPECT_NE(GetFileAttributesA(logged.c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileA(logged.c_str());
    DeleteFileA(copy.c_str());
    DeleteFileA("child_log.txt");  // where a cut path would have sent it
}

// Two threads writing a fresh log's first entries at once: every entry lands
// in the one file in the program folder.
TEST(ErrorLog, FirstEntriesFromTwoThreadsGoToTheSameFile)
{
    const std::string expected = TestProgramFolder() + "settings_log_race.txt";
    DeleteFileA(expected.c_str());
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        // Only a new object has a first entry to race for, hence one for each round. The file is
        // kept from round to round and collects the entries.
        CErrorLog log;
        log.SetFileName("settings_log_race.txt");
        // Manual reset and not yet set: one SetEvent releases both threads together, and the event
        // stays set for a thread that reaches its wait late. An automatic reset would let a single
        // thread through.
        HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        std::thread first([&] {
            WaitForSingleObject(go, 5000);
            log.Log("entry\n");
        });
        std::thread second([&] {
            WaitForSingleObject(go, 5000);
            log.Log("entry\n");
        });
        SetEvent(go);
        first.join();
        second.join();
        CloseHandle(go);
    }
    const std::vector<uint8_t> bytes = [&] {
        std::vector<uint8_t> all;
        if (FILE* file = std::fopen(expected.c_str(), "rb")) {
            int c;
            while ((c = std::fgetc(file)) != EOF)
                all.push_back(static_cast<uint8_t>(c));
            std::fclose(file);
        }
        return all;
    }();
    const std::string text(bytes.begin(), bytes.end());
    size_t entries = 0;
    // Counts whole entries with the CR LF that text mode writes; 40 rounds of two threads have to
    // give 80. An entry that went to another file or was broken up by the other thread's output
    // would be missing from the count.
    for (size_t at = text.find("entry\r\n"); at != std::string::npos; at = text.find("entry\r\n", at + 1))
        ++entries;
    EXPECT_EQ(entries, 2u * kRounds);
    DeleteFileA(expected.c_str());
}

TEST(ErrorLog, EntryForAFileThatCannotBeOpenedIsDropped)
{
    TestFolder folder("error_log_missing");
    CErrorLog log;
    // The parent folder does not exist, and opening a file for writing does not create folders, so
    // the entry has nowhere to go.
    const std::string path = folder.File("no such folder\\log.txt");
    log.SetFileName(path.c_str());
    log.Log("lost %s\n", "entry");
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

// The sound player's messages reach the log as GBK bytes: decoding the file
// with code page 936 gives back the Chinese texts.
TEST(ErrorLog, SoundPlayerMessagesAreStoredAsGbk)
{
    // A \x escape takes in every hex digit that follows it, so a text can go on directly after one
    // only with a character outside 0-9 and a-f, as the m and p here do.
    const struct {
        const char* bytes;
        const wchar_t* text;
    } messages[] = {
        {kLogCreateDeviceFailed, L"\x521B\x5EFAm_pDirectSound\x5931\x8D25\n"},
        {kLogCreatePrimaryFailed, L"\x521B\x5EFApDSBPrimary\x5931\x8D25\n"},
        {kLogSetPrimaryFormatFailed, L"pDSBPrimary->SetFormat(&wfx)\x5931\x8D25\n"},
        {kLogCreateBufferFailed, L"\x521B\x5EFAm_pDSBuffer\x5931\x8D25\n"},
        {kLogQueryNotifyFailed, L"QueryInterface\x5931\x8D25\n"},
        {kLogSetNotificationsFailed, L"SetNotificationPositions\x5931\x8D25\n"},
        {kLogGetStatusFailed, L"m_pDSBuffer->GetStatus()\x5931\x8D25\n"},
        {kLogRestoreLockFailed, L"RestoreBuffer(),Lock\x5931\x8D25\n"},
        {kLogRestoreUnlockFailed, L"RestoreBuffer(),Unlock\x5931\x8D25\n"},
        {kLogResumeRestoreFailed, L"PlayBuffer()\xFF1A\x6062\x590D\x7F13\x51B2\x533A\x548C\x6570\x636E\x5931\x8D25\n"},
        {kLogPlayLockFailed, L"PlayBuffer(),Lock\x5931\x8D25\n"},
        {kLogPlayUnlockFailed, L"PlayBuffer(),Unlock\x5931\x8D25\n"},
        {kLogStopFailed, L"Stop()\x5931\x8D25\n"},
        {kLogSetPositionFailed, L"SetCurrentPosition()\x5931\x8D25\n"},
        {kLogNotifyLockFailed, L"HandleNotificationThread(void* pParam),Lock\x5931\x8D25\n"},
        {kLogNotifyUnlockFailed, L"HandleNotificationThread(void* pParam),Unlock\x5931\x8D25\n"},
        {kLogNotifyPositionFailed, L"HandleNotificationThread(void* pParam),GetCurrentPosition()\x5931\x8D25\n"},
    };
    TestFolder folder("error_log_gbk");
    for (const auto& m : messages) {
        DeleteFileA(folder.File("DirectSoundPlayer.txt").c_str());
        CErrorLog log;
        log.SetFileName(folder.File("DirectSoundPlayer.txt").c_str());
        log.Log("%s", m.bytes);
        const std::string stored = folder.ReadText("DirectSoundPlayer.txt");
        const size_t body = stored.find("]\r\n");
        ASSERT_NE(body, std::string::npos);
        std::string message = stored.substr(body + 3);
        ASSERT_GE(message.size(), 2u);
        EXPECT_EQ(message.substr(message.size() - 2), "\r\n");
        message.replace(message.size() - 2, 2, "\n");  // text-mode line end
        EXPECT_EQ(message, m.bytes);
        wchar_t wide[256] = {};
        // With this flag an invalid byte sequence makes the call return 0, so the wide string
        // comes out empty and the comparison fails. The length is passed in, so no terminating
        // zero is converted or counted.
        int length =
            MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, message.data(), static_cast<int>(message.size()), wide, 255);
        EXPECT_EQ(std::wstring(wide, length), std::wstring(m.text));
    }
}

}  // namespace
