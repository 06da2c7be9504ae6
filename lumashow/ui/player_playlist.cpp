// The playlist operations of the main window. The list control is the
// playlist's only store: column 0 holds the path exactly as given, column 1
// the length; rows stay in the order of adding (their files and the kept
// list: player_lists.cpp). The
// engine keeps its own queue of paths, which Play rebuilds from the rows and
// which follows additions and deletions while playing.
#include "ui/player_dlg.h"

#include "controls/custom_file_dialog.h"
#include "framework/dropped_files.h"
#include "framework/menu.h"
#include "lang/language_table.h"
#include "ui/held_redraw.h"
#include "ui/movie_length.h"
#include "ui/playlist_file.h"
#include "ui/player_resources.h"
#include "ui/player_rules.h"

#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kTextLeftOut = 61;      // UIInfo61 "Not AMV movies, left out:"
constexpr int kTextNoShortName = 62;  // UIInfo62
constexpr int kTextTooLong = 63;      // UIInfo63
constexpr int kTextSkipped = 64;      // UIInfo64 "Nothing to play, skipped:"
constexpr int kTextNotAList = 65;     // UIInfo65 "Not a playlist (...), nothing added from it:"
constexpr int kDebugCannotOpen = 1;   // DebugInfo01 "Can not open file %s!"

// At most this many names in one notice, then a count.
constexpr std::size_t kNamesShown = 10;

// A notice's text: its heading, then one name a line.
std::string NoticeText(const std::string& heading, const std::vector<std::string>& paths)
{
    std::string text = heading;
    for (std::size_t i = 0; i < paths.size() && i < kNamesShown; ++i)
        text += "\n" + paths[i];
    if (paths.size() > kNamesShown)
        text += "\n(+" + std::to_string(paths.size() - kNamesShown) + ")";
    return text;
}

// Case folded as the file system compares names: through the system's
// locale, so that the trail byte of a double-byte character is never taken
// for a letter.
std::string PathCaseKeyOfSystem(const std::string& path)
{
    if (path.empty())
        return path;
    const int length = static_cast<int>(path.size());
    std::string key(path.size() * 2 + 2, '\0');
    const int made = ::LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_UPPERCASE, path.c_str(), length, &key[0],
                                    static_cast<int>(key.size()));
    if (made <= 0)
        return AsciiPathCaseKey(path);
    key.resize(static_cast<std::size_t>(made));
    return key;
}

}  // namespace

CListedPaths CPlayerDlg::MakeListedPaths()
{
    return CListedPaths(PathCaseKeyOfSystem);
}

int CPlayerDlg::FindRow(const std::string& path) const
{
    if (!m_listedPaths.Contains(path))
        return -1;
    const int rows = m_playlist.GetItemCount();
    for (int row = 0; row < rows; ++row) {
        if (::lstrcmpiA(m_playlist.GetItemText(row, 0).c_str(), path.c_str()) == 0)
            return row;
    }
    return -1;
}

bool CPlayerDlg::AddFile(const std::string& path)
{
    return TryAddFile(path) == AddResult::Added;
}

CPlayerDlg::AddResult CPlayerDlg::TryAddFile(const std::string& path)
{
    if (m_listedPaths.Contains(path))
        return AddResult::Listed;
    const int seconds = ReadMovieLength(path);
    if (seconds < 1)
        return AddResult::NotAMovie;  // not a movie, or an empty one
    const int row = m_playlist.InsertItem(m_playlist.GetItemCount(), path);
    m_playlist.SetItemText(row, 1, FormatMovieLength(seconds));
    m_listedPaths.Add(path);
    if (m_playing)
        m_engine.AddFile(path);
    return AddResult::Added;
}

std::vector<std::string> CPlayerDlg::AddFiles(const std::vector<std::string>& paths)
{
    std::vector<std::string> leftOut;
    CHeldRedraw held(m_playlist);
    for (const std::string& path : paths) {
        if (TryAddFile(path) == AddResult::NotAMovie)
            leftOut.push_back(path);
    }
    return leftOut;
}

// One notice for a whole batch, naming what was left out and why (at most
// kNamesShown names of each kind, then a count).
void CPlayerDlg::ShowLeftOut(const LeftOut& leftOut)
{
    const CLanguageTable& texts = TheLanguageTable();
    std::string text;
    for (std::size_t i = 0; i < leftOut.cannotOpen.size() && i < kNamesShown; ++i)
        text += (i ? "\n" : "") + FormatWithPath(texts.DebugInfo[kDebugCannotOpen], leftOut.cannotOpen[i]);
    const struct {
        int heading;
        const std::vector<std::string>& paths;
    } parts[] = {{kTextNotAList, leftOut.notLists},
                 {kTextLeftOut, leftOut.notMovies},
                 {kTextTooLong, leftOut.tooLong},
                 {kTextNoShortName, leftOut.noShortName}};
    for (const auto& part : parts) {
        if (part.paths.empty())
            continue;
        text += (text.empty() ? "" : "\n\n") + NoticeText(texts.UIInfo[part.heading], part.paths);
    }
    if (!text.empty())
        MessageBox(text, texts.TitleInfo[1], MB_ICONWARNING);
}

// Playing goes on behind the notice: the engine has opened the next entry.
LRESULT CPlayerDlg::OnEngineSkipped(WPARAM, LPARAM)
{
    const std::vector<std::string> skipped = m_engine.TakeSkippedFiles();
    if (skipped.empty())
        return 0;
    const CLanguageTable& texts = TheLanguageTable();
    MessageBox(NoticeText(texts.UIInfo[kTextSkipped], skipped), texts.TitleInfo[1], MB_ICONWARNING);
    return 0;
}

