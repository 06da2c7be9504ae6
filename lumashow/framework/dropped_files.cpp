#include "framework/dropped_files.h"

#include "framework/system_library.h"

// The shell library is loaded when the first files are dropped, not at start.
namespace {

UINT QueryFile(HDROP drop, UINT index, char* buffer, UINT size)
{
    static const auto query = SystemProc<decltype(&::DragQueryFileA)>("shell32.dll", "DragQueryFileA");
    return query ? query(drop, index, buffer, size) : 0;
}

UINT QueryFileWide(HDROP drop, UINT index, wchar_t* buffer, UINT size)
{
    static const auto query = SystemProc<decltype(&::DragQueryFileW)>("shell32.dll", "DragQueryFileW");
    return query ? query(drop, index, buffer, size) : 0;
}

// The path in the system code page, or "" when one of its characters has
// no place there (the conversion would put '?' in its stead).
std::string ToCodePage(const std::wstring& path)
{
    BOOL lossy = FALSE;
    const int bytes = ::WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, nullptr, 0, nullptr, &lossy);
    if (bytes <= 0 || lossy)
        return std::string();
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, &narrow[0], bytes, nullptr, &lossy);
    narrow.resize(static_cast<std::size_t>(bytes - 1));
    return lossy ? std::string() : narrow;
}

// A name with letters outside the code page (Cyrillic or CJK on a Western
// system) is reachable through the narrow file functions by its short form.
std::string NarrowFilePath(const std::wstring& path)
{
    std::string narrow = ToCodePage(path);
    if (!narrow.empty())
        return narrow;
    const DWORD length = ::GetShortPathNameW(path.c_str(), nullptr, 0);
    if (length == 0)
        return std::string();
    std::wstring shortPath(length, L'\0');
    const DWORD copied = ::GetShortPathNameW(path.c_str(), &shortPath[0], length);
    if (copied == 0 || copied >= length)
        return std::string();
    shortPath.resize(copied);
    return ToCodePage(shortPath);
}

}  // namespace

UINT CDropFiles::GetCount() const
{
    return m_hDrop ? QueryFile(m_hDrop, 0xFFFFFFFF, nullptr, 0) : 0;
}

std::string CDropFiles::GetPath(UINT index) const
{
    if (!m_hDrop)
        return std::string();
    // Through the wide path first: the narrow one has lost the characters
    // the code page lacks.
    const UINT wideLength = QueryFileWide(m_hDrop, index, nullptr, 0);
    if (wideLength > 0) {
        std::wstring wide(wideLength + 1, L'\0');
        const UINT copied = QueryFileWide(m_hDrop, index, &wide[0], wideLength + 1);
        wide.resize(copied <= wideLength ? copied : wideLength);
        const std::string narrow = NarrowFilePath(wide);
        if (!narrow.empty())
            return narrow;
    }
    // Asked without a buffer, the platform tells the length without the zero.
    const UINT length = QueryFile(m_hDrop, index, nullptr, 0);
    if (length == 0)
        return std::string();
    std::string path(length + 1, '\0');
    const UINT copied = QueryFile(m_hDrop, index, &path[0], length + 1);
    path.resize(copied <= length ? copied : length);
    return path;
}

std::vector<std::string> CDropFiles::Paths() const
{
    std::vector<std::string> paths;
    const UINT count = GetCount();
    for (UINT i = 0; i < count; ++i)
        paths.push_back(GetPath(i));
    return paths;
}

POINT CDropFiles::GetPoint() const
{
    POINT point{0, 0};
    static const auto queryPoint = SystemProc<decltype(&::DragQueryPoint)>("shell32.dll", "DragQueryPoint");
    if (m_hDrop && queryPoint)
        queryPoint(m_hDrop, &point);
    return point;
}

void CDropFiles::Finish()
{
    static const auto finish = SystemProc<decltype(&::DragFinish)>("shell32.dll", "DragFinish");
    if (m_hDrop && finish)
        finish(m_hDrop);
    m_hDrop = nullptr;
}
