// The module: construction values, growth of the parameter table in steps of
// ten (also when growing fails), lookup by name and index, sorting, Create,
// Setup and chains, the reference count and the console listing.
#include <limits.h>
#include <string.h>

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "code/_INCLUDE/kivQModule.h"
#include "host/reference/RefHost.h"
#include "tests/support/FaultPlatform.h"
#include "tests/support/HostFixture.h"

namespace {

using ModuleBasics = test::HostTest;
using ModuleTable = test::HostTest;
using ModuleLookup = test::HostTest;
using ModuleSorting = test::HostTest;
using ModuleSetup = test::HostTest;
using ModuleListing = test::HostTest;

// Shared by several tests, so each one that reads it sets it to zero first.
int destroyedRecords = 0;

// A record that counts its destruction, to see the module delete it.
struct CountedParam : kivParam {
    using kivParam::kivParam;
    // The module deletes its records as kivParam pointers; this destructor is reached because the
    // base destructor is virtual.
    ~CountedParam() override { ++destroyedRecords; }
};

// The module owns the record from AddParam on. If the table could not grow, the record is already
// deleted and the returned pointer dangles, so this helper is only for tests where growth
// succeeds.
kivParam* AddInt(kivModuleClass& module, const char* name, int32_t* value) {
    kivParam* record = new kivParam(name, value, -1);
    module.AddParam(record);
    return record;
}

// Null records take up positions too and are listed as "(null)", since they have no name to read.
std::vector<std::string> NamesInOrder(kivModuleClass& module) {
    std::vector<std::string> names;
    for (int i = 0; i < module.paramCount; ++i) {
        kivParam* record = module.GetParam(i);
        names.push_back(record != nullptr ? record->name : "(null)");
    }
    return names;
}

std::vector<ref::LiveBlock> TableBlocks() {
    std::vector<ref::LiveBlock> tables;
    for (const ref::LiveBlock& block : ref::MemLeakLiveBlocks()) {
        // The parameter table is recognized by the file label and line number recorded with its
        // allocation. If the module changes either, this filter finds nothing and the growth test
        // fails.
        if (block.file == "kivQModule" && block.line == 50) {
            tables.push_back(block);
        }
    }
    return tables;
}

TEST_F(ModuleBasics, ConstructionValuesOverJunkMemory) {
    alignas(kivModuleClass) unsigned char storage[sizeof(kivModuleClass)];
    // Junk instead of zeros makes a field that the constructor leaves unset visible; in zeroed
    // memory a forgotten null pointer or count would pass.
    memset(storage, 0xAB, sizeof storage);
    kivModuleClass* module = ::new (storage) kivModuleClass;
    EXPECT_EQ(module->id, 1u);
    EXPECT_EQ((int)module->flags, 1);
    EXPECT_EQ(module->GetRefCount(), 0);
    EXPECT_EQ(module->paramCount, 0);
    EXPECT_EQ(module->params, nullptr);
    EXPECT_EQ(module->next, nullptr);
    EXPECT_EQ(module->GetNext(), nullptr);
    EXPECT_STREQ(module->GetName(), "");
    EXPECT_STREQ(module->GetModule(), "");
    EXPECT_STREQ(module->file, "");
    EXPECT_EQ(module->GetParam(0), nullptr);
    EXPECT_EQ(module->GetParam("anything"), nullptr);
    module->PrintParams();
    EXPECT_EQ(ref::ConsoleText(), "");
    // The object lives in a local buffer, so it is destroyed by hand and never deleted. This comes
    // before the call log is checked, so that the check covers destruction as well.
    module->~kivModuleClass();
    EXPECT_TRUE(ref::CallLog().empty()) << "an empty module asks the host for nothing";
}

TEST_F(ModuleBasics, GettersReturnTheFieldsThemselves) {
    kivModuleClass module;
    // EXPECT_EQ on char pointers compares addresses, not text, so this proves that the getter
    // hands out the field itself and no copy.
    EXPECT_EQ(module.GetName(), module.name);
    EXPECT_EQ(module.GetModule(), module.module);
    module.SetModule("smoke");
    EXPECT_STREQ(module.module, "smoke");
    kivModuleClass other;
    module.SetNext(&other);
    EXPECT_EQ(module.GetNext(), &other);
    module.SetNext(nullptr);
    EXPECT_EQ(module.GetNext(), nullptr);
}

TEST_F(ModuleBasics, ReferenceCountHasNoLowerBound) {
    kivModuleClass module;
    // The module is a local object, so a Release at zero must only count down and not delete it.
    // The count runs 0, -1, -2, and three AddRef calls then bring it to 1.
    module.Release();
    EXPECT_EQ(module.GetRefCount(), -1);
    module.Release();
    EXPECT_EQ(module.GetRefCount(), -2);
    module.AddRef();
    module.AddRef();
    module.AddRef();
    EXPECT_EQ(module.GetRefCount(), 1);
    EXPECT_EQ(ref::ConsoleText(), "") << "the module's AddRef prints nothing";
}

TEST_F(ModuleTable, GrowsInStepsOfTenAndKeepsOrder) {
    test::FaultPlatform platform;
    // Sized up front because the records keep pointers to the elements, and a growing vector would
    // move them.
    std::vector<int32_t> values(31, 0);
    std::vector<std::string> names;
    for (int i = 0; i < 31; ++i) {
        names.push_back("p" + std::to_string(i));
    }
    std::vector<kivParam*> added;
    int64_t recordBytes = 0;
    {
        kivModuleClass module;
        for (int i = 0; i < 31; ++i) {
            // Measured around the construction alone, so the bytes of the records can later be
            // subtracted and those of the table remain.
            int64_t before = platform.OutstandingBytes();
            kivParam* record = new kivParam(names[i].c_str(), &values[i], -1);
            ASSERT_NE(record, nullptr);
            recordBytes += platform.OutstandingBytes() - before;
            module.AddParam(record);
            added.push_back(record);

            const int count = i + 1;
            // The count is rounded up to a multiple of ten: 1 and 10 give 10, 11 gives 20, and 31
            // gives 40.
            const int64_t capacity = (count + 9) / 10 * 10;
            SCOPED_TRACE("after " + std::to_string(count) + " records");
            EXPECT_EQ(module.paramCount, count);
            // One call for each step of ten: 1 after ten records, 2 after eleven. The records
            // themselves must not show up in this count.
            EXPECT_EQ(platform.Calls(test::PlatformOperation::GlobalAlloc),
                      (uint64_t)(capacity / 10));
            std::vector<ref::LiveBlock> tables = TableBlocks();
            // A single live table means that growing gave the old one back.
            ASSERT_EQ(tables.size(), 1u);
            EXPECT_EQ(tables[0].block, (const void*)module.params);
            EXPECT_EQ(platform.OutstandingBytes() - recordBytes,
                      capacity * (int64_t)sizeof(kivParam*));
            for (int j = 0; j < count; ++j) {
                EXPECT_EQ(module.params[j], added[j]) << "position " << j;
            }
            // Places beyond the count must be null in every new table, not whatever the memory
            // held before.
            for (int64_t j = count; j < capacity; ++j) {
                EXPECT_EQ(module.params[j], nullptr) << "unused position " << j;
            }
        }
    }
    // The module went out of scope with the block above, so its destructor has to have returned
    // the records as well as the table.
    EXPECT_EQ(platform.OutstandingBytes(), 0) << "records and table returned";
}

TEST_F(ModuleTable, FailedGrowthKeepsTheTableAndDeletesTheRecord) {
    // The first table (10 places) is granted, the growth to 20 refused once.
    test::FaultPlatform platform;
    // Calls are counted from 1: the first record asks for the first table, and the eleventh makes
    // the second request.
    platform.FailAt(test::PlatformOperation::GlobalAlloc, 2);
    std::vector<int32_t> values(12, 0);
    destroyedRecords = 0;
    {
        kivModuleClass module;
        std::vector<kivParam*> kept;
        for (int i = 0; i < 10; ++i) {
            kept.push_back(new CountedParam(("p" + std::to_string(i)).c_str(), &values[i], -1));
            module.AddParam(kept.back());
        }
        kivParam** table = module.params;
        // Read before the refused record is built, so an equal value afterwards means that the
        // record was returned and no part of a new table stayed behind.
        int64_t outstanding = platform.OutstandingBytes();

        kivParam* refused = new CountedParam("refused", &values[10], -1);
        // After this call the pointer dangles, so the checks below look the record up by name
        // instead of using it.
        module.AddParam(refused);
        EXPECT_EQ(destroyedRecords, 1) << "the handed-over record is deleted";
        EXPECT_EQ(platform.OutstandingBytes(), outstanding);
        EXPECT_EQ(module.paramCount, 10);
        // The old table must stay in place at the same address, which means that it may only be
        // given up once the new one has been granted.
        EXPECT_EQ(module.params, table);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(module.params[i], kept[i]) << "position " << i;
        }
        EXPECT_EQ(module.GetParam("refused"), nullptr);
        std::vector<ref::FailedAllocation> failures = ref::MemLeakFailures();
        ASSERT_EQ(failures.size(), 1u);
        // The request is for a whole new table of 20 places, not for the ten that are added.
        EXPECT_EQ(failures[0].size, 20 * sizeof(kivParam*));
        EXPECT_EQ(failures[0].file, "kivQModule");
        EXPECT_EQ(failures[0].line, 50);

        // The next record finds memory again and grows the table.
        kivParam* granted = new CountedParam("granted", &values[11], -1);
        // This is the third request and it is granted. The record gets index 10, the place the
        // refused one would have had, so the failure left no gap.
        module.AddParam(granted);
        EXPECT_EQ(module.paramCount, 11);
        EXPECT_EQ(module.GetParam(10), granted);
        EXPECT_EQ(module.GetParam(0), kept[0]);
    }
    // One record was deleted on refusal and the module deleted its eleven, so each of the twelve
    // died exactly once.
    EXPECT_EQ(destroyedRecords, 12);
    EXPECT_EQ(platform.OutstandingBytes(), 0);
}

