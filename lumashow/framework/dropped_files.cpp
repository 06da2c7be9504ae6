#include "framework/dropped_files.h"

UINT CDropFiles::GetCount() const
{
    return m_hDrop ? ::DragQueryFileA(m_hDrop, 0xFFFFFFFF, nullptr, 0) : 0;
}

std::string CDropFiles::GetPath(UINT index) const
{
    if (!m_hDrop)
        return std::string();
    // Asked without a buffer, the platform tells the length without the zero.
    const UINT length = ::DragQueryFileA(m_hDrop, index, nullptr, 0);
    if (length == 0)
        return std::string();
    std::string path(length + 1, '\0');
    const UINT copied = ::DragQueryFileA(m_hDrop, index, &path[0], length + 1);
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
    if (m_hDrop)
        ::DragQueryPoint(m_hDrop, &point);
    return point;
}

void CDropFiles::Finish()
{
    if (m_hDrop)
        ::DragFinish(m_hDrop);
    m_hDrop = nullptr;
}
