#include "controls/custom_file_dialog.h"

#include "framework/narrow_path.h"

#include <cderr.h>

#include <algorithm>
#include <cstring>

namespace {

const char kDefaultHelpCaption[] = "Clipdeck";
const char kDefaultHelpText[] =
    "Clipdeck plays AMV movies, the video files of small portable media players, one after another "
    "from its playlist.\n\n"
    "To add movies, open the folder that holds them, select one file, or several while you hold down "
    "Ctrl or Shift, and click Open. The files are added to the end of the playlist.\n\n"
    "To play, click Play in the player window, or double-click a movie in the playlist. "
    "You can also drop .amv files on the player window.";

// The selection may be shown again at most this often after it outgrew the area.
constexpr int kMaxShows = 4;

}  // namespace

CCustomFileDialog::CCustomFileDialog(bool openDialog, const char* defaultExt, const char* fileName, DWORD flags,
                                     const char* filter, CWnd* parent)
    : CFileDialog(openDialog, defaultExt, fileName, flags, filter, parent), m_nameArea(kNameAreaChars, L'\0'),
      m_helpCaption(kDefaultHelpCaption), m_helpText(kDefaultHelpText)
{
    m_ofn.lpstrFile = m_nameArea.data();
    m_ofn.nMaxFile = (flags & OFN_ALLOWMULTISELECT) ? kNameAreaChars : kSingleNameChars;
    if (fileName && *fileName) {
        lstrcpynW(m_nameArea.data(), WidenText(fileName).c_str(), static_cast<int>(m_ofn.nMaxFile));
    }
}

void CCustomFileDialog::SetHelpText(const std::string& caption, const std::string& text)
{
    m_helpCaption = caption;
    m_helpText = text;
}

INT_PTR CCustomFileDialog::DoModal()
{
    const wchar_t* initialFolder = m_ofn.lpstrInitialDir;
    std::wstring shownAgainFolder;
    m_showCount = 0;
    INT_PTR result = IDCANCEL;
    for (;;) {
        ++m_showCount;
        m_selectionOutgrewArea = false;
        result = CFileDialog::DoModal();
        m_confirmWhenShown = false;
        const bool outgrew = m_selectionOutgrewArea || LastError() == FNERR_BUFFERTOOSMALL;
        if (result == IDOK || !outgrew || m_showCount >= kMaxShows || !GrowForLastSelection())
            break;
        // Again, in the folder the names were chosen in, with them typed in.
        shownAgainFolder = m_okFolder;
        m_ofn.lpstrInitialDir = shownAgainFolder.empty() ? initialFolder : shownAgainFolder.c_str();
        m_confirmWhenShown = true;
    }
    m_ofn.lpstrInitialDir = initialFolder;
    return result;
}

size_t CCustomFileDialog::SelectionBound() const
{
    // The folder, and every typed name with at least one quote or blank that
    // becomes its terminating zero in the result, and the final zero.
    return m_okFolder.size() + 1 + m_okNames.size() + 2;
}

bool CCustomFileDialog::GrowForLastSelection()
{
    if (m_okNames.empty() || !(m_ofn.Flags & OFN_ALLOWMULTISELECT))
        return false;
    // A platform dialog that reports the area too small leaves the size it
    // needs in the first character; take the larger of it and our bound.
    size_t wanted = std::max(SelectionBound(), m_nameArea.size() + m_nameArea.size() / 2);
    if (LastError() == FNERR_BUFFERTOOSMALL)
        wanted = std::max<size_t>(wanted, static_cast<WORD>(m_nameArea[0]) + 2u);
    std::vector<wchar_t> grown(wanted, L'\0');
    std::copy(m_okNames.begin(), m_okNames.end(), grown.begin());
    m_nameArea.swap(grown);
    m_ofn.lpstrFile = m_nameArea.data();
    m_ofn.nMaxFile = static_cast<DWORD>(m_nameArea.size());
    return true;
}

std::wstring CCustomFileDialog::DialogText(UINT message) const
{
    // The CDM_GET* messages answer the size they need (with the terminating
    // zero) when the buffer is too small. They are private messages, never
    // translated between narrow and wide: the dialog answers in the form it
    // was opened in, wide here, whatever our subclass is.
    const LRESULT needed = SendMessage(message, 0, 0);
    if (needed <= 0)
        return std::wstring();
    std::vector<wchar_t> text(static_cast<size_t>(needed) + 1, L'\0');
    SendMessage(message, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data()));
    return std::wstring(text.data());
}

// ---- message handlers

const DispatchTable* CCustomFileDialog::GetDispatchTable() const
{
    static const DispatchTable table{CFileDialog::GetDispatchTable(),
                                     {
                                         dispatch::Message<&CCustomFileDialog::OnHelp>(WM_HELP),
                                         dispatch::Message<&CCustomFileDialog::OnContextMenu>(WM_CONTEXTMENU),
                                         dispatch::Message<&CCustomFileDialog::OnShowWindow>(WM_SHOWWINDOW),
                                         dispatch::Command<&CCustomFileDialog::OnHelpButton>(ID_HELP),
                                         dispatch::Command<&CCustomFileDialog::OnOK>(IDOK),
                                     }};
    return &table;
}

void CCustomFileDialog::ShowHelp(DWORD)
{
    ::MessageBoxA(m_hWnd, m_helpText.c_str(), m_helpCaption.c_str(), MB_OK | MB_ICONINFORMATION);
}

LRESULT CCustomFileDialog::OnHelp(WPARAM, LPARAM info)
{
    const auto* help = reinterpret_cast<const HELPINFO*>(info);
    if (help && help->iContextType == HELPINFO_WINDOW)
        ShowHelp(static_cast<DWORD>(help->iCtrlId) + kControlHelpBase);
    return TRUE;
}

LRESULT CCustomFileDialog::OnContextMenu(WPARAM window, LPARAM)
{
    ShowHelp(static_cast<DWORD>(::GetDlgCtrlID(reinterpret_cast<HWND>(window))) + kControlHelpBase);
    return 0;
}

void CCustomFileDialog::OnHelpButton()
{
    ShowHelp(kHelpButtonContext);
}

LRESULT CCustomFileDialog::OnShowWindow(WPARAM shown, LPARAM)
{
    const LRESULT result = Default();
    if (shown && m_confirmWhenShown) {
        m_confirmWhenShown = false;
        PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(IDOK)));
    }
    return result;
}

void CCustomFileDialog::OnOK()
{
    // Kept in case the names do not fit the area and must be shown again.
    m_okFolder = DialogText(CDM_GETFOLDERPATH);
    m_okNames = DialogText(CDM_GETSPEC);
    if ((m_ofn.Flags & OFN_ALLOWMULTISELECT) && SelectionBound() > m_ofn.nMaxFile) {
        // Some platform dialogs cut such a selection short without a word;
        // none may see it with this area. Close, grow and show it again.
        m_selectionOutgrewArea = true;
        PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(IDCANCEL)));
        return;
    }
    Default();
}
