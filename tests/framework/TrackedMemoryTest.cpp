// Tracked memory and what the leak tracker hears of it: registration under
// the asking place, reported failures, modules allocated in tracked memory,
// and a module's whole life with each allocation failing in turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code/_INCLUDE/kivPlatform.h"
#include "code/_INCLUDE/kivQModule.h"
#include "host/reference/RefHost.h"
#include "tests/support/FaultPlatform.h"
#include "tests/support/HostFixture.h"

namespace {

using TrackedMemory = test::HostTest;
using TrackedModule = test::HostTest;
using ModuleUnderFaults = test::HostTest;

// Gives the log as text, in call order. Tests compare the whole vector, so an extra, absent or
// reordered host call fails as well as a wrong argument.
std::vector<std::string> LoggedCalls() {
    std::vector<std::string> calls;
    for (const ref::HostCall& call : ref::CallLog()) {
        calls.push_back(call.Text());
    }
    return calls;
}

bool IsLive(const void* block) {
    for (const ref::LiveBlock& live : ref::MemLeakLiveBlocks()) {
        if (live.block == block) {
            return true;
        }
    }
    return false;
}

// Notes, at each release of global memory, whether the leak tracker still
// listed the block; the block must be unregistered first.
class ReleaseProbe {
public:
    // Copies the whole service table and replaces just GlobalRelease, so the other services work
    // as before. kivPlatform then points into this object, which is why the probe cannot be copied
    // and must outlive the calls it watches.
    ReleaseProbe() : previous_(kivPlatform), services_(*kivPlatform) {
        releases = 0;
        liveAtRelease = 0;
        forward = previous_;
        services_.GlobalRelease = &Release;
        kivPlatform = &services_;
    }
    // Puts back the table found at construction, so nested probes or platforms have to be removed
    // in the reverse order of their creation.
    ~ReleaseProbe() { kivPlatform = previous_; }
    ReleaseProbe(const ReleaseProbe&) = delete;
    ReleaseProbe& operator=(const ReleaseProbe&) = delete;

    // The counters are static because GlobalRelease is a plain function pointer that carries no
    // object. The constructor sets them to zero, so two probes alive at once would share and spoil
    // each other's counts.
    static int releases;
    static int liveAtRelease;

private:
    static const kivPlatformServices* forward;
    static void Release(void* address) {
        ++releases;
        // The tracker is asked before the block is handed on, while the address still belongs to
        // this allocation.
        liveAtRelease += IsLive(address) ? 1 : 0;
        forward->GlobalRelease(address);
    }

    const kivPlatformServices* previous_;
    kivPlatformServices services_;
};

int ReleaseProbe::releases = 0;
int ReleaseProbe::liveAtRelease = 0;
const kivPlatformServices* ReleaseProbe::forward = nullptr;

// A request for zero bytes gives null without reaching the platform or the tracker, so it does not
// count as a failed allocation.
TEST_F(TrackedMemory, ZeroBytesAsksNobody) {
    test::FaultPlatform platform;
    EXPECT_EQ(TrackedAlloc(0, "someFile", 12), nullptr);
    EXPECT_EQ(platform.Calls(test::PlatformOperation::GlobalAlloc), 0u);
    EXPECT_TRUE(ref::CallLog().empty());
    EXPECT_TRUE(ref::MemLeakFailures().empty());
}

TEST_F(TrackedMemory, BlockIsZeroFilledAndRegisteredUnderItsPlace) {
    test::FaultPlatform platform;
    const size_t bytes = 4096;
    unsigned char* block = (unsigned char*)TrackedAlloc(bytes, "someFile", 12);
    ASSERT_NE(block, nullptr);
    // Counts the nonzero bytes first, so a block that was not cleared gives one failure with a
    // total instead of up to 4096 separate ones.
    size_t nonZero = 0;
    for (size_t i = 0; i < bytes; ++i) {
        nonZero += block[i] != 0 ? 1 : 0;
    }
    EXPECT_EQ(nonZero, 0u);
    // The outstanding total equals the 4096 bytes asked for, so a header or padding added to
    // tracked blocks would fail here.
    EXPECT_EQ(platform.OutstandingBytes(), (int64_t)bytes);
    std::vector<ref::LiveBlock> live = ref::MemLeakLiveBlocks();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].block, block);
    EXPECT_EQ(live[0].file, "someFile");
    EXPECT_EQ(live[0].line, 12);
    EXPECT_EQ(LoggedCalls(), (std::vector<std::string>{"kivMemLeak_Alloc(ptr, \"someFile\", 12)"}));

    // Emptying the log leaves the release as its sole entry, so the next comparison need not
    // repeat the registration.
    ref::CallLogClear();
    TrackedFree(block);
    EXPECT_EQ(LoggedCalls(), (std::vector<std::string>{"kivMemLeak_Free(ptr)"}));
    EXPECT_EQ(platform.OutstandingBytes(), 0);
}

