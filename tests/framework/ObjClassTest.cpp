// Class objects, instances and custom classes: the first-reference console
// message, references held by instances, class ids, kind words, and the
// custom-entity entry points.
#include <string.h>

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "code/_INCLUDE/kivQObjClass.h"
#include "host/reference/RefHost.h"
#include "tests/support/FaultPlatform.h"
#include "tests/support/HostFixture.h"

namespace {

using ObjClass = test::HostTest;
using Instance = test::HostTest;
using CustomClass = test::HostTest;

// The text ends right after the closing quote and starts with its own line break, so two messages
// in a row read as this string twice, which the recreate step below relies on.
const char CREATING_BOOM[] = "\n  Creating object: 'boom'";

// Builds the class in memory filled with 0xAB, so a field the constructor forgets shows up as junk
// instead of passing as an accidental zero. The label says which class failed, since the
// instantiations share these lines.
template <typename Class>
void ExpectNewClassValues(const char* label) {
    alignas(Class) unsigned char storage[sizeof(Class)];
    memset(storage, 0xAB, sizeof storage);
    // The leading :: picks the global placement form, so the object lands in the junk buffer even
    // if the class declares an operator new of its own.
    Class* object = ::new (storage) Class;
    EXPECT_EQ(object->id, 1u) << label;
    EXPECT_EQ(object->GetClassID(), 1u) << label;
    EXPECT_EQ((int)object->flags, 1) << label;
    EXPECT_EQ(object->GetRefCount(), 0) << label;
    EXPECT_EQ(object->paramCount, 0) << label;
    EXPECT_EQ(object->params, nullptr) << label;
    EXPECT_EQ(object->GetNext(), nullptr) << label;
    EXPECT_STREQ(object->GetName(), "") << label;
    EXPECT_STREQ(object->GetModule(), "") << label;
    EXPECT_STREQ(object->file, "") << label;
    EXPECT_EQ(object->reserved, 0u) << label;
    EXPECT_EQ(object->dataSize, 0u) << label;
    EXPECT_EQ(object->GetDataSize(), 0u) << label;
    // Placement new has no matching delete, so the destructor is called by hand; the buffer itself
    // goes with the stack frame.
    object->~Class();
}

TEST_F(ObjClass, ConstructionValuesOverJunkMemory) {
    ExpectNewClassValues<kivObjClass>("kivObjClass");
    ExpectNewClassValues<kivCustomClass>("kivCustomClass");
}

// The count runs 0, 1, 2, 0, 1 here, and the message appears only on the two steps from 0 to 1.
TEST_F(ObjClass, FirstReferencePrintsTheMessageOnce) {
    kivObjClass objClass;
    objClass.Setup("boom", "", "", nullptr);
    kivObj* first = objClass.CreateObj();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ref::ConsoleText(), CREATING_BOOM);
    EXPECT_EQ(objClass.GetRefCount(), 1);
    kivObj* second = objClass.CreateObj();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ref::ConsoleText(), CREATING_BOOM);
    EXPECT_EQ(objClass.GetRefCount(), 2);

    delete first;
    delete second;
    EXPECT_EQ(objClass.GetRefCount(), 0);
    EXPECT_EQ(ref::ConsoleText(), CREATING_BOOM) << "the last release prints nothing";

    // With the count back at 0 this is a first reference again. The console text accumulates over
    // the test, hence the doubled string.
    kivObj* again = objClass.CreateObj();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ref::ConsoleText(), std::string(CREATING_BOOM) + CREATING_BOOM);
    delete again;
}

// The count is not clamped at zero: Release on a new class takes it to -1. What matters is the
// value before the increment, so -1 to 0 stays silent and 0 to 1 prints.
TEST_F(ObjClass, MessageOnlyWhenTheCountIsExactlyZero) {
    kivObjClass objClass;
    objClass.Setup("boom", "", "", nullptr);
    objClass.Release();
    objClass.AddRef();  // -1 to 0
    EXPECT_EQ(ref::ConsoleText(), "");
    objClass.AddRef();  // 0 to 1
    EXPECT_EQ(ref::ConsoleText(), CREATING_BOOM);
    EXPECT_EQ(objClass.GetRefCount(), 1);
}

// A name with percent signs would come out changed if the message with the name in it were itself
// used as a format string.
TEST_F(ObjClass, MessageCarriesTheNameUnformatted) {
    kivObjClass objClass;
    objClass.Setup("100% %s", "", "", nullptr);
    objClass.AddRef();
    EXPECT_EQ(ref::ConsoleText(), "\n  Creating object: '100% %s'");
}

