// The built module as a host's loader sees it: one plain export, imports
// from the five host modules, and no C++ runtime library behind it.
#include <gtest/gtest.h>

#include <algorithm>

#include "code/_INCLUDE/kivQObjClass.h"
#include "tests/support/HostFixture.h"
#include "tests/support/PluginLoader.h"

namespace {

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

TEST(ModuleBinary, ExportsCreateObjClassAlone) {
    EXPECT_EQ(test::ExportedSymbols(KIV_PLUGIN_PATH), std::vector<std::string>{"CreateObjClass"});
}

TEST(ModuleBinary, NeedsTheHostModulesAndTheCLibraryOnly) {
    std::vector<std::string> needed = test::NeededLibraries(KIV_PLUGIN_PATH);
    for (const char* host : {"libgvsh.so", "libgvModel.so", "libgvKernel.so", "libgvMemLeak.so",
                             "libgvWorld.so"}) {
        EXPECT_NE(std::find(needed.begin(), needed.end(), host), needed.end()) << host;
    }
    for (const std::string& library : needed) {
        bool allowed = StartsWith(library, "libgv") || StartsWith(library, "libc.so") ||
                       StartsWith(library, "libm.so") ||
                       // sanitizer builds bring their runtimes
                       StartsWith(library, "libasan") || StartsWith(library, "libubsan");
        EXPECT_TRUE(allowed) << "unexpected dependency " << library;
    }
}

class ModuleLoading : public test::HostTest {};

TEST_F(ModuleLoading, LoadsAndCreatesItsClass) {
    test::PluginModule plugin;
    ASSERT_TRUE(plugin.Loaded()) << plugin.Error();
    kivObjClass* objClass = plugin.CreateObjClass();
    ASSERT_NE(objClass, nullptr);
    delete objClass;
}

}  // namespace
