// Tracked memory: zero-filled blocks from the platform's movable global
// memory, each registered with the host's leak tracker under the source
// place that asked for it.
#ifndef KIV_TRACKED_MEMORY_H
#define KIV_TRACKED_MEMORY_H

#include <stddef.h>

// Null for 0 bytes (nobody is told) and when memory is exhausted (the leak
// tracker is told the size, file and line). `file` must stay valid while the
// library is loaded.
void* TrackedAlloc(size_t bytes, const char* file, int line);
// Unregisters the block, then returns it; null is ignored.
void TrackedFree(void* block);

#endif
