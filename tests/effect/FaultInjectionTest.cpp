// The explosion class's whole life with one failure point at a time: every
// tracked and heap allocation, every host service that may come back
// empty, and every file operation of the autosave and the backup, failing
// once or from some call on. The effect is linked statically, so the
// platform seam sees its allocations.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>

#include <set>
#include <string>
#include <vector>

#include "code/_INCLUDE/kivPlatform.h"
#include "code/customs/cusExplode/cusExplode.h"
#include "host/reference/RefHost.h"
#include "tests/framework/FileFixture.h"
#include "tests/support/ExplodeHost.h"
#include "tests/support/FaultPlatform.h"

namespace {

using test::PlatformOperation;

// Notes the size of every global allocation asked for, on top of whatever
// platform is installed, so a reported failure can be held against it.
class AllocationSizes {
public:
    AllocationSizes() : previous_(kivPlatform), services_(*kivPlatform) {
        sizes.clear();
        forward = previous_;
        services_.GlobalAllocZeroed = &Allocate;
        kivPlatform = &services_;
    }
    ~AllocationSizes() { kivPlatform = previous_; }
    AllocationSizes(const AllocationSizes&) = delete;
    AllocationSizes& operator=(const AllocationSizes&) = delete;

    static std::vector<size_t> sizes;  // in order of the calls

private:
    static const kivPlatformServices* forward;
    static void* Allocate(size_t bytes) {
        sizes.push_back(bytes);
        return forward->GlobalAllocZeroed(bytes);
    }

    const kivPlatformServices* previous_;
    kivPlatformServices services_;
};

std::vector<size_t> AllocationSizes::sizes;
const kivPlatformServices* AllocationSizes::forward = nullptr;

// The place each kind of tracked block is registered under, told apart by size.
ref::FailedAllocation PlaceOf(size_t bytes) {
    if (bytes == sizeof(kivExplodeClass)) {
        return {(uint32_t)bytes, "cusExplode", 282};
    }
    if (bytes == sizeof(kivObj)) {
        return {(uint32_t)bytes, "kivQObjClass", 66};
    }
    return {(uint32_t)bytes, "kivQModule", 50};
}

// Host services that hand back nothing, switched on for chosen calls.
enum class HostService { NONE, ENTITY, ENTITY_DATA, SHADER, MODEL };

struct HostFaults {
    HostService service = HostService::NONE;
    uint64_t k = 0;
    bool andAfter = false;
    uint64_t seen = 0;  // occasions so far

    // Before each occasion on which `which` may be asked of the host.
    void Before(HostService which) {
        if (which != service) {
            return;
        }
        ++seen;
        bool fail = andAfter ? seen >= k : seen == k;
        switch (service) {
            case HostService::ENTITY:
                ref::WorldFailEntityCreation(fail ? 1 : 0);
                break;
            case HostService::ENTITY_DATA:
                ref::WorldFailEntityData(fail ? 1 : 0);
                break;
            case HostService::SHADER:
                ref::ShaderFailCreation(fail);
                break;
            case HostService::MODEL:
                ref::ModelFailLoading(fail);
                break;
            case HostService::NONE:
                break;
        }
    }

    static void ClearAll() {
        ref::WorldFailEntityCreation(0);
        ref::WorldFailEntityData(0);
        ref::ShaderFailCreation(false);
        ref::ModelFailLoading(false);
    }
};

const std::string PREVIOUS_AUTOSAVE = "// previous autosave\nsize = 7.00000";

class FaultInjection : public test::FileTest {
protected:
    // The autosave the class's records give now.
    static std::string AutosaveOf(kivObjClass* objClass) {
        std::string text =
            std::string("// *** Module autosave ***\nmodule = ") + objClass->GetModule();
        for (int i = 0; i < objClass->paramCount; ++i) {
            kivParam* record = objClass->GetParam(i);
            char form[KIV_TEXT_SIZE];
            record->ToString(form);
            text += form[0] != '\0' ? "\n" + std::string(record->name) + " = " + form
                                    : "\n//" + std::string(record->name) + " = ";
        }
        return TextLines(text);
    }

    // No temporary file of a save or a copy anywhere in the folder.
    void ExpectNoTemporaries() {
        for (const std::string& name : FolderContents()) {
            EXPECT_NE(name.back(), '~') << name;
        }
    }

