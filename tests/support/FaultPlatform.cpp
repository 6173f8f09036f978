// Fault-injecting wrapper around the native platform services.
#include "tests/support/FaultPlatform.h"

#include <map>

#include "code/_INCLUDE/kivPlatform.h"

namespace test {

namespace {

// Puts a table of wrappers in the place of kivPlatform; they count calls, fail those a rule picks
// and pass the others to the table installed before. The wrappers are plain functions without an
// object argument, so rules, counts and live blocks sit in one State behind a global pointer. That
// pointer is valid only between the constructor and destructor of FaultPlatform, so only one such
// object may exist at a time.
struct Rule {
    uint64_t k = 0;
    bool andAfter = false;
};

struct State {
    Rule rules[(int)PlatformOperation::Count];
    uint64_t calls[(int)PlatformOperation::Count] = {};
    // Sizes by address, because the release calls are given only the pointer.
    std::map<void*, size_t> blocks;
    int64_t outstanding = 0;
    const kivPlatformServices* previous = nullptr;
};

State* state = nullptr;

// Counts the call and tells whether it is to fail.
bool Fails(PlatformOperation operation) {
    int index = (int)operation;
    // Counted even when no rule is set, so k refers to calls since installation: after 3 calls, a
    // rule with k = 5 fails the second call from now.
    uint64_t call = ++state->calls[index];
    const Rule& rule = state->rules[index];
    if (rule.k == 0) {
        return false;
    }
    return rule.andAfter ? call >= rule.k : call == rule.k;
}

void* Track(void* block, size_t bytes) {
    // A null from the real service adds nothing to the sum.
    if (block != nullptr) {
        state->blocks[block] = bytes;
        state->outstanding += (int64_t)bytes;
    }
    return block;
}

void Untrack(void* block) {
    auto found = state->blocks.find(block);
    // A null or a block from before installation is not in the map and leaves the sum alone; the
    // caller still passes it on.
    if (found != state->blocks.end()) {
        state->outstanding -= (int64_t)found->second;
        state->blocks.erase(found);
    }
}

void* GlobalAllocZeroed(size_t bytes) {
    if (Fails(PlatformOperation::GlobalAlloc)) {
        return nullptr;
    }
    return Track(state->previous->GlobalAllocZeroed(bytes), bytes);
}

void GlobalRelease(void* address) {
    Untrack(address);
    state->previous->GlobalRelease(address);
}

void* HeapAlloc(size_t bytes) {
    if (Fails(PlatformOperation::HeapAlloc)) {
        return nullptr;
    }
    return Track(state->previous->HeapAlloc(bytes), bytes);
}

void HeapFree(void* block) {
    Untrack(block);
    state->previous->HeapFree(block);
}

int PathExists(const char* path) {
    return state->previous->PathExists(path);
}

void GetLocalTime(kivLocalTime* out) {
    state->previous->GetLocalTime(out);
}

int CopyFileReplacing(const char* from, const char* to) {
    if (Fails(PlatformOperation::CopyFile)) {
        return 0;
    }
    return state->previous->CopyFileReplacing(from, to);
}

kivReplacement* BeginReplace(const char* target, int binary) {
    if (Fails(PlatformOperation::BeginReplace)) {
        return nullptr;
    }
    return state->previous->BeginReplace(target, binary);
}

FILE* ReplacementStream(kivReplacement* replacement) {
    return state->previous->ReplacementStream(replacement);
}

int WriteText(FILE* file, const char* text) {
    if (Fails(PlatformOperation::WriteText)) {
        return 0;
    }
    return state->previous->WriteText(file, text);
}

int SealReplace(kivReplacement* replacement) {
    // A failing seal still closes: the descriptor must not leak.
    int sealed = state->previous->SealReplace(replacement);
    return Fails(PlatformOperation::SealReplace) ? 0 : sealed;
}

int CommitReplace(kivReplacement* replacement) {
    if (Fails(PlatformOperation::CommitReplace)) {
        // A planned failure gives the replacement up instead of just returning 0, so it does not
        // stay open.
        state->previous->AbandonReplace(replacement);
        return 0;
    }
    return state->previous->CommitReplace(replacement);
}

void AbandonReplace(kivReplacement* replacement) {
    state->previous->AbandonReplace(replacement);
}

// The entries are matched by position, so their order must be that of the members of
// kivPlatformServices.
const kivPlatformServices faulty = {
    GlobalAllocZeroed, GlobalRelease,     HeapAlloc,      HeapFree,          PathExists,
    GetLocalTime,      CopyFileReplacing, BeginReplace,   ReplacementStream, WriteText,
    SealReplace,       CommitReplace,     AbandonReplace,
};

}  // namespace

FaultPlatform::FaultPlatform() {
    state = new State;
    // Saved before the switch; otherwise the wrappers would forward to themselves.
    state->previous = kivPlatform;
    kivPlatform = &faulty;
}

FaultPlatform::~FaultPlatform() {
    // The old table goes back before the state is deleted, because every wrapper reads the state.
    kivPlatform = state->previous;
    delete state;
    state = nullptr;
}

void FaultPlatform::FailAt(PlatformOperation operation, uint64_t k, bool andAfter) {
    state->rules[(int)operation] = Rule{k, andAfter};
}

uint64_t FaultPlatform::Calls(PlatformOperation operation) const {
    return state->calls[(int)operation];
}

int64_t FaultPlatform::OutstandingBytes() const {
    return state->outstanding;
}

}  // namespace test
