/*
 * Sorts the paths of a batch into accepted and refused lists, then words refusals as a single
 * notice. Wide paths are narrowed and checked by EnterPath, while paths already narrow get the
 * length check alone. Both kinds share the same lists, so the accepted ones keep their order of
 * entry.
 */
#include "ui/entering_paths.h"

PathRefusal EnterPath(const std::wstring& path, NarrowingFunction narrow, std::string& stored)
{
    // Cleared first, so a refusal never leaves an earlier result behind.
    stored.clear();
    // The given length counts too: 256 letters are refused even if the short form would fit.
    if (path.size() > kLongestPath)
        return PathRefusal::TooLong;
    std::string narrowed = narrow(path);
    if (narrowed.empty())
        return PathRefusal::NoShortName;
    // A double-byte code page may need more bytes than the path has letters.
    if (narrowed.size() > kLongestPath)
        return PathRefusal::TooLong;
    stored.swap(narrowed);
    return PathRefusal::None;
}

PathRefusal EnterStoredPath(const std::string& path)
{
    return path.size() > kLongestPath ? PathRefusal::TooLong : PathRefusal::None;
}

void CEnteringPaths::Enter(const std::wstring& path)
{
    std::string stored;
    const PathRefusal refusal = EnterPath(path, m_narrow, stored);
    if (refusal == PathRefusal::None)
        m_accepted.push_back(stored);
    else
        Refuse(refusal, m_display(path));
}

void CEnteringPaths::EnterStored(const std::string& path)
{
    const PathRefusal refusal = EnterStoredPath(path);
    if (refusal == PathRefusal::None)
        m_accepted.push_back(path);
    else
        Refuse(refusal, path);
}

void CEnteringPaths::Refuse(PathRefusal refusal, const std::string& shown)
{
    (refusal == PathRefusal::TooLong ? m_tooLong : m_noShortName).push_back(shown);
}

std::string BatchNotice(const std::vector<NoticeGroup>& groups)
{
    std::string text;
    for (const NoticeGroup& group : groups) {
        if (group.paths.empty())
            continue;
        if (!text.empty())
            text += "\n\n";
        text += group.heading;
        // Twelve paths give ten names and "(+2)"; exactly ten give no count line.
        for (std::size_t i = 0; i < group.paths.size() && i < kNamesShownPerGroup; ++i)
            text += "\n" + group.paths[i];
        if (group.paths.size() > kNamesShownPerGroup)
            text += "\n(+" + std::to_string(group.paths.size() - kNamesShownPerGroup) + ")";
    }
    return text;
}
