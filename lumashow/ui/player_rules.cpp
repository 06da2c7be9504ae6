/*
 * Decides how the player reacts to keys, thumb releases and its own placement, without touching a
 * window. Two small classes carry state between calls: one counts the letters matched so far, the
 * other keeps the time of the last release. The free functions depend on their arguments alone.
 * MapPlayerKey and FocusedControlKeepsKey read the same key codes, one naming the action and the
 * other telling whether the focused control claims the key. The signed step from MapPlayerKey
 * suits KeySeekTarget, which clamps the result to the movie.
 */
#include "ui/player_rules.h"

#include <algorithm>

bool CKeyWatch::OnKeyDown(unsigned keyCode)
{
    static const char kWord[] = "author";
    // Bounds the count before it is used as an index into kWord.
    if (m_count < 0 || m_count > kWordLength)
        m_count = 0;
    // A letter's virtual-key code is its upper-case ASCII code: 'A' (0x41) plus 32 is 'a' (0x61).
    // A key that does not match drops the whole run.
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
    // Stored even when the release is refused: of releases at 5000, 5600 and 6300 only the first
    // seeks, as 6300 is just 700 ms after 5600.
    m_lastReleaseMs = nowMs;
    return seek;
}

std::string FormatWithPath(const std::string& text, const std::string& path)
{
    std::string result = text;
    // The result is not searched again, so a "%s" inside the path stays as it is. A text without
    // "%s" comes back unchanged, without the path.
    const std::size_t at = result.find("%s");
    if (at != std::string::npos)
        result.replace(at, 2, path);
    return result;
}

namespace {

// Virtual-key codes (the platform's values; this file builds without its headers).
constexpr unsigned kKeyReturn = 0x0D, kKeyPageUp = 0x21, kKeyPageDown = 0x22, kKeyEnd = 0x23, kKeyHome = 0x24;
constexpr unsigned kKeySpace = 0x20, kKeyLeft = 0x25, kKeyUp = 0x26, kKeyRight = 0x27, kKeyDown = 0x28,
                   kKeyDelete = 0x2E, kKeyEscape = 0x1B, kKeyF11 = 0x7A;
// The keys that type "," and "." on every keyboard layout (VK_OEM_COMMA, VK_OEM_PERIOD).
constexpr unsigned kKeyComma = 0xBC, kKeyPeriod = 0xBE;
// PlayerKeysHelpText spells out both steps as 10 and 60 seconds, so a change here needs one there.
constexpr int kSeekStepSeconds = 10;
constexpr int kLongSeekStepSeconds = 60;

}  // namespace

PlayerKeyPress MapPlayerKey(unsigned keyCode, bool ctrl)
{
    PlayerKeyPress press;
    const int step = ctrl ? kLongSeekStepSeconds : kSeekStepSeconds;
    switch (keyCode) {
    case kKeyLeft:
        press = {PlayerKey::SeekBack, -step};
        break;
    case kKeyRight:
        press = {PlayerKey::SeekForward, step};
        break;
    // O and S have cases of their own, so without Ctrl they leave the action at None.
    case 'O':
        if (ctrl)
            press.action = PlayerKey::AddFiles;
        break;
    case 'S':
        if (ctrl)
            press.action = PlayerKey::Snapshot;
        break;
    default:
        if (ctrl)
            break;  // with Ctrl only the keys above
        switch (keyCode) {
        case kKeySpace: press.action = PlayerKey::PlayPause; break;
        case kKeyUp: press.action = PlayerKey::VolumeUp; break;
        case kKeyDown: press.action = PlayerKey::VolumeDown; break;
        case 'M': press.action = PlayerKey::Mute; break;
        case kKeyF11: press.action = PlayerKey::FullScreen; break;
        case kKeyEscape: press.action = PlayerKey::LeaveFullScreen; break;
        case 'N': press.action = PlayerKey::Next; break;
        case 'P': press.action = PlayerKey::Previous; break;
        case kKeyDelete: press.action = PlayerKey::DeleteRows; break;
        case kKeyPeriod: press.action = PlayerKey::StepForward; break;
        case kKeyComma: press.action = PlayerKey::StepBack; break;
        default: break;
        }
    }
    return press;
}

bool FocusedControlKeepsKey(FocusedControl focused, unsigned keyCode)
{
    const bool paging = keyCode == kKeyPageUp || keyCode == kKeyPageDown || keyCode == kKeyHome || keyCode == kKeyEnd;
    switch (focused) {
    case FocusedControl::Playlist:
        // Left and Right are not claimed here, which leaves them to the player as seek keys.
        return paging || keyCode == kKeyUp || keyCode == kKeyDown;
    case FocusedControl::SeekBar:
        return paging || keyCode == kKeyUp || keyCode == kKeyDown || keyCode == kKeyLeft || keyCode == kKeyRight;
    case FocusedControl::Button:
        return keyCode == kKeySpace || keyCode == kKeyReturn;
    case FocusedControl::Other:
        break;
    }
    return false;
}

int KeySeekTarget(int presentedSecond, int stepSeconds, int durationSeconds)
{
    // With a duration of 120, 5 - 10 gives 0 and 115 + 10 gives 120. A negative duration counts as
    // 0, so the target is then 0.
    return std::min(std::max(presentedSecond + stepSeconds, 0), std::max(durationSeconds, 0));
}

const char* PlayerKeysHelpText()
{
    return "Keys in the player window (a focused control keeps its own keys: the playlist its\n"
           "arrows, Page Up, Page Down, Home and End; the seek bar the same, seeking on release;\n"
           "a button Space and Enter):\n"
           "Space: pause and resume; while stopped, play\n"
           "Left, Right: 10 seconds back or forward (with Ctrl: 60 seconds)\n"
           "Up, Down: volume up or down by 5 %\n"
           "M: mute and unmute\n"
           "F11: full screen on and off (or double-click the picture)\n"
           "Esc: leave full screen\n"
           "N, P: next or previous movie\n"
           "Ctrl+O: add movies\n"
           "Ctrl+S: save the picture shown as a PNG in the Pictures folder\n"
           "Period, comma: while paused, the next or the previous picture (Space plays on from it)\n"
           "Delete: remove the selected rows of the playlist\n"
           "The mouse wheel over the picture changes the volume as well.\n"
           "M3U and M3U8 lists are added entry by entry (here, by a drop or on the command line);\n"
           "right-click the picture, Save playlist... to write one. The playlist is kept for the next start.";
}

ScreenArea PlaceMainWindow(bool haveSaved, int savedLeft, int savedTop, int width, int height, const ScreenArea& work)
{
    // Negative when the window is larger than the area; the clamps below then use 0 and the window
    // starts at the area's edge.
    const int roomX = work.right - work.left - width;
    const int roomY = work.bottom - work.top - height;
    int left = haveSaved ? savedLeft : work.left + roomX / 2;
    int top = haveSaved ? savedTop : work.top + roomY / 2;
    // Kept whole on the area; the top-left corner wins when it cannot be.
    left = std::max(std::min(left, work.left + std::max(roomX, 0)), work.left);
    // On an area from 0 to 1040, a window 600 high has 440 to spare: a saved top of 900 becomes
    // 440 and one of -50 becomes 0.
    top = std::max(std::min(top, work.top + std::max(roomY, 0)), work.top);
    return ScreenArea{left, top, left + width, top + height};
}
