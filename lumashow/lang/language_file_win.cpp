// Windows half of CLanguageTable: "Clipdeck.ini" through the private profile
// functions.
#include "lang/language_table.h"

#include <windows.h>

bool CLanguageTable::Load(const std::string& programFolder)
{
    return Load(programFolder, GetSystemDefaultLangID());
}

bool CLanguageTable::Load(const std::string& programFolder, unsigned languageId)
{
    std::string fileName = programFolder;
    if (fileName.empty() || fileName.back() != '\\')
        fileName += '\\';
    fileName += "Clipdeck.ini";
    if (GetFileAttributesA(fileName.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;

    auto read = [&fileName](const char* section, const char* key, const std::string& fallback) {
        char value[kTextBufferChars] = {};
        GetPrivateProfileStringA(section, key, fallback.c_str(), value, sizeof value, fileName.c_str());
        return std::string(value);
    };
    ApplyLanguageFile(read, languageId);
    // The other users' keys of section "Option" are read and left alone.
    char unused[kTextBufferChars];
    for (const char* key : {"VIDEOWH", "VIDEOFRAME", "MTVFILEEXTEND"})
        GetPrivateProfileStringA("Option", key, "", unused, sizeof unused, fileName.c_str());
    return true;
}
