// The workspace's file layer on its own, on every system: which names
// reach a file beneath the folder, what a read, a replacement and a
// listing give, and what they refuse and leave as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/studio/StudioFilesFixture.h"
#include "tools/explode-studio/Workspace.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using studio::FileStatus;

// Names every system takes alike, through a read and a look.
TEST_F(StudioFilesTest, NamesReachOnlyFilesBeneathTheFolder) {
    struct Case {
        std::string name;
        FileStatus read;
        FileStatus look;
        const char* bytes;  // what the read gives
    };
    const std::vector<Case> cases = {
        {"plain.txt", FileStatus::OK, FileStatus::OK, "plain\n"},
        {"./plain.txt", FileStatus::OK, FileStatus::OK, "plain\n"},
        {"sub//inner.txt", FileStatus::OK, FileStatus::OK, "inner\n"},
        {"sub/./deeper/deep.txt", FileStatus::OK, FileStatus::OK, "deep\n"},
        {std::string("m\xC3\xA4ppchen/") + NON_ASCII, FileStatus::OK, FileStatus::OK,
         "non-ascii\n"},
        {"full.txt", FileStatus::OK, FileStatus::OK, nullptr},
        {"big.txt", FileStatus::TOO_LARGE, FileStatus::OK, ""},
        {"sub", FileStatus::NOT_REGULAR, FileStatus::OK, ""},
        {"missing.txt", FileStatus::MISSING, FileStatus::MISSING, ""},
        {"no/such.txt", FileStatus::MISSING, FileStatus::MISSING, ""},
        {"../outside/secret.txt", FileStatus::OUTSIDE, FileStatus::OUTSIDE, ""},
        {"sub/../../outside/secret.txt", FileStatus::OUTSIDE, FileStatus::OUTSIDE, ""},
        {"..", FileStatus::OUTSIDE, FileStatus::OUTSIDE, ""},
        {(Outside() / "secret.txt").generic_string(), FileStatus::OUTSIDE, FileStatus::OUTSIDE, ""},
        {"/plain.txt", FileStatus::OUTSIDE, FileStatus::OUTSIDE, ""},
        {"", FileStatus::OUTSIDE, FileStatus::OUTSIDE, ""},
        {".", FileStatus::OUTSIDE, FileStatus::OUTSIDE, ""},
        {std::string("plain.txt\0x", 11), FileStatus::OUTSIDE, FileStatus::OUTSIDE, ""},
    };
    for (const Case& c : cases) {
        std::string bytes = "left over";
        hostkit::FileStatus info;
        EXPECT_EQ(studio::ReadBeneath(Root(), c.name, CAP, &bytes, &info), c.read) << c.name;
        if (c.read == FileStatus::OK) {
            EXPECT_EQ(bytes, c.bytes != nullptr ? c.bytes : std::string(CAP, 'x')) << c.name;
            EXPECT_TRUE(info.exists && info.regular) << c.name;
            EXPECT_EQ(info.size, bytes.size()) << c.name;
        } else {
            EXPECT_EQ(bytes, "") << c.name;
        }
        EXPECT_EQ(studio::StatusBeneath(Root(), c.name), c.look) << c.name;
    }
}

// A read tells one file from another as the change checks need: the same
// identity for the same file, another for its replacement.
TEST_F(StudioFilesTest, ReadsGiveTheFilesIdentity) {
    std::string bytes;
    hostkit::FileStatus first, again, replaced;
    ASSERT_EQ(studio::ReadBeneath(Root(), "plain.txt", CAP, &bytes, &first), FileStatus::OK);
    ASSERT_EQ(studio::ReadBeneath(Root(), "plain.txt", CAP, &bytes, &again), FileStatus::OK);
    EXPECT_EQ(first.device, again.device);
    EXPECT_EQ(first.index, again.index);
    ASSERT_EQ(studio::ReplaceBeneath(Root(), "plain.txt", "new\n"), FileStatus::OK);
    ASSERT_EQ(studio::ReadBeneath(Root(), "plain.txt", CAP, &bytes, &replaced), FileStatus::OK);
    EXPECT_NE(first.index, replaced.index);
    EXPECT_EQ(bytes, "new\n");
}

// Replacements: new files, old ones, every folder depth; refusals leave
// the target and the folder as they were, and no file of the replacement
// is left beside it.
TEST_F(StudioFilesTest, ReplacementsPutTheBytesInPlaceOrChangeNothing) {
    fs::create_hard_link(Outside() / "secret.txt", Workspace() / "linked.txt");
    struct Case {
        std::string name;
        FileStatus status;
    };
    const std::vector<Case> cases = {
        {"plain.txt", FileStatus::OK},
        {"new.txt", FileStatus::OK},
        {"sub/deeper/deep.txt", FileStatus::OK},
        {std::string("m\xC3\xA4ppchen/") + NON_ASCII, FileStatus::OK},
        {std::string("m\xC3\xA4ppchen/new-") + NON_ASCII, FileStatus::OK},
        {"sub", FileStatus::NOT_REGULAR},
        {"linked.txt", FileStatus::LINKED},
        {"no/such.txt", FileStatus::MISSING},
        {"../outside/secret.txt", FileStatus::OUTSIDE},
        {"../outside/new.txt", FileStatus::OUTSIDE},
        {"/new.txt", FileStatus::OUTSIDE},
        {"plain.txt/new.txt", FileStatus::OUTSIDE},
    };
    for (const Case& c : cases) {
        const std::string bytes = "replaced " + c.name + "\n";
        EXPECT_EQ(studio::ReplaceBeneath(Root(), c.name, bytes), c.status) << c.name;
        std::string now;
        const FileStatus read = studio::ReadBeneath(Root(), c.name, 1 << 20, &now, nullptr);
        if (c.status == FileStatus::OK) {
            EXPECT_EQ(now, bytes) << c.name;
        } else {
            EXPECT_NE(now, bytes) << c.name << ": " << (int)read;
        }
    }
    EXPECT_EQ(Read(Outside() / "secret.txt"), "secret\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(Outside()), fs::directory_iterator()), 1);
    for (const auto& entry : fs::recursive_directory_iterator(Workspace())) {
        EXPECT_EQ(entry.path().extension(), entry.is_directory() ? "" : ".txt")
            << entry.path().string();
    }
}

// A listing gives files and folders by their UTF-8 names, and what the
// workspace lists follows it.
TEST_F(StudioFilesTest, ListingsNameFilesAndFolders) {
    std::vector<studio::FolderEntry> entries;
    ASSERT_TRUE(studio::ListBeneath(Root(), "", &entries));
    std::vector<std::string> names;
    for (const studio::FolderEntry& entry : entries) {
        names.push_back(entry.name + (entry.folder ? "/" : entry.regular ? "" : "?"));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"big.txt", "full.txt", "m\xC3\xA4ppchen/",
                                               "plain.txt", "sub/"}));
    entries.clear();
    EXPECT_FALSE(studio::ListBeneath(Root(), "missing", &entries));
    EXPECT_FALSE(studio::ListBeneath(Root(), "..", &entries));
    EXPECT_FALSE(studio::ListBeneath(Root(), "plain.txt", &entries));
    EXPECT_TRUE(entries.empty());
    studio::Workspace workspace(Workspace().string());
    EXPECT_EQ(workspace.List(".txt"),
              (std::vector<std::string>{"big.txt", "full.txt",
                                        std::string("m\xC3\xA4ppchen/") + NON_ASCII, "plain.txt",
                                        "sub/deeper/deep.txt", "sub/inner.txt"}));
}

}  // namespace
}  // namespace test
