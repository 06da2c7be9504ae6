// CErrorLog: an append-only, timestamped text log ("DirectSoundPlayer.txt"
// for the sound player). Each entry is opened, appended and closed.
#pragma once

class CErrorLog {
public:
    static constexpr int kNameChars = 128;

    CErrorLog();  // file name "ErrorLog.txt"

    // Replaces the file name; names longer than the buffer are cut.
    void SetFileName(const char* name);
    const char* GetFileName() const { return m_fileName; }

    // Appends "[year-month-day, hour:minute:second]\n" (local time, unpadded)
    // and then the printf-formatted message. A name without a backslash is
    // first turned into a path in the program's folder, kept for later
    // entries. An entry whose file cannot be opened is dropped.
    void Log(const char* format, ...);

private:
    void MakeFullPath();

    char m_fileName[kNameChars];  // zero-filled; always zero-terminated
};
