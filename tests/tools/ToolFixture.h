// Fixture for the host kit and preview tests: a fresh host and an empty
// folder per test, the built plug-in's class objects, whole-file reading
// and writing, and runs of the explode-preview command.
#ifndef TEST_TOOL_FIXTURE_H
#define TEST_TOOL_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/FileBytes.h"
#include "code/_INCLUDE/kivQObjClass.h"
#include "tests/support/HostFixture.h"
#include "tools/hostkit/PluginModule.h"

namespace test {

struct ToolRun {
    int status = -1;  // exit status
    std::string out;
    std::string err;
};

class ToolTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name) {
            c = (c == '/' ? '_' : c);
        }
        folder_ = std::filesystem::path(::testing::TempDir()) /
                  ("kivTools_" + name + "_" + std::to_string((long)getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::string error;
        ASSERT_TRUE(plugin_.Open(KIV_PLUGIN_PATH, &error)) << error;
    }

    void TearDown() override {
        for (kivObjClass* objClass : classes_) {
            delete objClass;
        }
        classes_.clear();
        plugin_.Close();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        HostTest::TearDown();
    }

    // A fresh explosion class, deleted after the test.
    kivObjClass* NewClass() {
        kivObjClass* objClass = plugin_.CreateObjClass();
        EXPECT_NE(objClass, nullptr);
        classes_.push_back(objClass);
        return objClass;
    }

    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

    static std::string ReadBytes(const std::string& path) { return ReadFileBytes(path); }
    static void WriteBytes(const std::string& path, const std::string& bytes) {
        WriteFileBytes(path, bytes);
    }

    // Every file below the test's folder, as paths relative to it.
    std::set<std::string> FolderContents() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
            if (!entry.is_directory()) {
                names.insert(std::filesystem::relative(entry.path(), folder_).string());
            }
        }
        return names;
    }

    // Runs explode-preview with `arguments` (shell words) in the test's folder.
    ToolRun RunTool(const std::string& arguments) const {
        const std::string out = (folder_ / ".stdout").string();
        const std::string err = (folder_ / ".stderr").string();
        const std::string command = "cd '" + folder_.string() + "' && '" KIV_PREVIEW_TOOL "' " +
                                    arguments + " >'" + out + "' 2>'" + err + "'";
        ToolRun run;
        int raw = system(command.c_str());
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = ReadBytes(out);
        run.err = ReadBytes(err);
        std::filesystem::remove(out);
        std::filesystem::remove(err);
        return run;
    }

private:
    std::filesystem::path folder_;
    hostkit::PluginModule plugin_;
    std::vector<kivObjClass*> classes_;
};

}  // namespace test

#endif
