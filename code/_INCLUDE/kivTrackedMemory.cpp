// Tracked memory on top of the platform's global memory and the host's
// leak tracker.
#include "code/_INCLUDE/kivTrackedMemory.h"

#include <stdint.h>

#include "code/_INCLUDE/kivPlatform.h"
#include "host/gvMemLeak.h"

void* TrackedAlloc(size_t bytes, const char* file, int line) {
    if (bytes == 0) {
        return nullptr;
    }
    void* block = kivPlatform->GlobalAllocZeroed(bytes);
    if (block == nullptr) {
        // Sizes beyond 32 bits are reported as UINT32_MAX, since a plain cast would wrap to a
        // misleadingly small number.
        uint32_t reported = bytes > UINT32_MAX ? UINT32_MAX : (uint32_t)bytes;
        kivMemLeak_AllocFailed(reported, file, line);
        return nullptr;
    }
    kivMemLeak_Alloc(block, file, line);
    return block;
}

void TrackedFree(void* block) {
    if (block == nullptr) {
        return;
    }
    // Unregistering comes first: once released, the address could be handed out again and its new
    // registration removed by mistake.
    kivMemLeak_Free(block);
    kivPlatform->GlobalRelease(block);
}
