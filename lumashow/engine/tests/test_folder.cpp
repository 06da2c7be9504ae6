/*
 * Gives a test its own directory on disk and reads and writes files in it byte for byte. The
 * constructor picks a name, clears what is there and creates the folder; the destructor deletes
 * the tree. File calls go through File(), which joins names to the stored path without adding a
 * separator.
 */
#include "test_folder.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

namespace {

// Works depth first, because RemoveDirectoryA removes only empty directories. The folder has to
// end with a backslash, as names and the * are joined to it directly.
void RemoveTree(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string path = folder + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path + "\\");
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

}  // namespace

TestFolder::TestFolder(const char* name)
{
    // The process id keeps parallel runs apart, and the counter keeps apart folders of the same
    // name within one run.
    static std::atomic<int> serial{0};
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    m_path =
        std::string(temp) + name + "_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(serial++) + "\\";
    RemoveTree(m_path);
    CreateDirectoryA(m_path.c_str(), nullptr);
}

TestFolder::~TestFolder()
{
    RemoveTree(m_path);
}

void TestFolder::WriteText(const std::string& name, const std::string& text) const
{
    if (FILE* file = std::fopen(File(name).c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

std::string TestFolder::ReadText(const std::string& name) const
{
    std::string text;
    if (FILE* file = std::fopen(File(name).c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

bool TestFolder::Exists(const std::string& name) const
{
    return GetFileAttributesA(File(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string TestProgramFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the result is
    // empty.
    return folder.substr(0, folder.find_last_of('\\') + 1);
}