TEST_F(ObjClass, ClassIdIgnoresZero) {
    kivObjClass previous;
    previous.SetClassID(41);
    kivObjClass objClass;
    // Setup numbers a class one after the previous class it is given: 41 + 1 = 42.
    objClass.Setup("n", "", "", &previous);
    EXPECT_EQ(objClass.GetClassID(), 42u);
    objClass.SetClassID(5);
    EXPECT_EQ(objClass.GetClassID(), 5u);
    // Zero is ignored rather than stored, so the 5 set before it stays.
    objClass.SetClassID(0);
    EXPECT_EQ(objClass.GetClassID(), 5u);
    EXPECT_EQ(objClass.id, 5u) << "the class id is the module id";
}

TEST_F(ObjClass, HooksChangeNothing) {
    int32_t value = 3;
    unsigned char buffer[4] = {1, 2, 3, 4};
    kivObjClass objClass;
    kivParam* record = new kivParam("value", &value, -1);
    objClass.AddParam(record);
    // Clearing here, after AddParam, leaves the log to the four hooks below.
    ref::CallLogClear();
    objClass.ParamChanged(record);
    objClass.PrintInfo();
    objClass.SaveData(buffer);
    objClass.LoadData(buffer);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(memcmp(buffer, "\1\2\3\4", 4), 0);
    EXPECT_TRUE(ref::CallLog().empty());
    EXPECT_EQ(objClass.GetDataSize(), 0u);
}

// The instance takes its reference only once it has memory. A refused allocation therefore gives
// null, leaves the count at 0 and prints no message, while the leak tracker still records the
// request that failed.
TEST_F(ObjClass, FailedInstanceAllocationAddsNoReference) {
    kivObjClass objClass;
    objClass.Setup("boom", "", "", nullptr);
    test::FaultPlatform platform;
    // The 1 makes the first such allocation fail, so this has to come before CreateObj.
    platform.FailAt(test::PlatformOperation::GlobalAlloc, 1);
    EXPECT_EQ(objClass.CreateObj(), nullptr);
    EXPECT_EQ(objClass.GetRefCount(), 0);
    EXPECT_EQ(ref::ConsoleText(), "");
    std::vector<ref::FailedAllocation> failures = ref::MemLeakFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].size, sizeof(kivObj));
    EXPECT_EQ(failures[0].file, "kivQObjClass");
    // This file name and line are recorded with the allocation.
    // LivesInTrackedMemoryUnderTheClassHeader expects the same pair for a granted one, so the two
    // tests change together.
    EXPECT_EQ(failures[0].line, 66);
    EXPECT_EQ(platform.OutstandingBytes(), 0);
}

// Counts references taken and given back through the virtual table.
struct CountingClass : kivCustomClass {
    int addRefs = 0;
    int releases = 0;
    // Forwards to the base after counting, so the real reference count stays right and can be
    // checked beside the two tallies.
    void AddRef() override {
        ++addRefs;
        kivCustomClass::AddRef();
    }
    void Release() override {
        ++releases;
        kivCustomClass::Release();
    }
    // Hands out a buffer apart from the name Setup fills, so an instance that read the base field
    // directly would give a different text.
    char* GetName() override { return overriddenName; }
    char overriddenName[16] = "overridden";
};

// An instance takes its reference when created and gives it back when deleted. Calls bound to the
// base class would move the reference count but leave both tallies at 0.
TEST_F(Instance, HoldsOneReferenceThroughTheVirtualTable) {
    CountingClass objClass;
    kivObj* instance = objClass.CreateObj();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(objClass.addRefs, 1);
    EXPECT_EQ(objClass.releases, 0);
    EXPECT_EQ(instance->GetClass(), &objClass);
    EXPECT_STREQ(instance->GetName(), "overridden") << "the class's own GetName";
    delete instance;
    EXPECT_EQ(objClass.addRefs, 1);
    EXPECT_EQ(objClass.releases, 1);
    EXPECT_EQ(objClass.GetRefCount(), 0);
}

// The tracker must list exactly one block at the instance's own address while it lives, and none
// after delete.
TEST_F(Instance, LivesInTrackedMemoryUnderTheClassHeader) {
    kivObjClass objClass;
    kivObj* instance = objClass.CreateObj();
    ASSERT_NE(instance, nullptr);
    std::vector<ref::LiveBlock> live = ref::MemLeakLiveBlocks();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].block, (const void*)instance);
    EXPECT_EQ(live[0].file, "kivQObjClass");
    EXPECT_EQ(live[0].line, 66);
    delete instance;
    EXPECT_TRUE(ref::MemLeakLiveBlocks().empty());
}

