#include "framework/dropped_files.h"

#include "framework/narrow_path.h"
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

}  // namespace

UINT CDropFiles::GetCount() const
{
    return m_hDrop ? QueryFile(m_hDrop, 0xFFFFFFFF, nullptr, 0) : 0;
}

namespace {

std::wstring WidePath(HDROP drop, UINT index)
{
    // Asked without a buffer, the platform tells the length without the zero.
    const UINT length = QueryFileWide(drop, index, nullptr, 0);
    if (length == 0)
        return std::wstring();
    std::wstring wide(length + 1, L'\0');
    const UINT copied = QueryFileWide(drop, index, &wide[0], length + 1);
    wide.resize(copied <= length ? copied : length);
    return wide;
}

}  // namespace

std::string CDropFiles::GetPath(UINT index) const
{
    if (!m_hDrop)
        return std::string();
    // Through the wide path first: the narrow one has lost the characters
    // the code page lacks.
    const std::wstring wide = WidePath(m_hDrop, index);
    if (!wide.empty()) {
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

std::vector<std::wstring> CDropFiles::WidePaths() const
{
    std::vector<std::wstring> paths;
    const UINT count = GetCount();
    for (UINT i = 0; i < count; ++i)
        paths.push_back(m_hDrop ? WidePath(m_hDrop, i) : std::wstring());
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
