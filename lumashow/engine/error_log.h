// CErrorLog: an append-only, timestamped text log ("DirectSoundPlayer.txt"
// for the sound player). Each entry is opened, appended and closed.
#pragma once

#include <mutex>
#include <string>

class CErrorLog {
public:
    static constexpr int kNameChars = 128;

    CErrorLog();  // file name "ErrorLog.txt"

    // Replaces the file name; names longer than the buffer are cut.
    void SetFileName(const char* name);
    const char* GetFileName() const { return m_fileName; }

    // Appends "[year-month-day, hour:minute:second]\n" (local time, unpadded)
    // and then the printf-formatted message. A name without a backslash is
    // first turned into a path in the program's folder (at any length of
    // that path), kept for later entries. An entry whose file cannot be
    // opened is dropped. Safe to call from several threads at once.
    void Log(const char* format, ...);
    // The file the next entry goes to (the full path once an entry was
    // written).
    std::string GetPath() const;

private:
    std::string FullPath();  // caller holds m_lock

    mutable std::mutex m_lock;    // the names, and one entry at a time
    char m_fileName[kNameChars];  // zero-filled; always zero-terminated
    std::string m_fullPath;       // empty until the first entry
};
