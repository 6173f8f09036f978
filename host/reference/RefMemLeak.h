// Inspection of the reference leak tracker: the live tracked blocks with the
// place that allocated them, failed allocations, and misuse such as freeing
// a block that was never registered.
#ifndef REF_MEM_LEAK_H
#define REF_MEM_LEAK_H

#include <stdint.h>

#include <string>
#include <vector>

#include "RefHostApi.h"

namespace ref {

struct LiveBlock {
    const void* block;
    std::string file;
    int line;
};

struct FailedAllocation {
    uint32_t size;
    std::string file;
    int line;
};

// In order of allocation.
REFMEMLEAK_API std::vector<LiveBlock> MemLeakLiveBlocks();
REFMEMLEAK_API std::vector<FailedAllocation> MemLeakFailures();
// Misuse seen: a free of an unknown block, a block registered twice.
REFMEMLEAK_API std::vector<std::string> MemLeakErrors();
REFMEMLEAK_API uint64_t MemLeakAllocCount();
REFMEMLEAK_API uint64_t MemLeakFreeCount();
// Empty when nothing is live and no misuse was seen; otherwise one line per
// live block ("leak: <file>:<line>") and per error.
REFMEMLEAK_API std::string MemLeakReport();
REFMEMLEAK_API void MemLeakReset();

}  // namespace ref

#endif
