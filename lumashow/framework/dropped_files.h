// CDropFiles: the files of one WM_DROPFILES, released (DragFinish) with the
// object.
//
//   LRESULT CPlayerDlg::OnDropFiles(WPARAM wParam, LPARAM)
//   {
//       CDropFiles drop(reinterpret_cast<HDROP>(wParam));
//       for (const std::string& path : drop.Paths()) ...
//       return 0;
//   }
//
// The window must accept files (WS_EX_ACCEPTFILES, CWnd::DragAcceptFiles).
// Paths come whole at any length.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

class CDropFiles {
public:
    explicit CDropFiles(HDROP drop) : m_hDrop(drop) {}
    ~CDropFiles() { Finish(); }
    CDropFiles(const CDropFiles&) = delete;
    CDropFiles& operator=(const CDropFiles&) = delete;

    UINT GetCount() const;
    // The full path of item `index` (0-based); "" when there is none. A
    // name with characters the system code page lacks comes as its short
    // (8.3) form, which the narrow file functions open.
    std::string GetPath(UINT index) const;
    // Every path, in the order of the drop.
    std::vector<std::string> Paths() const;
    // Every path whole, in the order of the drop: letters the system code
    // page lacks are kept (the caller chooses the form it stores).
    std::vector<std::wstring> WidePaths() const;
    // Where the files were dropped, in the client coordinates of the window.
    POINT GetPoint() const;
    // Releases the drop's memory now (the destructor does it otherwise).
    void Finish();

private:
    HDROP m_hDrop;
};
