// Stand-in kernel module: a frame length the host sets, the console on
// standard output and a small random source. An engine's kernel keeps its
// real frame timer and console here.
#define GVKERNEL_BUILD
#include "host/gvKernel.h"

#include <stdarg.h>
#include <stdio.h>

#include "sdk/engine/StandIn.h"

namespace {

uint32_t frameTime = 0;
uint32_t randomState = 1;

}  // namespace

// The same value for every call within a frame: each entity adds it to its age.
uint32_t kivTimer_GetDeltaTicks(int) {
    return frameTime;
}

// The text as it is: every message brings its own leading line break.
long kivConsole_Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int written = vprintf(format, args);
    va_end(args);
    return written;
}

// 0 to 32767 inclusive, evenly: the plug-in divides by 32767.
uint32_t kivRandom_Rand(void) {
    randomState = randomState * 1103515245u + 12345u;
    return (randomState >> 16) & 0x7FFFu;
}

void kivStandIn_SetFrameTime(uint32_t milliseconds) {
    frameTime = milliseconds;
}
