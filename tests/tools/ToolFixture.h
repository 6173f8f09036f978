// Fixture for the host kit and preview tests: a fresh host and an empty
// folder per test, the built plug-in's class objects, whole-file reading
// and writing, and runs of the explode-preview command, as this user or as
// one without privileges.
#ifndef TEST_TOOL_FIXTURE_H
#define TEST_TOOL_FIXTURE_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
            const std::string path = entry.path().string();
            struct stat info;
            if (lstat(path.c_str(), &info) != 0) {
                continue;
            }
            char head[48];
            snprintf(head, sizeof head, "%04o uid %u ", (unsigned)(info.st_mode & 07777),
                     (unsigned)info.st_uid);
            std::string what = head;
            if (S_ISLNK(info.st_mode)) {
                what += "link " + std::filesystem::read_symlink(entry.path()).string();
            } else if (S_ISREG(info.st_mode)) {
                what += "file " + ReadBytes(path);
            } else {
                what += S_ISDIR(info.st_mode) ? "folder" : "other";
            }
            state[std::filesystem::relative(entry.path(), folder_).string()] = what;
        }
        return state;
    }

    // Runs explode-preview with `arguments` (shell words) in the test's folder,
    // stopped after `seconds` (status 124) so that a run that waits fails
    // instead of hanging; with `addressSpaceKiB` of address space when not 0.
    ToolRun RunTool(const std::string& arguments, int seconds = 300,
                    long addressSpaceKiB = 0) const {
        const std::string limit =
            addressSpaceKiB > 0 ? "ulimit -v " + std::to_string(addressSpaceKiB) + " && " : "";
        const std::string command = "cd '" + folder_.string() + "' && " + limit + "timeout -k 5 " +
                                    std::to_string(seconds) + " '" KIV_PREVIEW_TOOL "' " +
                                    arguments + " >'" + OutPath() + "' 2>'" + ErrPath() + "'";
        int raw = system(command.c_str());
        return Collect(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1);
    }

    // The same as a user without privileges (uid and gid 65534 when the
    // tests run as root), so that permissions hold for the tool.
    ToolRun RunToolUnprivileged(const std::string& arguments) const {
        const std::string folder = folder_.string();
        const std::string command = "exec '" KIV_PREVIEW_TOOL "' " + arguments;
        // Opened before privileges go, so the child needs no right to the folder.
        int out = open(OutPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int err = open(ErrPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int status = -1;
        if (out >= 0 && err >= 0) {
            status = RunUnprivileged([&]() {
                if (dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 ||
                    chdir(folder.c_str()) != 0) {
                    return 127;
                }
                execl("/bin/sh", "sh", "-c", command.c_str(), (char*)nullptr);
                return 127;
            });
        }
        for (int fd : {out, err}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        return Collect(status);
    }

    // Whether RunToolUnprivileged works here: the user may be dropped to
    // and reaches the tool.
    bool CanRunUnprivileged() const { return RunToolUnprivileged("--help").status == 0; }

    // The user and group of the unprivileged runs when the tests run as root.
    static const uid_t UNPRIVILEGED_ID = 65534;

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