TEST_F(ModuleTable, FailedFirstTableLeavesAnEmptyModule) {
    test::FaultPlatform platform;
    // With the very first request refused there is no older table to fall back on, so both lookups
    // below have to cope with a null table.
    platform.FailAt(test::PlatformOperation::GlobalAlloc, 1);
    int32_t value = 0;
    destroyedRecords = 0;
    {
        kivModuleClass module;
        module.AddParam(new CountedParam("lost", &value, -1));
        EXPECT_EQ(destroyedRecords, 1);
        EXPECT_EQ(module.paramCount, 0);
        EXPECT_EQ(module.params, nullptr);
        EXPECT_EQ(module.GetParam(0), nullptr);
        EXPECT_EQ(module.GetParam("lost"), nullptr);
        EXPECT_EQ(ref::MemLeakFailures().size(), 1u);
    }
    EXPECT_EQ(platform.OutstandingBytes(), 0);
}

TEST_F(ModuleTable, NullRecordsAreKeptAndSkipped) {
    int32_t values[2] = {1, 2};
    kivModuleClass module;
    // A null record counts towards paramCount like any other, so the four calls fill positions 0
    // to 3 with the real records at 1 and 3.
    module.AddParam(nullptr);
    kivParam* beta = AddInt(module, "beta", &values[0]);
    module.AddParam(nullptr);
    kivParam* alpha = AddInt(module, "alpha", &values[1]);
    EXPECT_EQ(module.paramCount, 4);
    EXPECT_EQ(module.GetParam(0), nullptr);
    // This search passes both null records before it reaches position 3, so it must skip them
    // rather than read their names.
    EXPECT_EQ(module.GetParam("ALPHA"), alpha);
    EXPECT_EQ(module.GetParam("missing"), nullptr);

    // Numbers follow positions, so a gap shows where the null record sits.
    module.PrintParams();
    EXPECT_EQ(ref::ConsoleText(), "\n 2: beta = 1\n 4: alpha = 2");

    // Sorting moves null records behind the named ones: alpha goes from position 3 to 0 and beta
    // from 1 to 1, leaving 2 and 3 null.
    module.SortParams();
    EXPECT_EQ(module.GetParam(0), alpha);
    EXPECT_EQ(module.GetParam(1), beta);
    EXPECT_EQ(module.GetParam(2), nullptr);
    EXPECT_EQ(module.GetParam(3), nullptr);
}

