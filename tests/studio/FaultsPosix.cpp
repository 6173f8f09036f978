#include <signal.h>
#include <unistd.h>

#include "tests/studio/Faults.h"

void CrashNow() {
    // Straight to the end a crash has without a handler: a sanitizer's
    // report would take seconds on a busy machine.
    signal(SIGSEGV, SIG_DFL);
    raise(SIGSEGV);
}

void HangNow() {
    for (;;) {
        pause();
    }
}
