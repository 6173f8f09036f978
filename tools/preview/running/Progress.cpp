// Drawing the progress bar in place with a carriage return.
#include "tools/preview/running/Progress.h"

#include <stdio.h>
#include <unistd.h>

namespace preview {

namespace {

// Turns a time and its end into a fixed-width text bar and redraws it over itself on one stderr
// line, which the destructor erases.
const int BAR_WIDTH = 30;

}  // namespace

std::string ProgressLine(int timeMs, int endMs) {
    endMs = endMs < 0 ? 0 : endMs;
    // Clamping keeps the filled count within 0 to BAR_WIDTH; a negative count cast to size_t would
    // become a huge string length.
    timeMs = timeMs < 0 ? 0 : (timeMs > endMs ? endMs : timeMs);
    // Widened before multiplying so long times don't overflow int; rounds down, so 400 of 1200
    // fills 10. A zero end shows a full bar instead of dividing by zero.
    int filled = endMs > 0 ? (int)((long long)timeMs * BAR_WIDTH / endMs) : BAR_WIDTH;
    std::string line = "[" + std::string((size_t)filled, '#') +
                       std::string((size_t)(BAR_WIDTH - filled), '.') + "] ";
    return line + std::to_string(timeMs) + " / " + std::to_string(endMs) + " ms";
}

ProgressBar::ProgressBar() : terminal_(isatty(STDERR_FILENO) != 0) {}

ProgressBar::~ProgressBar() {
    if (drawn_) {
        fprintf(stderr, "\r\033[K");
        fflush(stderr);
    }
}

void ProgressBar::Show(int timeMs, int endMs) {
    if (!terminal_) {
        return;
    }
    fprintf(stderr, "\r%s", ProgressLine(timeMs, endMs).c_str());
    fflush(stderr);
    // Stays false off a terminal, so the destructor then writes no escape codes.
    drawn_ = true;
}

}  // namespace preview
