// The paths the playlist lists, for its duplicate check: one hash look-up a
// path where the rows used to be read and compared one by one (adding 2000
// files compared each with every row). Paths are compared without regard to
// case through a key; the Windows side folds case the way the file system
// does (PathCaseKeyOfSystem in player_playlist.cpp), the default key folds
// ASCII letters only. Portable.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>

// Upper-cases the ASCII letters of path and leaves every other byte alone.
std::string AsciiPathCaseKey(const std::string& path);

class CListedPaths {
public:
    using KeyFunction = std::string (*)(const std::string& path);

    explicit CListedPaths(KeyFunction key = AsciiPathCaseKey) : m_key(key) {}

    // Queries
    bool Contains(const std::string& path) const;
    std::size_t Size() const { return m_keys.size(); }

    // Operations
    // False (and nothing changes) when an equal path is listed already.
    bool Add(const std::string& path);
    // Forgets path (or the listed path equal to it); nothing when absent.
    void Remove(const std::string& path);
    void Clear() { m_keys.clear(); }

private:
    KeyFunction m_key;
    std::unordered_set<std::string> m_keys;
};