TEST_F(ModuleLookup, ByNameIgnoresCaseAndTakesTheFirstInOrder) {
    int32_t values[3] = {};
    // Two modules hold the same pair of names in opposite order. Asking for "size" in this one
    // must return "Size", so a later record with the exact spelling is not preferred to an earlier
    // match.
    kivModuleClass capitalFirst;
    kivParam* capital = AddInt(capitalFirst, "Size", &values[0]);
    AddInt(capitalFirst, "size", &values[1]);
    kivParam* growFrom = AddInt(capitalFirst, "grow_from", &values[2]);
    kivModuleClass smallFirst;
    kivParam* smallAgain = AddInt(smallFirst, "size", &values[1]);
    AddInt(smallFirst, "Size", &values[0]);

    struct Case {
        const char* wanted;
        kivParam* inCapitalFirst;
        kivParam* inSmallFirst;
    };
    // Apart from case, the whole name has to match: a beginning such as "grow", an added space or
    // letter, or a missing letter finds nothing. The second module has no "grow_from", hence the
    // null there.
    const Case cases[] = {
        {"size", capital, smallAgain},    {"Size", capital, smallAgain},
        {"SIZE", capital, smallAgain},    {"sIzE", capital, smallAgain},
        {"GROW_FROM", growFrom, nullptr}, {"grow", nullptr, nullptr},
        {"grow_from ", nullptr, nullptr}, {"sizes", nullptr, nullptr},
        {"siz", nullptr, nullptr},        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(capitalFirst.GetParam(c.wanted), c.inCapitalFirst) << '"' << c.wanted << '"';
        EXPECT_EQ(smallFirst.GetParam(c.wanted), c.inSmallFirst) << '"' << c.wanted << '"';
    }
}

