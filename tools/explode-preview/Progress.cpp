// Drawing the progress bar in place with a carriage return.
#include "tools/explode-preview/Progress.h"

#include <stdio.h>
#include <unistd.h>

namespace preview {

namespace {

const int BAR_WIDTH = 30;

}  // namespace

// Asked once, at construction: with stderr sent to a file or pipe, Show returns early and no
// control characters end up there.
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
    // Rounds down: 500 of 2000 ms fills 7 of 30 cells. The wide product cannot overflow, and an
    // end of 0 gives a full bar instead of a division by zero.
    int filled = endMs > 0 ? (int)((long long)timeMs * BAR_WIDTH / endMs) : BAR_WIDTH;
    filled = filled < 0 ? 0 : (filled > BAR_WIDTH ? BAR_WIDTH : filled);
    char bar[BAR_WIDTH + 1];
    for (int i = 0; i < BAR_WIDTH; ++i) {
        bar[i] = i < filled ? '#' : '.';
    }
    bar[BAR_WIDTH] = '\0';
    fprintf(stderr, "\r[%s] %d / %d ms", bar, timeMs, endMs);
    fflush(stderr);
    drawn_ = true;
}

}  // namespace preview
