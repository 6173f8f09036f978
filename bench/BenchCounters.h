// Counters the world benchmarks add to their rows: the allocations made per
// frame or per spawn, tracked ones (the host's leak tracker) and heap ones,
// the plug-in's apart from everyone else's.
#ifndef BENCH_BENCH_COUNTERS_H
#define BENCH_BENCH_COUNTERS_H

#include <benchmark/benchmark.h>

#include <stdint.h>

#include <string>

#include "bench/HeapCounter.h"
#include "host/reference/RefMemLeak.h"

namespace bench {

// The frame target: a frame may cost this many times the floor, plus the
// bare host calls.
const double FLOOR_ALLOWANCE = 1.5;

struct Allocations {
    uint64_t tracked = 0;
    HeapCounts heap;
};

inline Allocations AllocationsNow() {
    Allocations now;
    now.tracked = ref::MemLeakAllocCount();
    now.heap = HeapCountsNow();
    return now;
}

// Allocations summed over the stretches a benchmark measures.
class AllocationTally {
public:
    void Add(const Allocations& before, const Allocations& after) {
        tracked_ += after.tracked - before.tracked;
        plugin_ += after.heap.plugin - before.heap.plugin;
        other_ += after.heap.other - before.heap.other;
    }

    // tracked_allocs_per_<what>, heap_allocs_per_<what> (the plug-in's) and
    // host_heap_allocs_per_<what> (all others, in practice the reference
    // host's), averaged over the benchmark's iterations.
    void Report(benchmark::State& state, const std::string& what) const {
        const double runs = state.iterations() > 0 ? (double)state.iterations() : 1.0;
        state.counters["tracked_allocs_per_" + what] = (double)tracked_ / runs;
        if (HeapCounting()) {
            state.counters["heap_allocs_per_" + what] = (double)plugin_ / runs;
            state.counters["host_heap_allocs_per_" + what] = (double)other_ / runs;
        }
    }

private:
    uint64_t tracked_ = 0;
    uint64_t plugin_ = 0;
    uint64_t other_ = 0;
};

}  // namespace bench

#endif
