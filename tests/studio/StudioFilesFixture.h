// Fixture for the tests of the workspace's file layer on its own: a
// workspace folder opened as the studio opens it, with a few files in
// folders, one with a name of three scripts, and a folder beside it that
// nothing may reach.
#ifndef TEST_STUDIO_FILES_FIXTURE_H
#define TEST_STUDIO_FILES_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/TestFolder.h"
#include "tools/explode-studio/WorkspaceFiles.h"

namespace test {

namespace fs = std::filesystem;

// A name in UTF-8 with letters of three scripts.
inline const char* const NON_ASCII =
    "\xC3\xBC"
    "ber-\xCE\xB4\xCE\xAD\xCE\xBB\xCF\x84\xCE\xB1-\xE7\x81\xAB.txt";

// UTF-8 as a path the system's calls take.
inline fs::path PathOf(const std::string& utf8) {
    return fs::u8path(utf8);
}

class StudioFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = TestFolder("kivStudioFiles");
        fs::remove_all(root_);
        fs::create_directories(Workspace() / "sub" / "deeper");
        fs::create_directories(Workspace() / PathOf("m\xC3\xA4ppchen"));
        fs::create_directories(Outside());
        Write(Workspace() / "plain.txt", "plain\n");
        Write(Workspace() / "sub" / "inner.txt", "inner\n");
        Write(Workspace() / "sub" / "deeper" / "deep.txt", "deep\n");
        Write(Workspace() / PathOf(std::string("m\xC3\xA4ppchen/") + NON_ASCII), "non-ascii\n");
        Write(Workspace() / "big.txt", std::string(CAP + 1, 'x'));
        Write(Workspace() / "full.txt", std::string(CAP, 'x'));
        Write(Outside() / "secret.txt", "secret\n");
        folder_ = studio::Folder::Open(Workspace().string());
        ASSERT_TRUE(folder_.IsOpen());
    }
    void TearDown() override {
        folder_ = studio::Folder();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path Workspace() const { return root_ / "workspace"; }
    fs::path Outside() const { return root_ / "outside"; }
    const studio::Folder& Root() const { return folder_; }

    // By the path itself, which on Windows is wide: any name can be made.
    static void Write(const fs::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), (std::streamsize)bytes.size());
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static const size_t CAP = 64;

private:
    fs::path root_;
    studio::Folder folder_;
};

}  // namespace test

#endif
