/*
 * Stores only the keys that m_key makes, never the paths themselves, so adding, finding and
 * removing must all use the same key function.
 */
#include "ui/listed_paths.h"

std::string AsciiPathCaseKey(const std::string& path)
{
    std::string key = path;
    for (char& c : key) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

bool CListedPaths::Contains(const std::string& path) const
{
    return m_keys.count(m_key(path)) != 0;
}

bool CListedPaths::Add(const std::string& path)
{
    return m_keys.insert(m_key(path)).second;
}

void CListedPaths::Remove(const std::string& path)
{
    m_keys.erase(m_key(path));
}
