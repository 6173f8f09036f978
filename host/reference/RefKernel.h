// Control of the reference kernel module: console capture, the random
// source and the frame timer.
#ifndef REF_KERNEL_H
#define REF_KERNEL_H

#include <stdint.h>

#include <string>
#include <vector>

#include "RefHostApi.h"

namespace ref {

// Everything printed through kivConsole_Print since the last clear.
REFKERNEL_API const std::string& ConsoleText();
REFKERNEL_API void ConsoleClear();

// Seeded pseudo-random source with values 0..32767 (same seed, same values).
REFKERNEL_API void RandomSeed(uint32_t seed);
// Values returned, in order, before the seeded source is used again. Any
// 32-bit value may be scripted, also values above 32767.
REFKERNEL_API void RandomScript(const std::vector<uint32_t>& values);
// Every call returns `value` until RandomSeed or RandomScript is called.
REFKERNEL_API void RandomConstant(uint32_t value);
REFKERNEL_API uint64_t RandomCallCount();

// Frame length in milliseconds that kivTimer_GetDeltaTicks answers.
REFKERNEL_API void TimerSetFrameTime(uint32_t milliseconds);
// Frame lengths for the next frames, one per TimerBeginFrame; afterwards
// the last set frame time stays.
REFKERNEL_API void TimerScript(const std::vector<uint32_t>& milliseconds);
// Starts a frame: takes the next scripted length and adds the frame length to
// the host clock. The world calls it at the start of each frame.
REFKERNEL_API void TimerBeginFrame();
// Host clock: the sum of all frame lengths so far, in milliseconds.
REFKERNEL_API uint64_t TimerNow();
REFKERNEL_API uint64_t TimerCallCount();

// Back to the state after loading: empty console, seed 1, frame time 0, clock 0.
REFKERNEL_API void KernelReset();

}  // namespace ref

#endif
