// A one-line progress display on a terminal: bar, percent and time left.
// It stays silent when standard error is not a terminal.
#pragma once

#include <chrono>
#include <string>

namespace amvtools {

class ProgressBar {
public:
    // total: units of work (pictures); -1 when unknown (only a count shows).
    ProgressBar(long total, bool enabled);
    void update(long done);
    void finish();

    // The line shown for `done` of `total` after `elapsedSeconds` (tested).
    static std::string line(long done, long total, double elapsedSeconds);
    static bool stderrIsTerminal();

private:
    long total_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace amvtools
