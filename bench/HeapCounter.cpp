// The benchmark executable's own malloc, calloc, realloc and free: they count
// and forward to the C library's, so every shared library in the process is
// counted, each allocation charged by the address it was called from.
#include "bench/HeapCounter.h"

#include <link.h>
#include <stdlib.h>

#include <atomic>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(thread_sanitizer)
#define BENCH_NO_HEAP_COUNTING
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BENCH_NO_HEAP_COUNTING
#endif

namespace {

std::atomic<uint64_t> pluginCount{0};
std::atomic<uint64_t> otherCount{0};
// Executable address range of the watched module; empty until one is watched.
std::atomic<uintptr_t> watchedLow{0};
std::atomic<uintptr_t> watchedHigh{0};

#ifndef BENCH_NO_HEAP_COUNTING
// A plain load and store, not a locked add: the benchmarks run on one
// thread, and a locked add would cost the host's allocations more time
// than the benchmarks should charge to them.
void Increment(std::atomic<uint64_t>& count) {
    count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void Count(const void* caller) {
    uintptr_t at = reinterpret_cast<uintptr_t>(caller);
    if (at >= watchedLow.load(std::memory_order_relaxed) &&
        at < watchedHigh.load(std::memory_order_relaxed)) {
        Increment(pluginCount);
    } else {
        Increment(otherCount);
    }
}
#endif

struct ModuleSearch {
    uintptr_t address;
    uintptr_t low;
    uintptr_t high;
};

// Spans the executable segments of the object whose segments hold the address.
int FindModule(struct dl_phdr_info* info, size_t, void* data) {
    ModuleSearch* search = static_cast<ModuleSearch*>(data);
    bool holds = false;
    uintptr_t low = UINTPTR_MAX;
    uintptr_t high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) {
            continue;
        }
        uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        uintptr_t end = begin + segment.p_memsz;
        holds = holds || (search->address >= begin && search->address < end);
        if ((segment.p_flags & PF_X) != 0) {
            low = begin < low ? begin : low;
            high = end > high ? end : high;
        }
    }
    if (!holds) {
        return 0;
    }
    search->low = low;
    search->high = high;
    return 1;
}

}  // namespace

#ifndef BENCH_NO_HEAP_COUNTING

extern "C" {

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) noexcept {
    Count(__builtin_return_address(0));
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
    Count(__builtin_return_address(0));
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) noexcept {
    Count(__builtin_return_address(0));
    return __libc_realloc(block, size);
}

void free(void* block) noexcept {
    __libc_free(block);
}

}  // extern "C"

#endif

namespace bench {

bool HeapCounting() {
#ifdef BENCH_NO_HEAP_COUNTING
    return false;
#else
    return true;
#endif
}

void HeapWatchModuleOf(const void* address) {
    ModuleSearch search{reinterpret_cast<uintptr_t>(address), 0, 0};
    if (dl_iterate_phdr(FindModule, &search) == 0) {
        search.low = 0;
        search.high = 0;
    }
    watchedLow.store(search.low, std::memory_order_relaxed);
    watchedHigh.store(search.high, std::memory_order_relaxed);
}

HeapCounts HeapCountsNow() {
    HeapCounts counts;
    counts.plugin = pluginCount.load(std::memory_order_relaxed);
    counts.other = otherCount.load(std::memory_order_relaxed);
    return counts;
}

}  // namespace bench
