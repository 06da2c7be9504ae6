/*
 * Keeps the built-in English texts and lets a language file replace them slot by slot. The
 * constructor copies the three arrays into a table's slots, so a table is usable before a file is
 * read. ApplyLanguageFile then takes the counts from section "Option", picks the text section by
 * language identifier and has ReadSlots overwrite the leading slots. Values come through the
 * caller's reader, so this code opens no file itself. Slots are changed without a lock, so loading
 * has to be finished before other threads read the table.
 */
#include "lang/language_table.h"

#include "lang/number_rule.h"

#include <cstdio>

namespace {

// The position in the array is the slot number and the number in the file's key: "Warning" is slot
// 1, key "TitleInfo01".
const char* const kTitleTexts[] = {"Error", "Warning", "Information", "Success"};

// Placeholders such as %s and %d are stored as they stand; nothing here fills them in.
const char* const kDebugTexts[] = {
    "Can not init COM!",
    "Can not open file %s!",
    "No this type CODEC, can not create %s!",
    "Not found file %s!",
    "No this type CODEC, load multimedia file %s failed!",
    "No this type CODEC, connect %s and %s failed!",
    "No this type CODEC, add %s failed!",
    "Set media type failed!",
    "Buffer media data failed!",
    "Allocate memory failed!",
    "Can not play multimedia file!",
    "Filter can not run!",
    "Compress audio file failed!",
    "Convert completed!",
    "The start time of snippet is invalid, the total time of source video is %d seconds!",
    "The end time of snippet is invalid, the total time of source video is %d seconds!",
    "Can not find help file %s!",
    "Can not find file hh.exe!",
    "Souce video file is used, or no valid CODEC, play movie failed!",
    "The type of user audio file isn't right",
    "Failed to create %s",
    "Failed to initialize",
    "Failed to convert,try other codec?",
    "The file exists,overwrite the file?",
    "Please close after finishing playing",
    "Continue to convert?",
    "Please install codec for %s",
};

// Texts 55 to 58 are padded with spaces to 27 characters so that the values
// after them line up in the property dialog.
const char* const kUITexts[] = {
    "Clipdeck",
    "Select source media file",
    "Substitute new audio for old audio",
    "Select audio file",
    "Select AMV file path",
    "Setting",
    "Begin",
    "Exit",
    "Property setting",
    "Select temp file directory",
    "Select screen width and height",
    "audio max resample rate",
    "Frames per second",
    "OK",
    "Help",
    "Cut source video snippet",
    "Start time",
    "End time",
    "Clipdeck V1.3",
    "(C) 2026 The Clipdeck team",
    "Play",
    "Stop",
    "Select the folder for amv file",
    "Bitmap 16-bpp format",
    "About Clipdeck",
    "Add file",
    "Select",
    "File name",
    "The new audio file for substituting old",
    "Status",
    "Delete",
    "Unselect",
    "Now converting %s file...",
    "Converting",
    "Overwrite file",
    "Detail",
    "Message",
    "Unconvert",
    "About",
    "Playing",
    "Amplify",
    "Reduce",
    "Equal",
    "Try other codec",
    "Insert wave for not enough wave",
    "Insert picture for none picture",
    "Pause",
    "Previous",
    "Next",
    "Time",
    "Repeat",
    "Full screen",
    "Forward",
    "Backward",
    "Property",
    "Vedio frames per second:   ",
    "Audio sample rate:         ",
    "Video size:                ",
    "Movie time:                ",
    "Movie property",
    "Adjust",
    "Not AMV movies, left out:",
    "No short name for a name the system code page lacks, left out:",
    "Paths over 255 characters, left out:",
    "Nothing to play, skipped:",
    "Not a playlist (not text, or lines or the file too long), nothing added from it:",
    "Save playlist...",
    "Snapshot",
    "Saved: %s",
    "Snapshot not saved: %s",
};

// A text added or dropped in the middle would move the later ones to other key numbers. The
// asserts stop the build when a count changes, though not when two texts swap places.
static_assert(sizeof(kTitleTexts) / sizeof(kTitleTexts[0]) == 4, "TitleInfo00..03");
static_assert(sizeof(kDebugTexts) / sizeof(kDebugTexts[0]) == 27, "DebugInfo00..26");
static_assert(sizeof(kUITexts) / sizeof(kUITexts[0]) == 70, "UIInfo00..69");

// Both array sizes are deduced. Slots from M on stay empty strings, for example DebugInfo 27 to
// 49.
template <size_t N, size_t M>
void FillSlots(std::string (&slots)[N], const char* const (&texts)[M])
{
    static_assert(M <= N, "more built-in texts than slots");
    for (size_t i = 0; i < M; ++i)
        slots[i] = texts[i];
}

template <size_t N>
void ReadSlots(const CLanguageTable::ProfileReader& read, const char* section, const char* keyFormat, int count,
               std::string (&slots)[N])
{
    // A count of 500 for 100 slots gives 100; a negative count makes the loop below run zero
    // times.
    const int last = count < static_cast<int>(N) ? count : static_cast<int>(N);
    for (int n = 0; n < last; ++n) {
        char key[32];
        std::snprintf(key, sizeof key, keyFormat, n);
        // The slot's present text is the fallback, so a missing key writes the same text back,
        // while a key the reader answers with an empty string empties the slot.
        std::string text = read(section, key, slots[n]);
        // Cuts to 99 bytes, so a reader without the profile functions' buffer limit gives the same
        // result.
        if (text.size() > CLanguageTable::kTextBufferChars - 1)
            text.resize(CLanguageTable::kTextBufferChars - 1);
        slots[n] = text;
    }
}

}  // namespace

CLanguageTable::CLanguageTable()
{
    FillSlots(TitleInfo, kTitleTexts);
    FillSlots(DebugInfo, kDebugTexts);
    FillSlots(UIInfo, kUITexts);
}

std::string PlayerWindowTitle(const CLanguageTable& texts)
{
    // Reads the array rather than a fresh table, so the built-in title is there whatever was
    // loaded.
    return texts.UIInfo[0].empty() ? std::string(kUITexts[0]) : texts.UIInfo[0];
}

// Returns string literals, so the pointer stays valid and must not be freed.
const char* LanguageSectionFor(unsigned languageId)
{
    switch (languageId) {
    case 0x0804:
        return "Chinese(P.R.C)";
    case 0x0404:
    case 0x0C04:
    case 0x1004:
        return "Chinese(Taiwan)";
    default:
        return "English";
    }
}

void CLanguageTable::ApplyLanguageFile(const ProfileReader& read, unsigned languageId)
{
    // The empty fallback parses as 0, so a table whose count is missing keeps its texts.
    const int titleCount = ParseLanguageCount(read("Option", "TitleInfoCount", ""));
    const int debugCount = ParseLanguageCount(read("Option", "DebugInfoCount", ""));
    const int uiCount = ParseLanguageCount(read("Option", "UIInfoCount", ""));
    const char* section = LanguageSectionFor(languageId);
    ReadSlots(read, section, "TitleInfo%02d", titleCount, TitleInfo);
    ReadSlots(read, section, "DebugInfo%02d", debugCount, DebugInfo);
    ReadSlots(read, section, "UIInfo%02d", uiCount, UIInfo);
}

CLanguageTable& TheLanguageTable()
{
    // The language guarantees that one thread builds the static while others wait; later use of
    // the table has no such guard.
    static CLanguageTable table;
    return table;
}
