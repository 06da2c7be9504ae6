// CLanguageTable: every text the player shows, in three fixed tables. Filled
// with the built-in English texts when the process starts, optionally
// overwritten once from "Clipdeck.ini" during start-up, and only read
// afterwards (by the UI thread and the engine's threads, without a lock).
#pragma once

#include <functional>
#include <string>

class CLanguageTable {
public:
    static constexpr int kTitleSlots = 4;
    static constexpr int kDebugSlots = 50;
    static constexpr int kUISlots = 100;
    static constexpr int kTextBufferChars = 100;  // profile reads: 99 characters + NUL

    // Language-file keys "TitleInfo%02d", "DebugInfo%02d", "UIInfo%02d".
    std::string TitleInfo[kTitleSlots];  // message-box captions
    std::string DebugInfo[kDebugSlots];  // message-box texts
    std::string UIInfo[kUISlots];        // interface texts

    CLanguageTable();  // built-in English texts

    // Reads one value the way the platform's profile functions do: the value
    // of key in section, or fallback when the key is missing.
    using ProfileReader = std::function<std::string(const char* section, const char* key, const std::string& fallback)>;

    // Overwrites slots from a language file: counts from section "Option",
    // texts from the section chosen by languageId. A missing key keeps the
    // slot's text, a missing count reads as 0, and counts beyond a table's
    // size stop at its last slot.
    void ApplyLanguageFile(const ProfileReader& read, unsigned languageId);

#ifdef _WIN32
    // programFolder + "Clipdeck.ini" (a backslash is put between them when the
    // folder does not end with one). Without that file nothing changes.
    // Returns whether the file was found. The first form uses the system
    // default language identifier.
    bool Load(const std::string& programFolder);
    bool Load(const std::string& programFolder, unsigned languageId);
#endif
};

// Section of the language file for a Windows language identifier (compared
// whole): 0x0804 "Chinese(P.R.C)"; 0x0404, 0x0C04, 0x1004 "Chinese(Taiwan)";
// anything else "English".
const char* LanguageSectionFor(unsigned languageId);

// The main window's title: UIInfo00, or its built-in text when a language
// file left it empty (an untitled window is no window to find or to show).
std::string PlayerWindowTitle(const CLanguageTable& texts);

// The process-wide table, built on first use (before any worker thread).
CLanguageTable& TheLanguageTable();
