// Small rules of the main window that need no window: the typed-word watch
// that opens the credits box, the pause between two seeks by the thumb and
// the player's keys.
#pragma once

#include <cstdint>
#include <string>

// Counts how many letters of "author" have been typed in a row. Keys are
// virtual-key codes; a letter key's code plus 32 is the lower-case letter.
class CKeyWatch {
public:
    static constexpr int kWordLength = 6;

    // True when this key completed the word (the count starts again at 0).
    bool OnKeyDown(unsigned keyCode);
    int Count() const { return m_count; }

private:
    int m_count = 0;
};

// The 1000 ms rule of the seek thumb: a release seeks when it is the first
// one or comes more than 1000 ms after the previous release (tick counts
// compared as unsigned 32-bit values, as the system's tick count wraps);
// every release, seeking or not, restarts the wait.
class CSeekGate {
public:
    static constexpr uint32_t kMinimumGapMs = 1000;

    // True when the release at `nowMs` should seek.
    bool OnRelease(uint32_t nowMs);
    uint32_t LastRelease() const { return m_lastReleaseMs; }

private:
    uint32_t m_lastReleaseMs = 0;  // 0: no release yet
};

// A message text of the language table with "%s" standing for a path. The
// text comes from a file a translator wrote, so it is never used as a printf
// format: the first "%s" is replaced by the path and every other character,
// '%' included, stays as it is.
std::string FormatWithPath(const std::string& text, const std::string& path);

// What a key pressed in the main window does. Keys are virtual-key codes;
// without Ctrl none of them is a letter of the key watch's word, so typing
// that word never acts on the player.
enum class PlayerKey {
    None,
    PlayPause,        // Space: pause and resume; while idle, Play
    SeekBack,         // Left: 10 s back; with Ctrl 60 s
    SeekForward,      // Right: 10 s forward; with Ctrl 60 s
    VolumeUp,         // Up
    VolumeDown,       // Down
    Mute,             // M: mute and unmute
    FullScreen,       // F11: enter or leave full screen
    LeaveFullScreen,  // Escape
    Next,             // N
    Previous,         // P
    AddFiles,         // Ctrl+O
    DeleteRows,       // Delete, with the playlist focused
    Snapshot,         // Ctrl+S: save the picture shown
    StepForward,      // ".": while paused, the next picture
    StepBack,         // ",": while paused, the picture before
};

struct PlayerKeyPress {
    PlayerKey action = PlayerKey::None;
    int seekSeconds = 0;  // signed step of the seek keys
};

PlayerKeyPress MapPlayerKey(unsigned keyCode, bool ctrl);

// The control that has the keyboard focus, as far as the player's keys care.
enum class FocusedControl {
    Other,     // the window itself, the video area, anything else
    Playlist,  // the list moves its selection itself
    SeekBar,   // the track bar moves its thumb itself
    Button,    // a transport button presses itself
};

// True when the focused control uses `keyCode` itself, so that the player's
// key must leave it alone: the list's Up, Down, Page Up, Page Down, Home and
// End; the seek bar's arrows, Page Up, Page Down, Home and End; a button's
// Space and Enter.
bool FocusedControlKeepsKey(FocusedControl focused, unsigned keyCode);

// Where a seek key goes from `presentedSecond`: the step, kept within the
// movie (0 .. duration, as the seek bar's range).
int KeySeekTarget(int presentedSecond, int stepSeconds, int durationSeconds);

// The key list, as the file dialog's help shows it.
const char* PlayerKeysHelpText();

// A rectangle of the screen in pixels (right and bottom outside).
struct ScreenArea {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Where the main window of width x height pixels opens on the work area
// `work` (the screen minus the task bar): at the top-left corner it was
// closed at when one was kept (haveSaved), moved just far enough to lie whole
// on the work area, so that a place on a screen that has gone comes back;
// centred the first time. A window larger than the area starts at its
// top-left corner. Returns the top-left corner.
ScreenArea PlaceMainWindow(bool haveSaved, int savedLeft, int savedTop, int width, int height, const ScreenArea& work);
