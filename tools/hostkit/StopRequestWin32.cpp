#include <windows.h>

#include <stdio.h>

#include "tools/hostkit/StopRequest.h"

namespace hostkit {

namespace {

volatile LONG stopRequested = 0;
// Set on a stop request, so that a pause ends at once.
HANDLE stopEvent = nullptr;

// Runs on a thread of its own. Closing the console ends the process when
// the handler returns, so a close waits a little for the run to stop.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            InterlockedExchange(&stopRequested, 1);
            SetEvent(stopEvent);
            if (event == CTRL_CLOSE_EVENT) {
                Sleep(2000);
            }
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void CatchStopRequests() {
    if (stopEvent == nullptr) {
        stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool StopRequested() {
    return InterlockedCompareExchange(&stopRequested, 0, 0) != 0;
}

void PauseFor(int milliseconds) {
    if (stopEvent != nullptr) {
        WaitForSingleObject(stopEvent, (DWORD)milliseconds);
    } else {
        Sleep((DWORD)milliseconds);
    }
}

std::string LocalClock() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[16];
    snprintf(text, sizeof text, "%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
    return text;
}

}  // namespace hostkit
