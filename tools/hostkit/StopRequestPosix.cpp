/*
 * Turns SIGINT and SIGTERM into a flag that a long run polls between its steps, and sleeps so that
 * either signal cuts the wait short.
 */
#include <signal.h>
#include <string.h>
#include <time.h>

#include "tools/hostkit/StopRequest.h"

namespace hostkit {

namespace {

// Nothing resets this, so a request stays set once it has come.
volatile sig_atomic_t stopSignal = 0;

void OnStopSignal(int) {
    stopSignal = 1;
}

}  // namespace

void CatchStopRequests() {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait wakes at once.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() {
    return stopSignal != 0;
}

void PauseFor(int milliseconds) {
    // The nanoseconds must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
    const struct timespec pause = {milliseconds / 1000, (long)(milliseconds % 1000) * 1000000};
    nanosleep(&pause, nullptr);
}

std::string LocalClock() {
    time_t now = time(nullptr);
    struct tm local;
    char text[16] = "";
    if (localtime_r(&now, &local) != nullptr) {
        strftime(text, sizeof text, "%H:%M:%S", &local);
    }
    return text;
}

}  // namespace hostkit