    // Saves and checks that the file is the complete new autosave or,
    // when the save failed, still exactly what it was.
    void SaveAndCheck(kivObjClass* objClass) {
        const std::string before = ReadBytes(File());
        if (objClass->Save(nullptr) == 1) {
            EXPECT_EQ(ReadBytes(File()), AutosaveOf(objClass));
        } else {
            EXPECT_EQ(ReadBytes(File()), before) << "a failed save keeps the previous file";
        }
        ExpectNoTemporaries();
    }

    // Backs up and checks the copy is complete or absent.
    void BackupAndCheck(kivObjClass* objClass) {
        const std::string source = ReadBytes(File());
        const int result = objClass->Backup();
        std::vector<std::string> copies;
        for (const std::string& name : FolderContents()) {
            if (name != "explosion.txt") {
                copies.push_back(name);
            }
        }
        if (result == 1) {
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_EQ(ReadBytes(PathOf(copies[0])), source);
        } else {
            EXPECT_TRUE(copies.empty());
        }
        ExpectNoTemporaries();
    }

    kivObj* TakeReference(kivObjClass* objClass, HostFaults& faults) {
        if (objClass->GetRefCount() == 0) {
            faults.Before(HostService::SHADER);
            faults.Before(HostService::MODEL);
        }
        return objClass->CreateObj();
    }

    void SpawnAndRun(kivObjClass* objClass, HostFaults& faults, int count) {
        for (int i = 0; i < count; ++i) {
            faults.Before(HostService::ENTITY);
            faults.Before(HostService::ENTITY_DATA);
            test::Spawn(objClass, test::EventTransform::At((float)i, 1.0f, 5.0f));
        }
        ref::TimerSetFrameTime(60);
        for (int frame = 0; frame < 5; ++frame) {
            ref::WorldRunFrame();
        }
        EXPECT_EQ(ref::WorldEntityCount(), 0);
    }

    // The class from creation to its last reference: set-up, instances,
    // explosions, autosaves and a backup, a second first reference. Null
    // when the class itself could not be made.
    kivObjClass* Life(HostFaults& faults) {
        kivObjClass* objClass = CreateObjClass();
        if (objClass == nullptr) {
            return nullptr;
        }
        objClass->Setup("explosion", File().c_str(), "cusExplode", nullptr);
        test::SetParam(objClass, "model", "blast");
        test::SetParam(objClass, "shader", "fire");
        test::SetParam(objClass, "sprite", "1");
        test::SetParam(objClass, "duration", "150");
        objClass->Create();
        kivObj* first = TakeReference(objClass, faults);
        kivObj* second = TakeReference(objClass, faults);
        SpawnAndRun(objClass, faults, 3);
        SaveAndCheck(objClass);
        BackupAndCheck(objClass);
        delete first;
        delete second;

        kivObj* again = TakeReference(objClass, faults);
        test::SetParam(objClass, "size", "3");
        SaveAndCheck(objClass);
        SpawnAndRun(objClass, faults, 1);
        delete again;
        return objClass;
    }

    // With every failure switched off, the class still does all it did.
    void ExpectStillUsable(kivObjClass* objClass) {
        HostFaults none;
        HostFaults::ClearAll();
        kivObj* instance = TakeReference(objClass, none);
        ASSERT_NE(instance, nullptr);
        ref::ModelDrawsClear();
        ref::SpriteDrawsClear();
        SpawnAndRun(objClass, none, 1);
        // Two frames young enough to be drawn, unless the duration was lost
        // with its record and stayed 0.
        const size_t drawn = objClass->GetParam("duration") != nullptr ? 2u : 0u;
        EXPECT_EQ(ref::ModelDraws().size() + ref::SpriteDraws().size(), drawn);
        ASSERT_EQ(objClass->Save(nullptr), 1);
        EXPECT_EQ(ReadBytes(File()), AutosaveOf(objClass));
        delete instance;
    }

