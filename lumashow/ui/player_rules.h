// Small rules of the main window that need no window: the typed-word watch
// that opens the credits box and the pause between two seeks by the thumb.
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
