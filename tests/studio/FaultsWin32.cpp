#include <windows.h>

#include "tests/studio/Faults.h"

void CrashNow() {
    // An access violation as a stray write makes one, raised so that no
    // compiler can take the write away.
    RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

void HangNow() {
    for (;;) {
        Sleep(INFINITE);
    }
}