TEST_F(TrackedMemory, FreeUnregistersBeforeReleasing) {
    ReleaseProbe probe;
    void* block = TrackedAlloc(16, "someFile", 12);
    ASSERT_NE(block, nullptr);
    TrackedFree(block);
    EXPECT_EQ(ReleaseProbe::releases, 1);
    EXPECT_EQ(ReleaseProbe::liveAtRelease, 0);
}

// A failed request must log the failure report alone. No registration may follow it, since there
// is no block that could later be unregistered.
TEST_F(TrackedMemory, FailureIsReportedWithSizeAndPlace) {
    test::FaultPlatform platform;
    platform.FailAt(test::PlatformOperation::GlobalAlloc, 1);
    EXPECT_EQ(TrackedAlloc(48, "someFile", 12), nullptr);
    std::vector<ref::FailedAllocation> failures = ref::MemLeakFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].size, 48u);
    EXPECT_EQ(failures[0].file, "someFile");
    EXPECT_EQ(failures[0].line, 12);
    EXPECT_EQ(LoggedCalls(),
              (std::vector<std::string>{"kivMemLeak_AllocFailed(48, \"someFile\", 12)"}));
    EXPECT_TRUE(ref::MemLeakLiveBlocks().empty());
}

TEST_F(TrackedMemory, FreeOfNullDoesNothing) {
    test::FaultPlatform platform;
    TrackedFree(nullptr);
    EXPECT_TRUE(ref::CallLog().empty());
    EXPECT_EQ(platform.OutstandingBytes(), 0);
}

TEST_F(TrackedModule, RegisteredUnderTheCreatingPlace) {
    test::FaultPlatform platform;
    int32_t values[11] = {};
    kivModuleClass* module = new ("someFile", 12) kivModuleClass;
    ASSERT_NE(module, nullptr);
    std::vector<ref::LiveBlock> live = ref::MemLeakLiveBlocks();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].block, (const void*)module);
    EXPECT_EQ(live[0].file, "someFile");
    EXPECT_EQ(live[0].line, 12);
    EXPECT_EQ(module->id, 1u) << "constructed in the block";
    for (int i = 0; i < 11; ++i) {
        // The test does not delete these records: AddParam hands them to the module. They are not
        // in tracked memory themselves, so eleven of them still leave just two live blocks.
        module->AddParam(new kivParam(("p" + std::to_string(i)).c_str(), &values[i], -1));
    }
    EXPECT_EQ(ref::MemLeakLiveBlocks().size(), 2u) << "the module and its table";
    delete module;
    EXPECT_EQ(ref::MemLeakReport(), "");
    EXPECT_EQ(platform.OutstandingBytes(), 0);
}

// Kept outside the class because a failed new leaves no object that could be asked whether its
// constructor ran.
int constructedModules = 0;

struct CountingModule : kivModuleClass {
    CountingModule() { ++constructedModules; }
    // Makes the derived class larger than kivModuleClass, so the size reported for the failure has
    // to be that of the class being created, not of its base.
    double padding[3] = {};
};

TEST_F(TrackedModule, FailedAllocationRunsNoConstructor) {
    test::FaultPlatform platform;
    platform.FailAt(test::PlatformOperation::GlobalAlloc, 1);
    constructedModules = 0;
    // The constructor is skipped because an operator new declared as non-throwing may return null,
    // and the new expression then yields null without constructing anything.
    CountingModule* module = new ("someFile", 12) CountingModule;
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(constructedModules, 0);
    std::vector<ref::FailedAllocation> failures = ref::MemLeakFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].size, sizeof(CountingModule));
    EXPECT_EQ(failures[0].file, "someFile");
    EXPECT_EQ(failures[0].line, 12);
    delete module;  // deleting null is allowed and does nothing
    EXPECT_TRUE(ref::MemLeakErrors().empty());
}

