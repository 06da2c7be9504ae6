// Saving the picture shown as a PNG file through the platform's imaging
// component (WIC), into the user's Pictures folder. UI thread (COM is
// initialised there).
#pragma once

#include <windows.h>

#include <string>

struct SnapshotResult {
    bool saved = false;
    std::string name;   // the file name saved as (system code page)
    std::string error;  // why not, for the user
};

// Saves `dib` (bitmap header `format`) as "STEM.png" in the Pictures folder,
// numbering the name when it is taken; never overwrites a file and never
// leaves a partial one: the file is written under a temporary name and
// renamed once whole.
SnapshotResult SaveSnapshot(const std::string& stem, const BITMAPINFOHEADER& format, const uint8_t* dib,
                            size_t dibBytes);
// As above into `folder`.
SnapshotResult SaveSnapshotIn(const std::wstring& folder, const std::string& stem, const BITMAPINFOHEADER& format,
                              const uint8_t* dib, size_t dibBytes);
