// Fixture for the tests that write files: a fresh folder per test under the
// test run's temporary folder, removed afterwards, and byte-exact reading and
// writing of whole files.
#ifndef TEST_FILE_FIXTURE_H
#define TEST_FILE_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/support/FileBytes.h"
#include "tests/support/HostFixture.h"
#include "tests/support/LineEnd.h"

#if defined(_WIN32)
#include <process.h>
#define TEST_PROCESS_ID _getpid
#else
#include <unistd.h>
#define TEST_PROCESS_ID getpid
#endif

namespace test {

class FileTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::path(::testing::TempDir()) /
                  ("kivFramework_" + std::string(info->test_suite_name()) + "_" + info->name() +
                   "_" + std::to_string((long)TEST_PROCESS_ID()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }

    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        HostTest::TearDown();
    }

    // Path of `name` inside the test's folder.
    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

    static std::string ReadBytes(const std::string& path) { return ReadFileBytes(path); }
    static void WriteBytes(const std::string& path, const std::string& bytes) {
        WriteFileBytes(path, bytes);
    }

    // Names of everything in the test's folder.
    std::set<std::string> FolderContents() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // The platform's text line end in place of every "\n".
    static std::string TextLines(const std::string& text) { return test::TextLines(text); }

private:
    std::filesystem::path folder_;
};

}  // namespace test

#endif
