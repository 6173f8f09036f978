// A folder of the running test's own below the test temporary folder, named
// after its suite, its name (a parameterised test's '/' made '_') and the
// process, so that tests run side by side never share one. Not created.
#ifndef TEST_TEST_FOLDER_H
#define TEST_TEST_FOLDER_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace test {

inline std::filesystem::path TestFolder(const std::string& prefix) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
        c = (c == '/' ? '_' : c);
    }
    return std::filesystem::path(::testing::TempDir()) /
           (prefix + "_" + name + "_" + std::to_string((long)getpid()));
}

}  // namespace test

#endif