TEST_F(ModuleLookup, ByIndexWithinBoundsOnly) {
    int32_t values[3] = {};
    kivModuleClass module;
    kivParam* first = AddInt(module, "a", &values[0]);
    AddInt(module, "b", &values[1]);
    kivParam* last = AddInt(module, "c", &values[2]);
    struct Case {
        int index;
        kivParam* expected;
    };
    // With three records the table has ten places, so index 3 lies inside the allocation but past
    // the count, and 10 is the first index outside both. The bound must therefore be the count,
    // not the capacity.
    const Case cases[] = {
        {INT_MIN, nullptr}, {-1, nullptr}, {0, first},         {2, last},
        {3, nullptr},       {10, nullptr}, {INT_MAX, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(module.GetParam(c.index), c.expected) << "index " << c.index;
    }
}

TEST_F(ModuleSorting, FoldsToLowerCaseAndComparesBytesUnsigned) {
    // Registered shuffled; folding to lower case puts '_' (95) after digits and
    // before every letter, capitals included; bytes above 127 come last.
    const char* registered[] = {"size", "growx",  "\351clat", "grow_opacity", "growB", "a_",
                                "Grow", "grow_x", "aa",       "a1",           "A",     "grow_from"};
    // Folding to upper case instead would put "growB" before "grow_from", since 'B' is 66 and '_'
    // is 95. The byte \351 is 233 unsigned; as a signed char it would be negative and come first.
    // It is written in octal because a hex escape would swallow the 'c' that follows.
    const std::vector<std::string> expected = {"A",     "a1",        "a_",           "aa",
                                               "Grow",  "grow_from", "grow_opacity", "grow_x",
                                               "growB", "growx",     "size",         "\351clat"};
    int32_t values[12] = {};
    kivModuleClass module;
    // Twelve records need a second table, so the sort also runs on a table that has grown.
    for (size_t i = 0; i < 12; ++i) {
        AddInt(module, registered[i], &values[i]);
    }
    module.SortParams();
    EXPECT_EQ(NamesInOrder(module), expected);
    // Sorting sorted records changes nothing.
    module.SortParams();
    EXPECT_EQ(NamesInOrder(module), expected);

    // Two records are the shortest list that can be out of order, where a loop bound off by one
    // would leave it unsorted.
    kivModuleClass pair;
    AddInt(pair, "b", &values[0]);
    AddInt(pair, "a", &values[1]);
    pair.SortParams();
    EXPECT_EQ(NamesInOrder(pair), (std::vector<std::string>{"a", "b"}));
}

// Counts SortParams calls to show Create goes through the virtual table.
struct SortCountingModule : kivModuleClass {
    int sorts = 0;
    // The base version still runs, so the test can check the resulting order along with the number
    // of calls.
    void SortParams() override {
        ++sorts;
        kivModuleClass::SortParams();
    }
};

TEST_F(ModuleSorting, CreateSortsOnlyWithFlagBitZero) {
    struct Case {
        uint8_t flags;
        bool sorts;
    };
    // Only the lowest bit decides. A check for "not zero" would wrongly sort with 2, and a check
    // for "equal to 1" would wrongly skip 3.
    const Case cases[] = {{1, true},  {3, true},  {0xFF, true},
                          {0, false}, {2, false}, {0xFE, false}};
    for (const Case& c : cases) {
        int32_t values[3] = {};
        SortCountingModule module;
        // The order c, a, b is neither sorted nor reversed, so an untouched list can't be mistaken
        // for a sorted one.
        AddInt(module, "c", &values[0]);
        AddInt(module, "a", &values[1]);
        AddInt(module, "b", &values[2]);
        module.flags = c.flags;
        // The result is 0 whether or not the records were sorted, so it does not tell a caller
        // which happened.
        EXPECT_EQ(module.Create(), 0) << "flags " << (int)c.flags;
        EXPECT_EQ(module.sorts, c.sorts ? 1 : 0) << "flags " << (int)c.flags;
        std::vector<std::string> order = c.sorts ? std::vector<std::string>{"a", "b", "c"}
                                                 : std::vector<std::string>{"c", "a", "b"};
        EXPECT_EQ(NamesInOrder(module), order) << "flags " << (int)c.flags;
    }
}

TEST_F(ModuleSetup, NumbersAfterThePreviousModule) {
    kivModuleClass previous;
    // Set by hand so that the 8 expected below can only be the previous id plus one; a new module
    // starts at 1.
    previous.id = 7;
    kivModuleClass module;
    module.Setup("explosion", "settings/explosion.txt", "cusExplode", &previous);
    EXPECT_STREQ(module.GetName(), "explosion");
    EXPECT_STREQ(module.file, "settings/explosion.txt");
    EXPECT_STREQ(module.GetModule(), "cusExplode");
    EXPECT_EQ(module.id, 8u);
    EXPECT_EQ(module.GetNext(), &previous);
}

TEST_F(ModuleSetup, WithoutPreviousKeepsTheIdAndClearsTheLink) {
    kivModuleClass other;
    kivModuleClass module;
    // Both the id and the link are moved off their construction values of 1 and null. Otherwise a
    // Setup that reset the id or left the link alone would look the same.
    module.id = 4;
    module.SetNext(&other);
    module.Setup("n", "f", "m", nullptr);
    EXPECT_EQ(module.id, 4u);
    EXPECT_EQ(module.GetNext(), nullptr);
}

TEST_F(ModuleSetup, ChainRunsFromNewestToOldest) {
    kivModuleClass modules[4];
    modules[0].Setup("m0", "", "", nullptr);
    for (int i = 1; i < 4; ++i) {
        // Each module links back to the one set up before it. The first keeps its initial id of 1,
        // so the others become 2, 3 and 4.
        modules[i].Setup(("m" + std::to_string(i)).c_str(), "", "", &modules[i - 1]);
    }
    std::vector<std::string> names;
    std::vector<uint32_t> ids;
    // The walk starts at the newest module, since links lead only to older ones, and it ends at
    // the first module, whose Setup was given no previous one.
    for (kivModuleClass* at = &modules[3]; at != nullptr; at = at->GetNext()) {
        names.push_back(at->GetName());
        ids.push_back(at->id);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"m3", "m2", "m1", "m0"}));
    EXPECT_EQ(ids, (std::vector<uint32_t>{4, 3, 2, 1}));
}

