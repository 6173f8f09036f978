// The built module as a host's loader sees it: one plain export, imports
// from the five host modules, and no C++ runtime library behind it.
#include <gtest/gtest.h>

#include <algorithm>

#include "code/_INCLUDE/kivQObjClass.h"
#include "host/reference/RefHost.h"
#include "tests/support/HostFixture.h"
#include "tests/support/ModuleTables.h"
#include "tools/hostkit/PluginModule.h"

namespace {

const char* const HOST_MODULES[] = {"gvsh", "gvModel", "gvKernel", "gvMemLeak", "gvWorld"};

bool IsHostModuleFile(const std::string& library) {
    for (const char* module : HOST_MODULES) {
        if (library == test::HostModuleFile(module)) {
            return true;
        }
    }
    return false;
}

// The exact name: no leading underscore, no stdcall "@N" decoration.
TEST(ModuleBinary, ExportsCreateObjClassAlone) {
    EXPECT_EQ(test::ExportedSymbols(KIV_PLUGIN_PATH), std::vector<std::string>{"CreateObjClass"});
}

TEST(ModuleBinary, NeedsTheHostModulesAndTheCLibraryOnly) {
    std::vector<std::string> needed = test::NeededLibraries(KIV_PLUGIN_PATH);
    for (const char* module : HOST_MODULES) {
        const std::string file = test::HostModuleFile(module);
        EXPECT_NE(std::find(needed.begin(), needed.end(), file), needed.end()) << file;
    }
    for (const std::string& library : needed) {
        EXPECT_TRUE(IsHostModuleFile(library) || test::IsSystemLibrary(library))
            << "unexpected dependency " << library;
    }
}

class ModuleLoading : public test::HostTest {};

TEST_F(ModuleLoading, LoadsAndCreatesItsClass) {
    hostkit::PluginModule plugin;
    std::string error;
    ASSERT_TRUE(plugin.Open(KIV_PLUGIN_PATH, &error)) << error;
    kivObjClass* objClass = plugin.CreateObjClass();
    ASSERT_NE(objClass, nullptr);
    delete objClass;
}

// The module's virtual table holds the world module's body of
// CreateCustomDynamicEvent, reached across the library boundary, which
// hands the event back to the effect's own CreateCustomDynamic.
TEST_F(ModuleLoading, DynamicEventRunsTheWorldsBodyFromTheModulesTable) {
    hostkit::PluginModule plugin;
    std::string error;
    ASSERT_TRUE(plugin.Open(KIV_PLUGIN_PATH, &error)) << error;
    kivObjClass* objClass = plugin.CreateObjClass();
    ASSERT_NE(objClass, nullptr);
    objClass->Create();
    kivCustomClass* custom = static_cast<kivCustomClass*>(objClass);
    float event[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    ref::CallLogClear();
    EXPECT_EQ(custom->CreateCustomDynamicEvent(event), 0);
    std::vector<std::string> calls = ref::CallLogFunctions();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "kivCustomClass::CreateCustomDynamicEvent");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "kivQWorld_CreateEntity"), 1);
    EXPECT_EQ(ref::WorldEntityCount(), 1) << "the effect spawned its entity";
    ref::WorldReset();
    delete objClass;
}

}  // namespace