// Creates a module in tracked memory with 25 heap records, the k-th call of
// `operation` failing (alone or with every later one), then deletes it.
TEST_F(ModuleUnderFaults, EveryAllocationFailingInTurn) {
    using test::PlatformOperation;
    struct Mode {
        const char* label;
        PlatformOperation operation;
        // False fails call k alone, which tests recovery afterwards. True fails call k and all
        // later ones, as when memory has run out.
        bool andAfter;
    };
    const Mode modes[] = {
        {"global alloc, once", PlatformOperation::GlobalAlloc, false},
        {"global alloc, from k on", PlatformOperation::GlobalAlloc, true},
        {"heap alloc, once", PlatformOperation::HeapAlloc, false},
        {"heap alloc, from k on", PlatformOperation::HeapAlloc, true},
    };
    const int RECORDS = 25;
    std::vector<std::string> names;
    for (int i = 0; i < RECORDS; ++i) {
        names.push_back("record_" + std::to_string(i));
    }
    for (const Mode& mode : modes) {
        bool completed = false;
        // Moves the failure one call further on each round and stops after the first round with
        // fewer than k calls, when each allocation has had its turn. The limit of 100 keeps a
        // fault from looping forever.
        for (uint64_t k = 1; k <= 100 && !completed; ++k) {
            SCOPED_TRACE(std::string(mode.label) + ", k = " + std::to_string(k));
            // The tracker's failure list grows over the rounds, so each round is judged by the
            // difference from this count.
            const size_t failuresBefore = ref::MemLeakFailures().size();
            test::FaultPlatform platform;
            platform.FailAt(mode.operation, k, mode.andAfter);
            std::vector<int32_t> values(RECORDS, 0);
            // Stays at -1 when the module itself could not be allocated, which keeps that case
            // apart from a module holding no records.
            int recordsKept = -1;
            kivModuleClass* module = new (__FILE__, __LINE__) kivModuleClass;
            const bool moduleMade = module != nullptr;
            if (moduleMade) {
                for (int i = 0; i < RECORDS; ++i) {
                    kivParam* record = new kivParam(names[i].c_str(), &values[i], -1);
                    // With heap allocation failing, the record itself may be null and must not be
                    // handed to the module.
                    if (record != nullptr) {
                        module->AddParam(record);
                    }
                }
                recordsKept = module->paramCount;
                // Runs to paramCount rather than RECORDS, since a failure may have cost records.
                // Those that remain must fill positions 0 to paramCount - 1 without gaps, and each
                // must be found by its own name.
                for (int i = 0; i < module->paramCount; ++i) {
                    kivParam* record = module->GetParam(i);
                    EXPECT_NE(record, nullptr) << "position " << i;
                    if (record != nullptr) {
                        EXPECT_EQ(module->GetParam(record->name), record);
                    }
                }
                module->Create();
                delete module;
            }
            const uint64_t calls = platform.Calls(mode.operation);
            // Works out how many calls failed. With k = 3 and 5 calls, the single mode gives 1 and
            // the lasting mode 5 - 3 + 1 = 3. With k = 6 and 5 calls the failure was not reached,
            // so the result is 0 and the mode is complete.
            const uint64_t failed = calls < k ? 0 : (mode.andAfter ? calls - k + 1 : 1);
            completed = failed == 0;

            EXPECT_EQ(platform.OutstandingBytes(), 0);
            EXPECT_EQ(ref::MemLeakReport(), "");
            const size_t reported = ref::MemLeakFailures().size() - failuresBefore;
            EXPECT_EQ(reported, mode.operation == PlatformOperation::GlobalAlloc ? failed : 0u)
                << "only tracked memory is reported";
            // The exact loss is checked for single failures. When all later calls fail too, the
            // number of records kept depends on k, so just the memory and report checks above
            // apply.
            if (completed) {
                EXPECT_EQ(recordsKept, RECORDS);
            } else if (!mode.andAfter && moduleMade) {
                EXPECT_EQ(recordsKept, RECORDS - 1) << "one failure costs one record";
            }
        }
        EXPECT_TRUE(completed) << mode.label << ": never ran without a failure";
    }
}

}  // namespace
