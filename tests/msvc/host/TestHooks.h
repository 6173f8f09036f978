// What the test host's modules offer the host program beyond the engine's
// functions: the frame length and random numbers to hand out, the camera,
// running a frame of the world, and counts of what is still alive.
#ifndef KIV_TEST_HOOKS_H
#define KIV_TEST_HOOKS_H

#include <stdint.h>

#ifdef GVKERNEL_BUILD
#define KIV_TEST_KERNEL_API __declspec(dllexport)
#else
#define KIV_TEST_KERNEL_API __declspec(dllimport)
#endif
#ifdef GVMEMLEAK_BUILD
#define KIV_TEST_MEMLEAK_API __declspec(dllexport)
#else
#define KIV_TEST_MEMLEAK_API __declspec(dllimport)
#endif
#ifdef GVWORLD_BUILD
#define KIV_TEST_WORLD_API __declspec(dllexport)
#else
#define KIV_TEST_WORLD_API __declspec(dllimport)
#endif

extern "C" {

// Milliseconds that kivTimer_GetDeltaTicks reports from now on.
KIV_TEST_KERNEL_API void kivTestKernel_SetDeltaTicks(uint32_t milliseconds);
// The values the next kivRandom_Rand calls return, in order; 0 after them.
KIV_TEST_KERNEL_API void kivTestKernel_QueueRandom(const uint32_t* values, int count);

// Blocks registered with the leak tracker and not yet freed.
KIV_TEST_MEMLEAK_API int kivTestMemLeak_LiveBlocks(void);

// Where kivQWorld_GetClientCamera puts the camera (world coordinates).
KIV_TEST_WORLD_API void kivTestWorld_SetCamera(float x, float y, float z);
// One frame: the update message to every entity, then the render message
// to every entity still there.
KIV_TEST_WORLD_API void kivTestWorld_RunFrame(void);
KIV_TEST_WORLD_API int kivTestWorld_EntityCount(void);
}

#endif
