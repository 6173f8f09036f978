// The test host's kernel module: a frame length and random numbers set by
// the host program, and a console that records what it is given.
#define GVKERNEL_BUILD
#include "host/gvKernel.h"

#include <stdarg.h>
#include <stdio.h>

#include "tests/msvc/host/CallLog.h"
#include "tests/msvc/host/TestHooks.h"

namespace {

const int RANDOM_CAPACITY = 16;
const int CONSOLE_SIZE = 200;

uint32_t deltaTicks = 0;
uint32_t randomValues[RANDOM_CAPACITY];
int randomCount = 0;
int randomNext = 0;

}  // namespace

uint32_t kivTimer_GetDeltaTicks(int timer) {
    kivCallLog_Add("kivTimer_GetDeltaTicks(%d) -> %u", timer, (unsigned)deltaTicks);
    return deltaTicks;
}

long kivConsole_Print(const char* format, ...) {
    char text[CONSOLE_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Line breaks written out, so one message stays one line of the log.
    char shown[2 * CONSOLE_SIZE];
    int n = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\n') {
            shown[n++] = '\\';
            shown[n++] = 'n';
        } else {
            shown[n++] = *c;
        }
    }
    shown[n] = '\0';
    kivCallLog_Add("kivConsole_Print(%s)", shown);
    return 0;
}

uint32_t kivRandom_Rand(void) {
    uint32_t value = randomNext < randomCount ? randomValues[randomNext++] : 0;
    kivCallLog_Add("kivRandom_Rand() -> %u", (unsigned)value);
    return value;
}

void kivTestKernel_SetDeltaTicks(uint32_t milliseconds) {
    deltaTicks = milliseconds;
}

void kivTestKernel_QueueRandom(const uint32_t* values, int count) {
    randomCount = 0;
    randomNext = 0;
    for (int i = 0; i < count && i < RANDOM_CAPACITY; ++i) {
        randomValues[randomCount++] = values[i];
    }
}
