// Reference leak tracker: a registry of live tracked blocks in allocation
// order, with the failed allocations and any misuse (double registration,
// free of an unknown block) kept for tests to read.
#include "host/gvMemLeak.h"

#include <map>
#include <unordered_map>

#include "host/reference/RefCallLog.h"
#include "host/reference/RefMemLeak.h"

namespace {

// Tracks live blocks in two maps: orderOf leads from an address to its registration number, and
// liveInOrder from that number to the record. Registering and freeing change both together, so
// they must stay in step. The sorted map makes lists and the report come out oldest first. Misuse
// returns -1 and adds an error text, leaving both maps alone.
struct MemLeakState {
    uint64_t nextOrder = 0;
    std::unordered_map<const void*, uint64_t> orderOf;
    std::map<uint64_t, ref::LiveBlock> liveInOrder;
    std::vector<ref::FailedAllocation> failures;
    std::vector<std::string> errors;
    uint64_t allocs = 0;
    uint64_t frees = 0;
};

MemLeakState state;

// The caller's file text is copied, so the report survives its library.
std::string FileText(const char* file) {
    return file == nullptr ? "null" : file;
}

std::string Place(const char* file, int line) {
    return FileText(file) + ":" + std::to_string(line);
}

}  // namespace

int kivMemLeak_Alloc(void* block, const char* file, int line) {
    if (ref::CallLogEnabled()) {
        ref::CallLogAdd({"kivMemLeak_Alloc",
                         {ref::FormatAddress(block), ref::FormatText(file), std::to_string(line)}});
    }
    // Counted before the checks, so rejected registrations are included in MemLeakAllocCount.
    ++state.allocs;
    if (block == nullptr) {
        state.errors.push_back("error: null block registered at " + Place(file, line));
        return -1;
    }
    // The first record wins: a block registered at a.cpp:10 and again at b.cpp:20 stays listed
    // under a.cpp:10.
    if (state.orderOf.count(block) != 0) {
        state.errors.push_back("error: block registered twice at " + Place(file, line));
        return -1;
    }
    // Numbers are not reused before a reset, so an address freed and registered again moves to the
    // end of the list.
    const uint64_t order = state.nextOrder++;
    state.orderOf[block] = order;
    state.liveInOrder[order] = ref::LiveBlock{block, FileText(file), line};
    return 0;
}

int kivMemLeak_AllocFailed(uint32_t size, const char* file, int line) {
    if (ref::CallLogEnabled()) {
        ref::CallLogAdd({"kivMemLeak_AllocFailed",
                         {std::to_string(size), ref::FormatText(file), std::to_string(line)}});
    }
    // No block exists here, so neither the allocation count nor the live maps change.
    state.failures.push_back(ref::FailedAllocation{size, FileText(file), line});
    return 0;
}

int kivMemLeak_Free(void* block) {
    if (ref::CallLogEnabled()) {
        ref::CallLogAdd({"kivMemLeak_Free", {ref::FormatAddress(block)}});
    }
    ++state.frees;
    auto found = state.orderOf.find(block);
    // Null always ends up here, since kivMemLeak_Alloc refuses to register it.
    if (found == state.orderOf.end()) {
        state.errors.push_back(block == nullptr ? "error: free of null"
                                                : "error: free of an unknown block");
        return -1;
    }
    // The number must be used before the next line erases the entry that holds it.
    state.liveInOrder.erase(found->second);
    state.orderOf.erase(found);
    return 0;
}

namespace ref {

std::vector<LiveBlock> MemLeakLiveBlocks() {
    std::vector<LiveBlock> blocks;
    blocks.reserve(state.liveInOrder.size());
    for (const auto& entry : state.liveInOrder) {
        blocks.push_back(entry.second);
    }
    return blocks;
}

std::vector<FailedAllocation> MemLeakFailures() {
    return state.failures;
}

std::vector<std::string> MemLeakErrors() {
    return state.errors;
}

uint64_t MemLeakAllocCount() {
    return state.allocs;
}

uint64_t MemLeakFreeCount() {
    return state.frees;
}

std::string MemLeakReport() {
    std::string report;
    // Leaks come first, then errors; failed allocations are left out. With neither leaks nor
    // errors the report is an empty string.
    for (const auto& entry : state.liveInOrder) {
        report += "leak: " + entry.second.file + ":" + std::to_string(entry.second.line) + "\n";
    }
    for (const std::string& error : state.errors) {
        report += error + "\n";
    }
    return report;
}

void MemLeakReset() {
    state = MemLeakState();
}

}  // namespace ref
