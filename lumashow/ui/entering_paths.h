// The rule for every path that enters the playlist, wherever it comes from
// (the command line, a second start, a drop, the add dialog): the player's
// file functions are narrow, so a path is stored in the system code page, a
// name the code page lacks by its short (8.3) form, and a path that is too
// long for them is refused. Refused paths of one batch are told in one
// notice, not a box per file. Portable: the Windows side passes in how a
// wide path becomes narrow (NarrowFilePath) and how it is shown
// (PathForDisplay).
//
//   CEnteringPaths batch(NarrowFilePath, PathForDisplay);
//   for (const std::wstring& path : dropped) batch.Enter(path);
//   AddFiles(batch.Accepted());
//   text = BatchNotice({{texts.UIInfo[63], batch.TooLong()}, ...});
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The longest path the player takes, in characters: the narrow file
// functions stop short of MAX_PATH (260) with the drive, the zero and a
// little room.
constexpr std::size_t kLongestPath = 255;

enum class PathRefusal {
    None,
    TooLong,      // over kLongestPath characters, as given or as stored
    NoShortName,  // the code page lacks a letter and the file has no short name
};

// The form `narrow` gives for the file functions; "" when there is none.
using NarrowingFunction = std::string (*)(const std::wstring& path);
// The form a message shows.
using DisplayFunction = std::string (*)(const std::wstring& path);

// Why the full path `path` cannot be stored, or None with its stored form in
// `stored`.
PathRefusal EnterPath(const std::wstring& path, NarrowingFunction narrow, std::string& stored);
// The same for a path that comes in the stored form already (handed over by
// a second start, which made it so).
PathRefusal EnterStoredPath(const std::string& path);

// The paths of one batch, each put through EnterPath in turn.
class CEnteringPaths {
public:
    CEnteringPaths(NarrowingFunction narrow, DisplayFunction display) : m_narrow(narrow), m_display(display) {}

    // Queries
    // The stored forms of the paths taken, in the order entered.
    const std::vector<std::string>& Accepted() const { return m_accepted; }
    // The refused paths, as a message shows them.
    const std::vector<std::string>& TooLong() const { return m_tooLong; }
    const std::vector<std::string>& NoShortName() const { return m_noShortName; }

    // Operations
    void Enter(const std::wstring& path);
    void EnterStored(const std::string& path);

private:
    void Refuse(PathRefusal refusal, const std::string& shown);

    NarrowingFunction m_narrow;
    DisplayFunction m_display;
    std::vector<std::string> m_accepted;
    std::vector<std::string> m_tooLong;
    std::vector<std::string> m_noShortName;
};

// One group of a notice: a heading and the paths it names.
struct NoticeGroup {
    std::string heading;
    std::vector<std::string> paths;
};

// At most this many names in a group, then a count.
constexpr std::size_t kNamesShownPerGroup = 10;

// The text of one notice for a batch: each group that names a path, its
// heading, then one name a line ("(+N)" for the names past
// kNamesShownPerGroup); groups apart by an empty line. "" when no group
// names a path.
std::string BatchNotice(const std::vector<NoticeGroup>& groups);
