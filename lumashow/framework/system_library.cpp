#include "framework/system_library.h"

#include <string>
#include <vector>

HMODULE LoadSystemLibrary(const char* name)
{
    if (name == nullptr || *name == '\0')
        return nullptr;
    std::vector<char> folder(MAX_PATH);
    UINT length = ::GetSystemDirectoryA(folder.data(), static_cast<UINT>(folder.size()));
    if (length >= folder.size()) {
        folder.resize(length + 1);  // too small: the result is the size needed
        length = ::GetSystemDirectoryA(folder.data(), static_cast<UINT>(folder.size()));
    }
    if (length == 0 || length >= folder.size())
        return nullptr;
    // A full path: the loader then looks nowhere else. A library already
    // loaded is only counted up, and the loader's own lock makes concurrent
    // first calls safe.
    const std::string path = std::string(folder.data(), length) + "\\" + name;
    return ::LoadLibraryA(path.c_str());
}
