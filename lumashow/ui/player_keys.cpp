// The player's keys and its volume. Keys are taken in the main window's
// pre-translation, so they work whatever control has the focus, except the
// keys the focused control uses itself (the list's and the seek bar's moving
// keys, a button's Space and Enter) and except while a text field or a menu
// has the keyboard; each does what its button or menu item does, under the
// same conditions. The volume follows Up, Down, M and the mouse wheel over the
// video area, shows itself in the video window and is kept in the settings.
#include "ui/player_dlg.h"

#include "engine/play_settings.h"

#include <windowsx.h>

bool CPlayerDlg::KeyboardTakenByTextOrMenu() const
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (::GetGUIThreadInfo(0, &info) && (info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE)))
        return true;
    HWND focus = ::GetFocus();
    char className[32] = {};
    return focus && ::GetClassNameA(focus, className, sizeof className) && ::lstrcmpiA(className, "Edit") == 0;
}

FocusedControl CPlayerDlg::FocusedControlKind() const
{
    const HWND focus = ::GetFocus();
    if (!focus)
        return FocusedControl::Other;
    if (focus == m_playlist.m_hWnd)
        return FocusedControl::Playlist;
    if (focus == m_seekSlider.m_hWnd)
        return FocusedControl::SeekBar;
    return IsTransportButton(focus) ? FocusedControl::Button : FocusedControl::Other;
}

bool CPlayerDlg::OnPlayerKey(const MSG& msg)
{
    if (KeyboardTakenByTextOrMenu())
        return false;
    const unsigned key = static_cast<unsigned>(msg.wParam);
    const FocusedControl focused = FocusedControlKind();
    if (FocusedControlKeepsKey(focused, key)) {
        // The transport buttons are drawn by their owner, and the dialog
        // takes Enter on such a button for its own default command: press
        // the button as Space does.
        if (focused == FocusedControl::Button && key == VK_RETURN && msg.message == WM_KEYDOWN) {
            ::SendMessageA(::GetFocus(), BM_CLICK, 0, 0);
            return true;
        }
        return false;
    }
    const PlayerKeyPress press = MapPlayerKey(static_cast<unsigned>(msg.wParam), ::GetKeyState(VK_CONTROL) < 0);
    CVolumeLevel volume = m_volume;
    switch (press.action) {
    case PlayerKey::None:
        return false;
    case PlayerKey::PlayPause:
        if (!m_playing) {
            if (m_playButton.IsWindowEnabled())
                OnPlayButton();
        } else if (m_pauseButton.IsWindowEnabled()) {
            OnPauseButton();
        }
        break;
    case PlayerKey::SeekBack:
    case PlayerKey::SeekForward:
        SeekBy(press.seekSeconds);
        break;
    case PlayerKey::VolumeUp:
        volume.Up();
        SetVolume(volume);
        break;
    case PlayerKey::VolumeDown:
        volume.Down();
        SetVolume(volume);
        break;
    case PlayerKey::Mute:
        volume.ToggleMute();
        SetVolume(volume);
        break;
    case PlayerKey::FullScreen:
        if (m_playing)  // as the double click on the picture
            m_video.ToggleFullScreen();
        break;
    case PlayerKey::LeaveFullScreen:
        m_video.LeaveFullScreen();  // and never closes the window
        break;
    case PlayerKey::Next:
        if (m_nextButton.IsWindowEnabled())
            OnNextButton();
        break;
    case PlayerKey::Previous:
        if (m_prevButton.IsWindowEnabled())
            OnPrevButton();
        break;
    case PlayerKey::AddFiles:
        if (m_addButton.IsWindowEnabled())
            OnAddButton();
        break;
    case PlayerKey::Snapshot:
        SaveSnapshotOfPicture();
        break;
    case PlayerKey::StepForward:
    case PlayerKey::StepBack:
        // Only while paused in normal play; the engine checks.
        if (m_playing && !m_busy)
            m_engine.StepPicture(press.action == PlayerKey::StepForward ? 1 : -1);
        break;
    case PlayerKey::DeleteRows:
        if (::GetFocus() != m_playlist.m_hWnd)
            return false;
        OnDeleteRows();
        break;
    }
    return true;
}

void CPlayerDlg::SeekBy(int seconds)
{
    // Only where the seek bar could seek: the engine keeps it disabled while
    // a seek is carried out and while fast forwarding.
    if (!m_playing || m_busy || !m_seekSlider.IsWindowEnabled())
        return;
    const int target = KeySeekTarget(m_engine.GetPresentedSecond(), seconds, m_video.GetDuration());
    if (m_engine.Seek(target))
        m_seekSlider.EnableWindow(false);  // the engine enables it again when the seek is done
}

bool CPlayerDlg::OnVideoWheel(const MSG& msg)
{
    if (!m_video.m_hWnd)
        return false;
    const POINT at = {GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};  // screen coordinates
    const RECT video = m_video.GetWindowRect();
    if (!::PtInRect(&video, at))
        return false;
    m_wheelDelta += GET_WHEEL_DELTA_WPARAM(msg.wParam);
    const int steps = m_wheelDelta / WHEEL_DELTA;
    m_wheelDelta -= steps * WHEEL_DELTA;
    if (steps != 0) {
        CVolumeLevel volume = m_volume;
        volume.Step(steps);
        SetVolume(volume);
    }
    return true;
}

void CPlayerDlg::SetVolume(const CVolumeLevel& volume)
{
    m_volume = volume;
    // Fast forward's muting stays on top: the sound player applies this
    // level only while it does not mute.
    m_engine.GetSoundPlayer().SetVolume(m_volume.Attenuation());
    m_video.ShowVolumeText(m_volume.Text());
    SaveVolumeSettings(m_programFolder, m_volume);
}
