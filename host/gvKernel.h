// Kernel module: frame timer, console and random numbers.
#ifndef GVKERNEL_H
#define GVKERNEL_H

#include "kivHostApi.h"

#ifdef GVKERNEL_BUILD
#define GVKERNEL_API KIV_HOST_EXPORT
#else
#define GVKERNEL_API KIV_HOST_IMPORT
#endif

KIV_HOST_BEGIN

// Length of the current frame in milliseconds; the same for every call
// within one frame.
GVKERNEL_API uint32_t kivTimer_GetDeltaTicks(int timer);
// printf-style output to the engine console, shown unchanged (no line break added).
GVKERNEL_API long kivConsole_Print(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// Evenly distributed integers 0..32767.
GVKERNEL_API uint32_t kivRandom_Rand(void);

KIV_HOST_END

#endif
