#include "ui/player_rules.h"

bool CKeyWatch::OnKeyDown(unsigned keyCode)
{
    static const char kWord[] = "author";
    if (m_count < 0 || m_count > kWordLength)
        m_count = 0;
    if (static_cast<char>(keyCode + 32) == kWord[m_count])
        ++m_count;
    else
        m_count = 0;
    if (m_count < kWordLength)
        return false;
    m_count = 0;
    return true;
}

bool CSeekGate::OnRelease(uint32_t nowMs)
{
    const bool seek = m_lastReleaseMs == 0 || nowMs > static_cast<uint32_t>(m_lastReleaseMs + kMinimumGapMs);
    m_lastReleaseMs = nowMs;
    return seek;
}

std::string FormatWithPath(const std::string& text, const std::string& path)
{
    std::string result = text;
    const std::size_t at = result.find("%s");
    if (at != std::string::npos)
        result.replace(at, 2, path);
    return result;
}
