// Fixture for the host kit and preview tests: a fresh host and an empty
// folder per test, the built plug-in's class objects, whole-file reading
// and writing, and runs of the explode-preview command, as this user or as
// one without privileges.
#ifndef TEST_TOOL_FIXTURE_H
#define TEST_TOOL_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/FileBytes.h"
#include "tests/support/FileTargets.h"
#include "code/_INCLUDE/kivQObjClass.h"
#include "tests/support/HostFixture.h"
#include "tests/support/TestFolder.h"
#include "tests/support/ToolProcess.h"
#include "tools/hostkit/PluginModule.h"

namespace test {

struct ToolRun {
    int status = -1;  // exit status
    std::string out;
    std::string err;
};

// A command line the tool must refuse, and part of the one line it says why.
struct RefusedRun {
    std::string arguments;
    std::string message;
};

// The tool failed with `status`, one line on stderr holding `message` and
// nothing on stdout.
inline void ExpectRefused(const ToolRun& run, int status, const std::string& message) {
    EXPECT_EQ(run.status, status);
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_EQ(run.out, "");
}

class ToolTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        folder_ = TestFolder("kivTools");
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

    // Every entry below the test's folder with its kind, permission bits,
    // owner and content (a link's target), to show that a run changed nothing.
    std::map<std::string, std::string> FolderState() const {
        std::map<std::string, std::string> state;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
            const std::string what = EntryState(entry.path().string());
            if (!what.empty()) {
                state[std::filesystem::relative(entry.path(), folder_).string()] = what;
            }
        }
        return state;
    }

    // Runs explode-preview with `arguments` (shell words) in the test's folder,
    // stopped after `seconds` (status 124) so that a run that waits fails
    // instead of hanging; with `addressSpaceKiB` of address space when not 0.
    ToolRun RunTool(const std::string& arguments, int seconds = 300,
                    long addressSpaceKiB = 0) const {
        return Collect(RunToolProcess(KIV_PREVIEW_TOOL, arguments, folder_.string(), OutPath(),
                                      ErrPath(), seconds, addressSpaceKiB));
    }

    // The same as a user without privileges (uid and gid 65534 when the
    // tests run as root), so that permissions hold for the tool.
    ToolRun RunToolUnprivileged(const std::string& arguments) const {
        return Collect(RunToolProcessUnprivileged(KIV_PREVIEW_TOOL, arguments, folder_.string(),
                                                  OutPath(), ErrPath()));
    }

    // Whether RunToolUnprivileged works here: the user may be dropped to
    // and reaches the tool.
    bool CanRunUnprivileged() const { return RunToolUnprivileged("--help").status == 0; }

    // The user and group of the unprivileged runs when the tests run as root.
    static const unsigned UNPRIVILEGED_ID = 65534;

private:
    std::string OutPath() const { return (folder_ / ".stdout").string(); }
    std::string ErrPath() const { return (folder_ / ".stderr").string(); }

    ToolRun Collect(int status) const {
        ToolRun run;
        run.status = status;
        run.out = ReadBytes(OutPath());
        run.err = ReadBytes(ErrPath());
        std::filesystem::remove(OutPath());
        std::filesystem::remove(ErrPath());
        return run;
    }

    std::filesystem::path folder_;
    hostkit::PluginModule plugin_;
    std::vector<kivObjClass*> classes_;
};

}  // namespace test

#endif