void CPlayerDlg::ShowCannotOpen(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return;
    const CLanguageTable& texts = TheLanguageTable();
    std::string text;
    for (const std::string& path : paths)
        text += (text.empty() ? "" : "\n") + FormatWithPath(texts.DebugInfo[1], path);
    MessageBox(text, texts.TitleInfo[0], MB_ICONERROR);
}

// Rows whose file cannot be opened stay listed but are left out of the
// engine's queue, so one vanished file does not keep the others from
// playing; they are returned for the user to be told, each only once while
// it stays missing.
std::vector<std::string> CPlayerDlg::RebuildEngineQueue()
{
    m_engine.ClearQueue();
    std::vector<std::string> missing;
    const int rows = m_playlist.GetItemCount();
    for (int row = 0; row < rows; ++row) {
        const std::string path = m_playlist.GetItemText(row, 0);
        if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
            std::fclose(file);
            m_engine.AddFile(path);
            m_reportedMissing.Remove(path);
        } else if (m_reportedMissing.Add(path)) {
            missing.push_back(path);
        }
    }
    return missing;
}

void CPlayerDlg::AddFilesFromDialog()
{
    // The dialog must not move the process's current folder: the command
    // line's path was made absolute against it, and so may be others'.
    const DWORD flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_SHOWHELP | OFN_ALLOWMULTISELECT | OFN_EXPLORER |
                        OFN_NODEREFERENCELINKS | OFN_NOCHANGEDIR;
    // A name typed without extension is looked for as a movie. Owned by the
    // main window: the player waits under it and cannot open a second one,
    // and the dialog stays above it.
    CCustomFileDialog dialog(true, "amv", "", flags,
                             "amv file and playlist(*.amv;*.m3u;*.m3u8)|*.amv;*.m3u;*.m3u8|amv file(*.amv)|*.amv|"
                             "playlist(*.m3u;*.m3u8)|*.m3u;*.m3u8|",
                             this);
    dialog.SetHelpText(dialog.GetHelpCaption(), dialog.GetHelpText() + "\n\n" + PlayerKeysHelpText());
    if (dialog.DoModal() != IDOK)
        return;
    LeftOut leftOut;
    const std::vector<std::string> paths = ExpandLists(dialog.GetPathNames(), &leftOut);
    leftOut.notMovies = AddFiles(paths);
    ShowLeftOut(leftOut);
}

LRESULT CPlayerDlg::OnDropFiles(WPARAM wParam, LPARAM)
{
    CDropFiles drop(reinterpret_cast<HDROP>(wParam));
    std::vector<std::string> taken;  // movies and lists, in the order of the drop
    for (const std::string& path : drop.Paths()) {
        const std::size_t dot = path.rfind('.');
        if (IsPlaylistFileName(path) || (dot != std::string::npos && ::lstrcmpiA(path.c_str() + dot + 1, "amv") == 0))
            taken.push_back(path);
    }
    drop.Finish();
    LeftOut leftOut;
    // A list's entries count as dropped movies, whether or not they are added.
    const std::vector<std::string> movies = ExpandLists(taken, &leftOut);
    leftOut.notMovies = AddFiles(movies);
    if (!m_playing && !movies.empty())
        Play();
    ShowLeftOut(leftOut);  // once the rest plays
    return Default();
}

void CPlayerDlg::OnDeleteRows()
{
    std::vector<int> rows;
    std::vector<std::string> paths;
    for (int row = m_playlist.GetNextItem(-1, LVNI_SELECTED); row >= 0;
         row = m_playlist.GetNextItem(row, LVNI_SELECTED)) {
        rows.push_back(row);
        paths.push_back(m_playlist.GetItemText(row, 0));
    }
    {
        CHeldRedraw held(m_playlist);
        for (auto row = rows.rbegin(); row != rows.rend(); ++row)
            m_playlist.DeleteItem(*row);
    }
    for (const std::string& path : paths) {
        m_listedPaths.Remove(path);
        m_reportedMissing.Remove(path);
    }
    if (m_playing)
        m_engine.RemoveFiles(paths);
}

LRESULT CPlayerDlg::OnListRightClick(NMHDR*)
{
    CMenu menu;
    if (!menu.LoadMenu(IDR_PLAYLIST_MENU))
        return 0;
    CMenu popup = menu.GetSubMenu(0);
    if (!popup.GetSafeHmenu())
        return 0;
    popup.SetItemText(ID_PLAYLIST_DELETE, TheLanguageTable().UIInfo[30]);
    POINT at;
    ::GetCursorPos(&at);
    popup.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, m_hWnd);
    return 0;
}

LRESULT CPlayerDlg::OnListDoubleClick(NMHDR*)
{
    if (m_busy)
        return 0;
    const int row = m_playlist.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return 0;  // busy only when there is a row to play, or the window would stay locked
    m_busy = true;
    const std::string path = m_playlist.GetItemText(row, 0);
    if (!m_playing) {
        PlayFrom(path);
    } else {
        EnterBusyState();
        m_engine.PlayFile(path);
    }
    return 0;
}

void CPlayerDlg::PlayFrom(const std::string& path)
{
    m_resumePending = false;
    const std::vector<std::string> missing = RebuildEngineQueue();
    m_engine.PlayFile(path);
    m_playButton.EnableWindow(false);
    StartEngine(false);  // begins at the chosen file
    EnterBusyState();
    ShowCannotOpen(missing);
}

void CPlayerDlg::MarkNowPlaying(const std::string& path)
{
    const int row = FindRow(path);
    if (row >= 0)
        m_playlist.SetNowPlaying(row);
}
