// The video window's two playback switches, kept in "playsetup.ini" in the
// program folder, section "setup": "repeat" (wrap the play queue) and
// "adjust" (run Resync after every clock tick). The main window keeps the
// sound volume in the same section ("volume", "mute"), read and written on
// its own so that neither owner overwrites the other's keys.
#pragma once

#include "engine/volume_level.h"

#include <string>

struct CPlaySettings {
    bool repeat = true;
    bool adjust = true;

    // programFolder ends with a backslash; the file is programFolder + "\" +
    // "playsetup.ini" (the doubled separator is accepted). Without the file
    // both switches are on; a missing key reads as "TRUE"; a value is on
    // exactly when it equals "TRUE" ignoring case.
    void LoadSettings(const std::string& programFolder);
    // Writes both keys as "TRUE" or "FALSE". Returns false when the file
    // could not be written.
    bool SaveSettings(const std::string& programFolder) const;

    static std::string SettingsPath(const std::string& programFolder);
};

// "volume" (percent) and "mute" of section "setup". A missing file, key or a
// damaged value reads as full volume, not muted.
CVolumeLevel LoadVolumeSettings(const std::string& programFolder);

// "keeplist" of section "setup": whether the playlist is kept from one run to
// the next. On when the file or the key is missing, as the switches above.
bool LoadKeepListSetting(const std::string& programFolder);
bool SaveVolumeSettings(const std::string& programFolder, const CVolumeLevel& volume);
