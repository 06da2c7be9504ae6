/*
 * Appends each entry to a file opened and closed for it alone. The path is worked out at the first
 * entry and kept until SetFileName clears it.
 */
#include "engine/error_log.h"

#include "framework/win_app.h"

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
    std::lock_guard<std::mutex> guard(m_lock);
    std::memset(m_fileName, 0, sizeof m_fileName);
    // The last byte keeps its zero from the memset, so a name cut to 127 characters stays
    // terminated.
    if (name)
        std::strncpy(m_fileName, name, sizeof m_fileName - 1);
    m_fullPath.clear();
}

// Must not lock m_lock itself: Log already holds it, and a std::mutex is not recursive.
std::string CErrorLog::FullPath()
{
    if (m_fullPath.empty()) {
        m_fullPath = m_fileName;
        if (!std::strchr(m_fileName, '\\')) {
            const std::string folder = ProgramFolder();
            // Without a known folder the bare name is used, relative to the current directory.
            if (!folder.empty())
                m_fullPath = folder + m_fileName;
        }
    }
    return m_fullPath;
}

std::string CErrorLog::GetPath() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_fullPath.empty() ? std::string(m_fileName) : m_fullPath;
}

void CErrorLog::Log(const char* format, ...)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const std::string path = FullPath();
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILE* file = std::fopen(path.c_str(), "a+");
    if (!file)
        return;
    std::fprintf(file, "[%d-%d-%d, %d:%d:%d]\n", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(file, format, arguments);
    va_end(arguments);
    std::fclose(file);
}
