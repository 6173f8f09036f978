// Heap allocations made while the benchmarks run, charged to the plug-in's own
// code or to anyone else (the reference host, the C++ library); counted by
// this executable's malloc family, nothing is linked into the plug-in.
#ifndef BENCH_HEAP_COUNTER_H
#define BENCH_HEAP_COUNTER_H

#include <stdint.h>

namespace bench {

struct HeapCounts {
    uint64_t plugin = 0;  // malloc, calloc and realloc called from the plug-in's code
    uint64_t other = 0;   // every other allocation
};

// False where allocations cannot be counted (builds under a sanitizer, which
// keeps the malloc family to itself); the counts then stay zero.
bool HeapCounting();
// From now on, allocations whose caller lies in the loaded module that holds
// `address` (e.g. its exported entry point) count as the plug-in's.
void HeapWatchModuleOf(const void* address);
HeapCounts HeapCountsNow();

}  // namespace bench

#endif
