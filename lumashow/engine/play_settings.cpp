/*
 * Stores settings through the Windows profile API, which opens the ini file by path on each call,
 * so no parsed copy is held between calls. Loading turns text into switches or a volume level, and
 * saving turns them back, one key at a time, so the other keys in the section stay as they are.
 * All the functions build the path with SettingsPath, which keeps readers and writers on the same
 * file.
 */
#include "engine/play_settings.h"

#include <windows.h>

#include <string.h>

namespace {

constexpr int kValueChars = 100;

std::string ReadValue(const char* key, const std::string& path, const char* missing = "")
{
    char value[kValueChars] = {};
    // The size counts the terminator, so a value longer than 99 characters comes back cut short.
    GetPrivateProfileStringA("setup", key, missing, value, sizeof value, path.c_str());
    return value;
}

bool ReadSwitch(const char* key, const std::string& path)
{
    // Any other text counts as off: "true" is on, but "1" or "yes" is off.
    return _stricmp(ReadValue(key, path, "TRUE").c_str(), "TRUE") == 0;  // ASCII, whatever the locale
}

}  // namespace

std::string CPlaySettings::SettingsPath(const std::string& programFolder)
{
    return programFolder + "\\" + "playsetup.ini";
}

void CPlaySettings::LoadSettings(const std::string& programFolder)
{
    const std::string path = SettingsPath(programFolder);
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        repeat = true;
        adjust = true;
        return;
    }
    repeat = ReadSwitch("repeat", path);
    adjust = ReadSwitch("adjust", path);
}

bool CPlaySettings::SaveSettings(const std::string& programFolder) const
{
    const std::string path = SettingsPath(programFolder);
    // Both writes run before their results are combined, so a failure on the first key does not
    // skip the second.
    const bool repeatSaved = WritePrivateProfileStringA("setup", "repeat", repeat ? "TRUE" : "FALSE", path.c_str());
    const bool adjustSaved = WritePrivateProfileStringA("setup", "adjust", adjust ? "TRUE" : "FALSE", path.c_str());
    return repeatSaved && adjustSaved;
}

CVolumeLevel LoadVolumeSettings(const std::string& programFolder)
{
    const std::string path = CPlaySettings::SettingsPath(programFolder);
    return CVolumeLevel(ParseVolumePercent(ReadValue("volume", path)), ParseMuteSwitch(ReadValue("mute", path)));
}

bool SaveVolumeSettings(const std::string& programFolder, const CVolumeLevel& volume)
{
    const std::string path = CPlaySettings::SettingsPath(programFolder);
    const bool levelSaved =
        WritePrivateProfileStringA("setup", "volume", FormatVolumePercent(volume.Percent()).c_str(), path.c_str());
    const bool muteSaved = WritePrivateProfileStringA("setup", "mute", volume.IsMuted() ? "TRUE" : "FALSE", path.c_str());
    return levelSaved && muteSaved;
}

bool LoadKeepListSetting(const std::string& programFolder)
{
    return ReadSwitch("keeplist", CPlaySettings::SettingsPath(programFolder));
}
