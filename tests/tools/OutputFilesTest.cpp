// The preview's outputs written all together or not at all: whichever step
// of the platform seam fails, every file holds what it held, new files and
// the folders made for them are gone, and a FIFO, written only after every
// staged file is in place, has received nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/FaultPlatform.h"
#include "tests/support/FileTargets.h"
#include "tests/tools/ToolFixture.h"
#include "tools/preview/outputs/OutputFiles.h"

namespace {

class OutputFiles : public test::ToolTest {
protected:
    // Two old files, a new one two new folders down, and a FIFO, with a
    // reader on the FIFO that never blocks.
    void Arrange() {
        std::filesystem::remove_all(PathOf("new"));
        WriteBytes(PathOf("old.bin"), "old bytes");
        WriteBytes(PathOf("kept.bin"), "kept bytes");
        if (!std::filesystem::exists(PathOf("pipe"))) {
            ASSERT_EQ(mkfifo(PathOf("pipe").c_str(), 0644), 0);
        }
        reader_ = open(PathOf("pipe").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader_, 0);
    }

    // What reached the FIFO's reader, which is then closed.
    std::string Received() {
        std::string got;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(reader_, buffer, sizeof buffer)) > 0) {
            got.append(buffer, (size_t)n);
        }
        close(reader_);
        reader_ = -1;
        return got;
    }

    std::vector<std::string> Targets() const {
        return {PathOf("old.bin"), PathOf("new/deeper/fresh.bin"), PathOf("kept.bin"),
                PathOf("pipe")};
    }

    preview::OutputFiles Files() const {
        preview::OutputFiles files;
        for (const std::string& path : Targets()) {
            files.Add(path, "new content of " + path);
        }
        return files;
    }

    void TearDown() override {
        if (reader_ >= 0) {
            close(reader_);
        }
        test::ToolTest::TearDown();
    }

private:
    int reader_ = -1;
};

struct FaultCase {
    const char* name;
    test::PlatformOperation operation;
    uint64_t call;   // the failing call, from 1
    size_t failing;  // index of the target the error names
};

TEST_F(OutputFiles, AnyFailingStepLeavesEveryFileAsItWas) {
    using Op = test::PlatformOperation;
    const std::vector<FaultCase> cases = {
        {"first begin", Op::BeginReplace, 1, 0},
        {"third begin", Op::BeginReplace, 3, 2},
        {"second seal", Op::SealReplace, 2, 1},
        {"first commit", Op::CommitReplace, 1, 0},
        {"second commit, the first file in place", Op::CommitReplace, 2, 1},
        {"third commit, an old and a new file in place", Op::CommitReplace, 3, 2},
        {"the fifo, every staged file in place", Op::BeginReplace, 4, 3},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        Arrange();
        const std::map<std::string, std::string> before = FolderState();
        std::string error;
        {
            test::FaultPlatform fault;
            fault.FailAt(c.operation, c.call);
            preview::OutputFiles files = Files();
            EXPECT_FALSE(files.Commit(&error));
        }
        EXPECT_EQ(error.find("cannot write " + Targets()[c.failing] + ": "), 0u) << error;
        EXPECT_EQ(error.find(';'), std::string::npos) << "all put back: " << error;
        EXPECT_EQ(FolderState(), before);
        EXPECT_EQ(Received(), "");
    }
}

TEST_F(OutputFiles, EveryFileIsInPlaceWhenNothingFails) {
    Arrange();
    std::string error;
    preview::OutputFiles files = Files();
    ASSERT_TRUE(files.Commit(&error)) << error;
    for (const std::string& path : {Targets()[0], Targets()[1], Targets()[2]}) {
        EXPECT_EQ(ReadBytes(path), "new content of " + path);
    }
    EXPECT_EQ(Received(), "new content of " + Targets()[3]);
    EXPECT_EQ(FolderContents(),
              (std::set<std::string>{"old.bin", "new/deeper/fresh.bin", "kept.bin", "pipe"}));
}

TEST_F(OutputFiles, WhatCannotBePutBackIsReported) {
    Arrange();
    std::string error;
    {
        test::FaultPlatform fault;
        // The second commit fails, and so does the one putting the first file back.
        fault.FailAt(test::PlatformOperation::CommitReplace, 2, true);
        preview::OutputFiles files = Files();
        EXPECT_FALSE(files.Commit(&error));
    }
    EXPECT_EQ(error.find("cannot write " + Targets()[1] + ": "), 0u) << error;
    EXPECT_NE(error.find("; cannot put back " + Targets()[0] + ": "), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(PathOf("new")));
}

// The table every writer of the project meets, for the preview's outputs.
TEST_F(OutputFiles, EveryKindOfTarget) {
    const std::vector<uint8_t> bytes = {'P', 'N', 'G', '\n', 0, 1, 2, 0xFF};
    test::FileWriter writer{"preview outputs",
                            4095,
                            "",
                            [&bytes](const std::string& target, std::string* content) {
                                preview::OutputFiles files;
                                files.Add(target, bytes);
                                std::string error;
                                if (content != nullptr) {
                                    content->assign(bytes.begin(), bytes.end());
                                }
                                return files.Commit(&error);
                            },
                            nullptr,
                            true};
    test::CheckEveryTarget(writer, PathOf("targets"));
}

}  // namespace