    std::string File() const { return PathOf("explosion.txt"); }
};

TEST_F(FaultInjection, EveryFailurePointInTheLifeOfTheClass) {
    struct Row {
        const char* label;
        PlatformOperation operation;  // Count: a host service instead
        HostService service;
    };
    const PlatformOperation HOST = PlatformOperation::Count;
    const Row rows[] = {
        {"tracked allocation", PlatformOperation::GlobalAlloc, HostService::NONE},
        {"heap allocation", PlatformOperation::HeapAlloc, HostService::NONE},
        {"entity creation", HOST, HostService::ENTITY},
        {"entity data", HOST, HostService::ENTITY_DATA},
        {"shader creation", HOST, HostService::SHADER},
        {"model loading", HOST, HostService::MODEL},
        {"creating the autosave", PlatformOperation::BeginReplace, HostService::NONE},
        {"writing the autosave", PlatformOperation::WriteText, HostService::NONE},
        {"closing the autosave", PlatformOperation::SealReplace, HostService::NONE},
        {"replacing the autosave", PlatformOperation::CommitReplace, HostService::NONE},
        {"copying the backup", PlatformOperation::CopyFile, HostService::NONE},
    };
    const ::testing::TestResult* result =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int points = 0;
    int clean = 0;
    for (const Row& row : rows) {
        for (bool andAfter : {false, true}) {
            bool untouched = false;
            for (uint64_t k = 1; !untouched && k < 1000; ++k) {
                SCOPED_TRACE(std::string(row.label) + (andAfter ? ", from call " : ", call ") +
                             std::to_string(k));
                const int partsBefore = result->total_part_count();
                ref::ResetHost();
                for (const std::string& name : FolderContents()) {
                    remove(PathOf(name).c_str());
                }
                WriteBytes(File(), PREVIOUS_AUTOSAVE);
                HostFaults faults;
                uint64_t failedCalls = 0;
                std::vector<ref::FailedAllocation> expectedReports;
                {
                    test::FaultPlatform platform;
                    AllocationSizes sizes;
                    if (row.operation != HOST) {
                        platform.FailAt(row.operation, k, andAfter);
                    } else {
                        faults = HostFaults{row.service, k, andAfter};
                    }
                    kivObjClass* objClass = Life(faults);
                    if (row.operation != HOST) {
                        const uint64_t calls = platform.Calls(row.operation);
                        failedCalls = calls < k ? 0 : (andAfter ? calls - k + 1 : 1);
                        platform.FailAt(row.operation, 0);
                    } else {
                        failedCalls = faults.seen < k ? 0 : 1;
                    }
                    if (row.operation == PlatformOperation::GlobalAlloc) {
                        for (uint64_t call = k; call < k + failedCalls; ++call) {
                            expectedReports.push_back(PlaceOf(AllocationSizes::sizes[call - 1]));
                        }
                    }
                    if (objClass != nullptr) {
                        ExpectStillUsable(objClass);
                        delete objClass;
                    } else {
                        EXPECT_EQ(row.operation, PlatformOperation::GlobalAlloc);
                        EXPECT_EQ(k, 1u) << "only the class's own block can leave no class";
                    }
                    EXPECT_EQ(platform.OutstandingBytes(), 0) << "bytes leaked";
                }
                untouched = failedCalls == 0;

                // Reported as the failure calls for: tracked allocations to
                // the leak tracker, with size and place; nothing else.
                const std::vector<ref::FailedAllocation> reports = ref::MemLeakFailures();
                ASSERT_EQ(reports.size(), expectedReports.size());
                for (size_t i = 0; i < reports.size(); ++i) {
                    EXPECT_EQ(reports[i].size, expectedReports[i].size);
                    EXPECT_EQ(reports[i].file, expectedReports[i].file);
                    EXPECT_EQ(reports[i].line, expectedReports[i].line);
                }
                EXPECT_EQ(ref::MemLeakReport(), "");
                EXPECT_EQ(ref::ShaderLiveCount(), 0);
                EXPECT_EQ(ref::ModelLiveCount(), 0);
                EXPECT_EQ(ref::WorldEntityCount(), 0);
                EXPECT_EQ(ref::WorldCreatedCount(), ref::WorldDestroyedCount());
                EXPECT_TRUE(ref::WorldErrors().empty());
                EXPECT_TRUE(ref::ShaderErrors().empty());
                EXPECT_TRUE(ref::ModelErrors().empty());
                EXPECT_EQ(ref::MatrixStackDepth(), 0);
                ExpectNoTemporaries();

                if (!untouched) {
                    ++points;
                    clean += result->total_part_count() == partsBefore ? 1 : 0;
                }
            }
            EXPECT_TRUE(untouched) << row.label << ": the life never ran without a failure";
        }
    }
    HostFaults::ClearAll();
    EXPECT_GT(points, 100);
    printf("%d of %d failure points: no crash, 0 bytes leaked, object still usable\n", clean,
           points);
}

}  // namespace