TEST_F(ModuleSetup, LongTextsAreCutToTheirFieldsAndLongPathsNotKept) {
    const std::string longText(400, 'q');
    kivModuleClass module;
    module.Setup(longText.c_str(), longText.c_str(), longText.c_str(), nullptr);
    // A name field keeps 63 characters and its terminator. Names may be cut because a shortened
    // name is still usable, unlike a path.
    EXPECT_EQ(std::string(module.GetName()), longText.substr(0, 63));
    EXPECT_EQ(std::string(module.GetModule()), longText.substr(0, 63));
    EXPECT_EQ(std::string(module.file), "") << "a cut path would name another file";
    // 255 characters are the longest path that is kept, and it must come back whole. This also
    // shows that the module can be set up again after a path was turned down.
    module.Setup("n", longText.substr(0, 255).c_str(), "m", nullptr);
    EXPECT_EQ(std::string(module.file), longText.substr(0, 255));
    // One character over the limit, so exactly one is lost.
    module.SetModule(std::string(64, 'r').c_str());
    EXPECT_EQ(std::string(module.GetModule()), std::string(63, 'r'));
    module.SetModule("");
    EXPECT_STREQ(module.GetModule(), "");
}

TEST_F(ModuleListing, PrintsEveryRecordNumberedFromOne) {
    char model[4] = "";
    char shader[8] = "white";
    int32_t ints[8] = {1, 0, -5, 250, 0, 0, 1, 0};
    float size = 1.0f;
    uint32_t color = 0xFFFFFFFFu;
    kivModuleClass module;
    module.AddParam(new kivParam("shader", shader, -1));
    module.AddParam(new kivParam("size", &size, -1));
    module.AddParam(new kivParam("duration", &ints[1], -1));
    module.AddParam(new kivParam("model", model, -1));
    // The type is passed explicitly where the pointer alone can't tell it; the shorter
    // constructors used above take it from the kind of pointer.
    module.AddParam(new kivParam("color", PARAM_COLOR, &color, -1));
    module.AddParam(new kivParam("grow", &ints[2], -1));
    module.AddParam(new kivParam("fade_time", &ints[3], -1));
    // A record without a text form still gets its line and its number, with nothing after the
    // equals sign, although its data points to a number.
    module.AddParam(new kivParam("nothing", PARAM_NOTEXT, &ints[4], -1));
    module.AddParam(new kivParam("size_var", &ints[5], -1));
    module.AddParam(new kivParam("rotate", &ints[6], -1));
    module.AddParam(new kivParam("sprite", &ints[7], -1));
    module.PrintParams();
    // Each entry starts with its line break, so the listing ends without one. Numbers are padded
    // to two places, which keeps 9 and 10 aligned.
    EXPECT_EQ(ref::ConsoleText(),
              "\n 1: shader = white"
              "\n 2: size = 1.00000"
              "\n 3: duration = 0"
              "\n 4: model = "
              "\n 5: color = 255 255 255 255"
              "\n 6: grow = -5"
              "\n 7: fade_time = 250"
              "\n 8: nothing = "
              "\n 9: size_var = 0"
              "\n10: rotate = 1"
              "\n11: sprite = 0");
    // Every record is printed with a single call, so eleven records give eleven calls.
    EXPECT_EQ(ref::CallLogCount("kivConsole_Print"), 11u);
}

}  // namespace
