#include "engine/error_log.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

CErrorLog::CErrorLog()
{
    SetFileName("ErrorLog.txt");
}

void CErrorLog::SetFileName(const char* name)
{
    std::memset(m_fileName, 0, sizeof m_fileName);
    if (name)
        std::strncpy(m_fileName, name, sizeof m_fileName - 1);
}

void CErrorLog::MakeFullPath()
{
    if (std::strchr(m_fileName, '\\'))
        return;
    char folder[kNameChars] = {};
    DWORD length = GetModuleFileNameA(nullptr, folder, sizeof folder);
    if (length == 0 || length >= sizeof folder)
        return;  // the program's path does not fit the buffer: keep the bare name
    char* slash = std::strrchr(folder, '\\');
    if (!slash)
        return;
    slash[1] = '\0';
    char path[kNameChars] = {};
    std::snprintf(path, sizeof path, "%s%s", folder, m_fileName);
    std::memcpy(m_fileName, path, sizeof m_fileName);
}

void CErrorLog::Log(const char* format, ...)
{
    MakeFullPath();
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILE* file = std::fopen(m_fileName, "a+");
    if (!file)
        return;
    std::fprintf(file, "[%d-%d-%d, %d:%d:%d]\n", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(file, format, arguments);
    va_end(arguments);
    std::fclose(file);
}
