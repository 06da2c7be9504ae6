// The playlist operations of the main window. The list control is the
// playlist's only store: column 0 holds the path exactly as given, column 1
// the length; rows stay in the order of adding and are never saved. The
// engine keeps its own queue of paths, which Play rebuilds from the rows and
// which follows additions and deletions while playing.
#include "ui/player_dlg.h"

#include "controls/custom_file_dialog.h"
#include "framework/dropped_files.h"
#include "framework/menu.h"
#include "lang/language_table.h"
#include "ui/movie_length.h"
#include "ui/player_resources.h"

#include <shellapi.h>

#include <cstdio>

int CPlayerDlg::FindRow(const std::string& path) const
{
    const int rows = m_playlist.GetItemCount();
    for (int row = 0; row < rows; ++row) {
        if (::lstrcmpiA(m_playlist.GetItemText(row, 0).c_str(), path.c_str()) == 0)
            return row;
    }
    return -1;
}

bool CPlayerDlg::AddFile(const std::string& path)
{
    if (FindRow(path) >= 0)
        return false;
    const int seconds = ReadMovieLength(path);
    if (seconds < 1)
        return false;  // not a movie, or an empty one: left out silently
    const int row = m_playlist.InsertItem(m_playlist.GetItemCount(), path);
    m_playlist.SetItemText(row, 1, FormatMovieLength(seconds));
    if (m_playing)
        m_engine.AddFile(path);
    return true;
}

void CPlayerDlg::ShowCannotOpen(const std::string& path)
{
    const CLanguageTable& texts = TheLanguageTable();
    MessageBox(FormatWithPath(texts.DebugInfo[1], path), texts.TitleInfo[0], MB_ICONERROR);
}

bool CPlayerDlg::RebuildEngineQueue()
{
    m_engine.ClearQueue();
    const int rows = m_playlist.GetItemCount();
    for (int row = 0; row < rows; ++row) {
        const std::string path = m_playlist.GetItemText(row, 0);
        if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
            std::fclose(file);
            m_engine.AddFile(path);
            continue;
        }
        // The engine then starts with an empty queue and reports at once
        // that it stopped.
        ShowCannotOpen(path);
        m_engine.ClearQueue();
        return false;
    }
    return true;
}

void CPlayerDlg::AddFilesFromDialog()
{
    const DWORD flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_SHOWHELP | OFN_ALLOWMULTISELECT | OFN_EXPLORER |
                        OFN_NODEREFERENCELINKS;
    // Owned by the main window: the player waits under it and cannot open a
    // second one, and the dialog stays above it.
    CCustomFileDialog dialog(true, "tla", "", flags, "amv file(*.amv)|*.amv|", this);
    dialog.SetHelpText(dialog.GetHelpCaption(), dialog.GetHelpText() + "\n\n" + PlayerKeysHelpText());
    if (dialog.DoModal() != IDOK)
        return;
    for (const std::string& path : dialog.GetPathNames())
        AddFile(path);
}

LRESULT CPlayerDlg::OnDropFiles(WPARAM wParam, LPARAM)
{
    CDropFiles drop(reinterpret_cast<HDROP>(wParam));
    int movies = 0;
    for (const std::string& path : drop.Paths()) {
        const std::size_t dot = path.rfind('.');
        if (dot == std::string::npos || ::lstrcmpiA(path.c_str() + dot + 1, "amv") != 0)
            continue;
        AddFile(path);
        ++movies;  // counted whether or not it was added
    }
    drop.Finish();
    if (!m_playing && movies > 0)
        Play();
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
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        m_playlist.DeleteItem(*row);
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
        RebuildEngineQueue();
        m_engine.PlayFile(path);
        m_playButton.EnableWindow(false);
        StartEngine(false);  // begins at the chosen file
        EnterBusyState();
    } else {
        EnterBusyState();
        m_engine.PlayFile(path);
    }
    return 0;
}

void CPlayerDlg::MarkNowPlaying(const std::string& path)
{
    const int row = FindRow(path);
    if (row >= 0)
        m_playlist.SetNowPlaying(row);
}