TEST_F(Instance, NameFollowsTheClass) {
    kivObjClass objClass;
    objClass.Setup("first", "", "", nullptr);
    kivObj* instance = objClass.CreateObj();
    ASSERT_NE(instance, nullptr);
    // Compares pointers, not texts: the instance hands out the class's own buffer and keeps no
    // copy, which is why the second Setup renames an instance that already exists.
    EXPECT_EQ(instance->GetName(), objClass.GetName());
    objClass.Setup("second", "", "", nullptr);
    EXPECT_STREQ(instance->GetName(), "second");
    delete instance;
}

TEST_F(Instance, DataOperationsDoNothing) {
    kivObjClass objClass;
    kivObj* instance = objClass.CreateObj();
    ASSERT_NE(instance, nullptr);
    unsigned char bytes[4] = {1, 2, 3, 4};
    // The cursor goes in by address so that an instance with data could move it along; the base
    // versions must leave both it and the bytes alone.
    unsigned char* cursor = bytes;
    instance->LoadData(&cursor);
    instance->SaveData(&cursor);
    instance->LoadData_2(&cursor);
    instance->SaveData_2(&cursor);
    EXPECT_EQ(cursor, bytes);
    EXPECT_EQ(memcmp(bytes, "\1\2\3\4", 4), 0);
    EXPECT_EQ(instance->GetDataSize(), 0u);
    EXPECT_EQ(instance->GetDataSize_2(), 0u);
    EXPECT_EQ(objClass.GetRefCount(), 1);
    delete instance;
}

// The match ignores case but takes the whole word: "cUsToM" is accepted, while a space at either
// end, "customs" and "custo" are not. A plain class object answers 0 even to "custom".
TEST_F(CustomClass, IdentifiesOnlyAsCustom) {
    struct Case {
        const char* kind;
        int custom;
    };
    const Case cases[] = {
        {"custom", 1},  {"CUSTOM", 1},  {"Custom", 1},  {"cUsToM", 1}, {"", 0},
        {"custom ", 0}, {" custom", 0}, {"customs", 0}, {"custo", 0},  {"object", 0},
    };
    kivObjClass plain;
    kivCustomClass custom;
    for (const Case& c : cases) {
        EXPECT_EQ(custom.Identify(c.kind), c.custom) << '"' << c.kind << '"';
        EXPECT_EQ(plain.Identify(c.kind), 0) << '"' << c.kind << '"';
    }
    kivObjClass& asObjClass = custom;
    EXPECT_EQ(asObjClass.Identify("custom"), 1) << "through the class object's table";
}

TEST_F(CustomClass, EntryPointsRefuse) {
    float matrix[16] = {};
    kivCustomClass custom;
    EXPECT_EQ(custom.CreateCustomStatic(nullptr, nullptr), E_FAIL);
    EXPECT_EQ(custom.CreateCustomDynamic(matrix), E_FAIL);
    // E_FAIL is negative as a signed result, so the cast compares its bit pattern.
    EXPECT_EQ((uint32_t)E_FAIL, 0x80004005u);
    EXPECT_EQ(custom.CreateCustomDynamicEvent(matrix), E_FAIL) << "forwarded to the refusal";
}

// Accepts every dynamic entity and notes the matrix it was given.
struct AcceptingClass : kivCustomClass {
    float* given = nullptr;
    int calls = 0;
    long CreateCustomDynamic(float* const matrix) override {
        given = matrix;
        ++calls;
        return 0;
    }
};

// The call goes through a base reference, so it shows that the event entry point reaches the
// override, hands on the same matrix pointer rather than a copy, and returns the override's 0 in
// place of E_FAIL.
TEST_F(CustomClass, DynamicEventReachesCreateCustomDynamic) {
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    AcceptingClass custom;
    kivCustomClass& asCustom = custom;
    EXPECT_EQ(asCustom.CreateCustomDynamicEvent(matrix), 0);
    EXPECT_EQ(custom.calls, 1);
    EXPECT_EQ(custom.given, matrix);
    EXPECT_EQ(ref::CallLogCount("kivCustomClass::CreateCustomDynamicEvent"), 1u);
}

}  // namespace
