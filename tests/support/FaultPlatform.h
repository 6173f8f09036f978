// A platform seam that wraps the native one and fails chosen operations:
// the k-th call of one operation, or every call from the k-th on. Installed
// for the lifetime of a FaultPlatform object.
#ifndef TEST_FAULT_PLATFORM_H
#define TEST_FAULT_PLATFORM_H

#include <stdint.h>

namespace test {

enum class PlatformOperation {
    GlobalAlloc,
    HeapAlloc,
    BeginReplace,
    WriteText,
    SealReplace,
    CommitReplace,
    CopyFile,
    Count,
};

class FaultPlatform {
public:
    FaultPlatform();
    ~FaultPlatform();
    FaultPlatform(const FaultPlatform&) = delete;
    FaultPlatform& operator=(const FaultPlatform&) = delete;

    // Fail the `k`-th call (counting from 1) of `operation`; with `andAfter`,
    // also every later call. k = 0 clears it.
    void FailAt(PlatformOperation operation, uint64_t k, bool andAfter = false);
    // Calls of `operation` since installation.
    uint64_t Calls(PlatformOperation operation) const;
    // Bytes in global and heap blocks handed out and not yet returned.
    int64_t OutstandingBytes() const;
};

}  // namespace test

#endif
