/*
 * Draws a progress line on standard error and rewrites it in place with a carriage return.
 * update() limits how often it is drawn, line() formats it, and finish() blanks it.
 */
#include "progress.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace amvtools {

ProgressBar::ProgressBar(long total, bool enabled)
    : total_(total), enabled_(enabled), start_(std::chrono::steady_clock::now()), lastDraw_(start_) {}

bool ProgressBar::stderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

std::string ProgressBar::line(long done, long total, double elapsed) {
    char text[128];
    if (total <= 0) {
        std::snprintf(text, sizeof text, "%ld pictures, %.0f s", done, elapsed);
        return text;
    }
    // Without this cap, `filled` could exceed the width and the count of dots below would wrap to
    // a huge size.
    if (done > total) done = total;
    const int width = 30;
    int filled = int(double(done) * width / double(total));
    std::string bar(size_t(filled), '#');
    bar.append(size_t(width - filled), '.');
    int percent = int(double(done) * 100.0 / double(total));
    if (done == 0) {
        std::snprintf(text, sizeof text, "[%s] %3d%%", bar.c_str(), percent);
    } else {
        // Assumes a steady pace: 25 of 100 after 10 s leaves 10 * 75 / 25 = 30 s, shown as 0:30.
        long left = long(elapsed * double(total - done) / double(done) + 0.5);
        std::snprintf(text, sizeof text, "[%s] %3d%%  %ld:%02ld left", bar.c_str(), percent, left / 60, left % 60);
    }
    return text;
}

void ProgressBar::update(long done) {
    if (!enabled_) return;
    auto now = std::chrono::steady_clock::now();
    // The first call draws at once; later ones wait 200 ms.
    if (shown_ && now - lastDraw_ < std::chrono::milliseconds(200)) return;
    lastDraw_ = now;
    shown_ = true;
    double elapsed = std::chrono::duration<double>(now - start_).count();
    std::fprintf(stderr, "\r%-60s", line(done, total_, elapsed).c_str());
    std::fflush(stderr);
}

void ProgressBar::finish() {
    if (enabled_ && shown_) std::fprintf(stderr, "\r%-60s\r", "");
}

}  // namespace amvtools
