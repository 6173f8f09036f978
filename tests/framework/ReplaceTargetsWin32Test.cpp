// What the autosave and the backup copy do on Windows to a read-only file,
// a file with attributes to keep, a device, bystanders named like old
// temporaries and the longest names.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "code/_INCLUDE/kivQModule.h"
#include "tests/framework/FileFixture.h"
#include "tests/support/FixedClock.h"

namespace {

namespace fs = std::filesystem;

using ReplaceTargets = test::FileTest;

// Differs from anything a save writes, so finding it again means the file was kept, and finding
// something else means it was replaced.
const char OLD_BYTES[] = "the previous content, kept\n";

// The record points at this object's own count, so a copy of the module would not get a record for
// its own field.
struct SmallModule : kivModuleClass {
    int32_t count = 3;

    SmallModule() {
        Setup("small", "", "cusExplode", nullptr);
        AddParam(new kivParam("count", &count, -1));
    }
};

// A missing path gives INVALID_FILE_ATTRIBUTES, which has every bit set and so passes a test for
// any single attribute.
DWORD AttributesOf(const std::string& path) {
    return GetFileAttributesA(path.c_str());
}

// A refusal must leave everything as it was: the old bytes, the read-only attribute and a folder
// without a stray temporary.
TEST_F(ReplaceTargets, ReadOnlyFileIsRefusedAndKept) {
    const std::string target = PathOf("settings.txt");
    WriteBytes(target, OLD_BYTES);
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
    SmallModule module;
    EXPECT_EQ(module.Save(target.c_str()), 0);
    EXPECT_EQ(ReadBytes(target), OLD_BYTES);
    EXPECT_NE(AttributesOf(target) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(FolderContents(), (std::set<std::string>{"settings.txt"}));

    // An earlier read-only backup of the same second is not replaced either.
    test::FixedClock clock({2003, 11, 6, 14, 5, 9});
    const std::string source = PathOf("source.txt");
    WriteBytes(source, "new copy");
    // The fixed clock makes the backup's name predictable. Parts below ten are padded to two
    // digits, so day 6, minute 5 and second 9 become 06, 05 and 09.
    const std::string copy = source + ".2003y11m06d_14_05_09";
    WriteBytes(copy, OLD_BYTES);
    SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(module.backup_file(source.c_str()), 0);
    EXPECT_EQ(ReadBytes(copy), OLD_BYTES);
    // Windows does not delete a read-only file, so both are made ordinary again before the test
    // ends.
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(ReplaceTargets, AttributesOfTheOldFileAreKept) {
    const std::string target = PathOf("settings.txt");
    WriteBytes(target, OLD_BYTES);
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    // Checks that the attribute was stored at all; otherwise its absence after the save would be
    // blamed on the save.
    ASSERT_NE(AttributesOf(target) & FILE_ATTRIBUTE_HIDDEN, 0u) << "the system keeps none";
    SmallModule module;
    EXPECT_EQ(module.Save(target.c_str()), 1);
    EXPECT_NE(ReadBytes(target), OLD_BYTES);
    EXPECT_NE(AttributesOf(target) & FILE_ATTRIBUTE_HIDDEN, 0u);
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Where the system makes symbolic links, the file a link leads to is the
// one replaced and the link stays.
TEST_F(ReplaceTargets, SymbolicLinkLeadsToTheFileReplaced) {
    const std::string real = PathOf("real.txt");
    const std::string link = PathOf("link.txt");
    WriteBytes(real, OLD_BYTES);
    // Some systems (wine among them) report a link made and make none.
    if (!CreateSymbolicLinkA(link.c_str(), real.c_str(), 0) ||
        (AttributesOf(link) & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
        AttributesOf(link) == INVALID_FILE_ATTRIBUTES) {
        // Making links needs a privilege on Windows that the account may lack, so this skips
        // instead of failing.
        GTEST_SKIP() << "no symbolic links here";
    }
    SmallModule module;
    EXPECT_EQ(module.Save(link.c_str()), 1);
    EXPECT_NE(AttributesOf(link) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "the link stays";
    EXPECT_NE(ReadBytes(real), OLD_BYTES) << "the file it leads to is replaced";
    EXPECT_EQ(FolderContents(), (std::set<std::string>{"link.txt", "real.txt"}));
}

// NUL accepts and discards what is written, so the save succeeds. The empty folder shows that
// neither a temporary nor an ordinary file was made there.
TEST_F(ReplaceTargets, DeviceIsWrittenInto) {
    SmallModule module;
    EXPECT_EQ(module.Save("NUL"), 1);
    EXPECT_TRUE(FolderContents().empty());
}

TEST_F(ReplaceTargets, BystandersNamedLikeOldTemporariesAreUntouched) {
    const std::string target = PathOf("settings.txt");
    WriteBytes(target, OLD_BYTES);
    for (const char* tail : {".save~", ".copy~", ".part~"}) {
        WriteBytes(target + tail, "someone else's");
    }
    SmallModule module;
    EXPECT_EQ(module.Save(target.c_str()), 1);
    test::FixedClock clock({2003, 11, 6, 14, 5, 9});
    EXPECT_EQ(module.backup_file(target.c_str()), 1);
    for (const char* tail : {".save~", ".copy~", ".part~"}) {
        EXPECT_EQ(ReadBytes(target + tail), "someone else's") << tail;
    }
    // The five are settings.txt, the three bystanders and the backup copy.
    EXPECT_EQ(FolderContents().size(), 5u) << "no temporary left";
}

TEST_F(ReplaceTargets, LongestNamesSaveAndOneMoreIsRefused) {
    SmallModule module;
    const std::string folder = PathOf("");
    // Keeps both subtractions below positive; they are unsigned and would wrap to a huge length
    // for a long folder.
    ASSERT_LT(folder.size(), 200u);
    // Pads the name until the whole path has 255 characters, folder included.
    const std::string longest = folder + std::string(255 - folder.size(), 'n');
    module.Setup("small", longest.c_str(), "m", nullptr);
    EXPECT_EQ(module.Save(nullptr), 1);
    EXPECT_TRUE(fs::exists(longest));
    // At 256 characters the path must be refused, not cut: cut to 255 it would name the file saved
    // just before, and the save would overwrite that one.
    module.Setup("small", (longest + "n").c_str(), "m", nullptr);
    EXPECT_EQ(module.Save(nullptr), 0);

    test::FixedClock clock({2003, 11, 6, 14, 5, 9});
    // The time stamp adds 21 characters, so a source path of 234 gives a copy path of exactly 255.
    // One more makes 256 and is refused below.
    const std::string source = folder + std::string(234 - folder.size(), 's');
    WriteBytes(source, "copied");
    EXPECT_EQ(module.backup_file(source.c_str()), 1);
    EXPECT_EQ(ReadBytes(source + ".2003y11m06d_14_05_09"), "copied");
    const std::string tooLong = source + "s";
    WriteBytes(tooLong, "copied");
    EXPECT_EQ(module.backup_file(tooLong.c_str()), 0);
}

}  // namespace
