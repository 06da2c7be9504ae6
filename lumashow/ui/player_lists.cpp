// Playlist files of the main window: M3U and M3U8 lists taken in wherever
// paths come in (a drop, the add dialog, the command line, a second start),
// the playlist saved as M3U8 from the video window's menu, and the kept list:
// the playlist saved beside "playsetup.ini" on exit and restored at the next
// start. The texts are read and written by playlist_file.cpp; here they meet
// the files, the code pages and the rows.
#include "ui/player_dlg.h"

#include "engine/play_settings.h"
#include "framework/file_dialog.h"
#include "framework/narrow_path.h"
#include "lang/language_table.h"
#include "ui/held_redraw.h"
#include "ui/movie_length.h"
#include "ui/playlist_file.h"

#include <cstdio>

namespace {

constexpr int kDebugCannotCreate = 20;  // DebugInfo20 "Failed to create %s"

const char kKeptListName[] = "keptlist.m3u8";

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int length = static_cast<int>(text.size());
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return std::string();
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, &narrow[0], bytes, nullptr, nullptr);
    return narrow;
}

std::wstring FolderOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// The whole file, when it opens and holds at most `limit` bytes.
enum class FileRead { Read, CannotOpen, TooLarge };
FileRead ReadWholeFile(const std::string& path, std::size_t limit, std::string* bytes)
{
    CHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return FileRead::CannotOpen;
    LARGE_INTEGER size = {};
    if (!::GetFileSizeEx(file, &size) || size.QuadPart < 0)
        return FileRead::CannotOpen;
    if (static_cast<unsigned long long>(size.QuadPart) > limit)
        return FileRead::TooLarge;
    bytes->assign(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    if (!bytes->empty() &&
        (!::ReadFile(file, &(*bytes)[0], static_cast<DWORD>(bytes->size()), &got, nullptr) || got != bytes->size()))
        return FileRead::CannotOpen;
    return FileRead::Read;
}

// Writes the file under a temporary name beside it, flushed to the disk, and
// only then puts it in the place of the old one: a crash or a full disk
// while writing leaves the old file whole.
bool WriteFileReplacing(const std::string& path, const std::string& bytes)
{
    const std::string temporary = path + ".new";
    {
        CHandle file(
            ::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            return false;
        DWORD written = 0;
        const bool whole =
            bytes.empty() || (::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                              written == bytes.size());
        if (!whole || !::FlushFileBuffers(file)) {
            file.Close();
            ::DeleteFileA(temporary.c_str());
            return false;
        }
    }
    if (!::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}

bool IsAddress(const std::wstring& path)
{
    return path.find(L"://") != std::wstring::npos;
}

}  // namespace

bool CPlayerDlg::ReadListFile(const std::string& listPath, std::vector<std::string>* paths, LeftOut* leftOut) const
{
    std::string bytes;
    const FileRead read = ReadWholeFile(listPath, kLongestListBytes, &bytes);
    if (read == FileRead::CannotOpen) {
        leftOut->cannotOpen.push_back(listPath);
        return false;
    }
    const PlaylistText list =
        read == FileRead::Read ? ParsePlaylistText(bytes) : PlaylistText{ListRefusal::TooLarge, {}};
    if (list.refusal != ListRefusal::None) {
        leftOut->notLists.push_back(listPath);
        return false;
    }
    const std::wstring folder = FolderOf(WidenText(listPath, CP_ACP));
    for (const ListEntry& entry : list.entries) {
        const std::wstring location = WidenText(entry.location, entry.kind == ListTextKind::Utf8 ? CP_UTF8 : CP_ACP);
        const std::wstring resolved = ResolveListEntry(folder, location);
        if (location.empty() || IsAddress(resolved)) {
            leftOut->notMovies.push_back(PathForDisplay(location));
            continue;
        }
        const CheckedPath checked = CheckGivenPath(resolved);
        if (checked.refusal == CheckedPath::TooLong)
            leftOut->tooLong.push_back(checked.shown);
        else if (checked.refusal == CheckedPath::NoShortName)
            leftOut->noShortName.push_back(checked.shown);
        else
            paths->push_back(checked.path);
    }
    return true;
}

std::vector<std::string> CPlayerDlg::ExpandLists(const std::vector<std::string>& paths, LeftOut* leftOut) const
{
    std::vector<std::string> expanded;
    for (const std::string& path : paths) {
        if (IsPlaylistFileName(path))
            ReadListFile(path, &expanded, leftOut);
        else
            expanded.push_back(path);
    }
    return expanded;
}

std::vector<ListEntry> CPlayerDlg::RowsAsListEntries() const
{
    std::vector<ListEntry> entries;
    const int rows = m_playlist.GetItemCount();
    for (int row = 0; row < rows; ++row) {
        ListEntry entry;
        entry.location = Utf8(WidenText(m_playlist.GetItemText(row, 0), CP_ACP));
        entry.seconds = ParseMovieLength(m_playlist.GetItemText(row, 1));
        entries.push_back(entry);
    }
    return entries;
}

LRESULT CPlayerDlg::OnSavePlaylist(WPARAM, LPARAM)
{
    // Saved where the user chooses; the process's current folder stays. The
    // explorer style: the old one, opened wide with our hook, never shows
    // under Wine.
    CFileDialog dialog(false, "m3u8", "",
                       OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER,
                       "M3U8 playlist(*.m3u8)|*.m3u8|", this);
    if (dialog.DoModal() != IDOK)
        return 1;
    // The dialog gives the name whole; the narrow file functions take it in
    // the code page (a new file has no short name to stand in for it).
    const std::wstring chosen = dialog.GetPathName();
    const std::string path = PathInCodePage(chosen);
    if (path.empty() || !WriteFileReplacing(path, WriteM3u8Text(RowsAsListEntries()))) {
        const CLanguageTable& texts = TheLanguageTable();
        MessageBox(FormatWithPath(texts.DebugInfo[kDebugCannotCreate], PathForDisplay(chosen)), texts.TitleInfo[0],
                   MB_ICONERROR);
    }
    return 1;
}

std::string CPlayerDlg::KeptListPath() const
{
    std::string folder = m_programFolder;
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    return folder + kKeptListName;
}

// The entry that is current: the one playing; else the one played last, at
// the second it had reached; else the first selected row, from its start.
void CPlayerDlg::SaveKeptList()
{
    if (!m_keepList)
        return;
    KeptList kept;
    kept.entries = RowsAsListEntries();
    if (m_playing) {
        kept.current = FindRow(m_engine.GetCurrentFile());
        kept.second = m_engine.GetPresentedSecond();
    }
    if (kept.current < 0 && !m_lastPlayed.empty()) {
        kept.current = FindRow(m_lastPlayed);
        kept.second = m_lastPlayedSecond;
    }
    if (kept.current < 0) {
        kept.current = m_playlist.GetNextItem(-1, LVNI_SELECTED);
        kept.second = 0;
    }
    WriteFileReplacing(KeptListPath(), WriteKeptListText(kept));  // nothing to tell on the way out
}

// Files that are gone stay listed with the length they had, silently: the
// user hears of them when they are played (a drive not plugged in yet). A
// file that is there is added as any other, and left out silently when it is
// no movie any more.
bool CPlayerDlg::RestoreKeptList()
{
    m_keepList = LoadKeepListSetting(m_programFolder);
    if (!m_keepList)
        return false;
    std::string bytes;
    if (ReadWholeFile(KeptListPath(), kLongestListBytes, &bytes) != FileRead::Read)
        return false;
    const KeptList kept = ParseKeptListText(bytes);
    std::string current;
    {
        CHeldRedraw held(m_playlist);
        for (std::size_t i = 0; i < kept.entries.size(); ++i) {
            const ListEntry& entry = kept.entries[i];
            const CheckedPath checked = CheckGivenPath(WidenText(entry.location, CP_UTF8));
            if (checked.path.empty() || m_listedPaths.Contains(checked.path))
                continue;
            if (std::FILE* file = std::fopen(checked.path.c_str(), "rb")) {
                std::fclose(file);
                if (TryAddFile(checked.path) != AddResult::Added)
                    continue;
            } else {
                const int row = m_playlist.InsertItem(m_playlist.GetItemCount(), checked.path);
                m_playlist.SetItemText(row, 1, FormatMovieLength(entry.seconds > 0 ? entry.seconds : 0));
                m_listedPaths.Add(checked.path);
            }
            if (static_cast<int>(i) == kept.current)
                current = checked.path;
        }
    }
    const int row = current.empty() ? -1 : FindRow(current);
    if (row >= 0) {
        m_playlist.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_playlist.EnsureVisible(row, false);
        m_lastPlayed = current;
        m_lastPlayedSecond = kept.second;
        m_resumePending = true;
    }
    return m_playlist.GetItemCount() > 0;
}
