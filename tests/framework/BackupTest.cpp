// Time-stamped backups: the name made from the local time, the copy's bytes,
// Backup going through the virtual table, and the cases that copy nothing
// (no file, a folder, a name too long for its buffer, a failing copy).
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "code/_INCLUDE/kivPlatform.h"
#include "code/_INCLUDE/kivQModule.h"
#include "tests/framework/FileFixture.h"
#include "tests/support/FaultPlatform.h"
#include "tests/support/FixedClock.h"

namespace {

using BackupName = test::FileTest;
using BackupCopy = test::FileTest;
using BackupRefusal = test::FileTest;

// Every byte value that text handling could mangle.
const std::string SOURCE_BYTES = std::string("line one\r\nline two\n\0\x1a\xff end", 26);

using test::FixedClock;

// Whether `text` ends in ".<yyyy>y<mm>m<dd>d_<hh>_<mm>_<ss>", all digits.
bool EndsInTimeStamp(const std::string& text) {
    // Each '#' stands for one digit and every other character for itself, which makes the shape 21
    // characters long. Only the form is checked, not the ranges: a month of 99 would pass.
    const std::string shape = ".####y##m##d_##_##_##";
    // The sizes are unsigned, so without this early return a shorter text would make the
    // subtraction below wrap to a huge position, and substr would throw.
    if (text.size() < shape.size()) {
        return false;
    }
    const std::string tail = text.substr(text.size() - shape.size());
    for (size_t i = 0; i < shape.size(); ++i) {
        bool fits = shape[i] == '#' ? (tail[i] >= '0' && tail[i] <= '9') : tail[i] == shape[i];
        if (!fits) {
            return false;
        }
    }
    return true;
}

TEST_F(BackupName, LocalTimeSuffixAndIdenticalBytes) {
    const std::string source = PathOf("settings.txt");
    WriteBytes(source, SOURCE_BYTES);
    kivModuleClass module;
    // This test runs on the real clock, so it can't know the stamp beforehand. The two readings
    // bracket the call and give the range checked at the end.
    time_t before = time(nullptr);
    EXPECT_EQ(module.backup_file(source.c_str()), 1);
    time_t after = time(nullptr);

    std::set<std::string> names = FolderContents();
    // This has to stop the test on failure: with an empty folder, the dereference of begin() below
    // would be undefined.
    ASSERT_EQ(names.size(), 2u);
    names.erase("settings.txt");
    const std::string copy = *names.begin();
    // The 12 characters of the file name plus the 21 of the stamp make 33.
    EXPECT_EQ(copy.size(), strlen("settings.txt") + 21) << copy;
    // With a start position of 0, rfind can only match at the front, so this is a test for the
    // prefix.
    EXPECT_EQ(copy.rfind("settings.txt", 0), 0u) << copy;
    EXPECT_TRUE(EndsInTimeStamp(copy)) << copy;
    EXPECT_EQ(ReadBytes(PathOf(copy)), SOURCE_BYTES);
    EXPECT_EQ(ReadBytes(source), SOURCE_BYTES);

    // The fields, read back in their order, give the moment of the copy.
    struct tm stamp = {};
    // The widths stop each number at its own field, and %d reads "08" as decimal 8, where %i would
    // take the leading zero for octal. A result of 6 means that no field was lost.
    int matched =
        sscanf(copy.c_str() + strlen("settings.txt"), ".%4dy%2dm%2dd_%2d_%2d_%2d", &stamp.tm_year,
               &stamp.tm_mon, &stamp.tm_mday, &stamp.tm_hour, &stamp.tm_min, &stamp.tm_sec);
    EXPECT_EQ(matched, 6);
    // struct tm counts years from 1900 and months from 0, so a stamp of 2003y11m becomes 103 and
    // 10.
    stamp.tm_year -= 1900;
    stamp.tm_mon -= 1;
    // A negative value makes mktime work out whether daylight saving applies. The zero from the
    // initializer would claim standard time and put summer results an hour off.
    stamp.tm_isdst = -1;
    time_t copied = mktime(&stamp);
    // One second of slack on each side allows for the stamp and time() falling on different sides
    // of a tick.
    EXPECT_GE(copied, before - 1);
    EXPECT_LE(copied, after + 1);
}

TEST_F(BackupName, EveryFieldButTheYearHasTwoDigits) {
    struct Case {
        kivLocalTime time;
        const char* suffix;
    };
    // The rows cover fields that need a leading zero, a midnight where three fields are zero, and
    // the last second of a year. Months count from 1 here, unlike in struct tm: 11 comes out as
    // "11m".
    const Case cases[] = {
        {{2003, 11, 6, 14, 5, 9}, ".2003y11m06d_14_05_09"},
        {{2004, 2, 1, 9, 5, 3}, ".2004y02m01d_09_05_03"},
        {{2000, 1, 1, 0, 0, 0}, ".2000y01m01d_00_00_00"},
        {{1999, 12, 31, 23, 59, 59}, ".1999y12m31d_23_59_59"},
    };
    const std::string source = PathOf("settings.txt");
    WriteBytes(source, SOURCE_BYTES);
    kivModuleClass module;
    for (const Case& c : cases) {
        // Declared inside the loop, so each case has a clock of its own that is gone before the
        // next one is made.
        FixedClock fixedClock(c.time);
        EXPECT_EQ(module.backup_file(source.c_str()), 1) << c.suffix;
        const std::string copy = std::string("settings.txt") + c.suffix;
        EXPECT_EQ(FolderContents(), (std::set<std::string>{"settings.txt", copy}));
        EXPECT_EQ(ReadBytes(PathOf(copy)), SOURCE_BYTES) << c.suffix;
        // The folder is compared as a whole, so a copy left behind would make the next case fail.
        remove(PathOf(copy).c_str());
    }
}

TEST_F(BackupCopy, BackupCopiesTheModuleFile) {
    FixedClock fixedClock({2004, 2, 1, 9, 5, 3});
    const std::string own = PathOf("own.txt");
    WriteBytes(own, SOURCE_BYTES);
    kivModuleClass module;
    module.Setup("n", own.c_str(), "m", nullptr);
    EXPECT_EQ(module.Backup(), 1);
    // The stamp is appended to the full path, so the copy lands in the same folder as its source.
    EXPECT_EQ(ReadBytes(own + ".2004y02m01d_09_05_03"), SOURCE_BYTES);
}

// Records what Backup hands to backup_file.
struct BackupRecordingModule : kivModuleClass {
    std::string path;
    int calls = 0;
    // The other tests here see backup_file return only 0 or 1, so a 7 coming out of Backup can
    // only be this result passed on. Null is replaced because assigning it to a std::string is
    // undefined.
    int backup_file(const char* given) override {
        path = given != nullptr ? given : "(null)";
        ++calls;
        return 7;
    }
};

TEST_F(BackupCopy, BackupGoesThroughTheVirtualTable) {
    BackupRecordingModule module;
    module.Setup("n", "some/where.txt", "m", nullptr);
    // Backup itself is not overridden; what must be dispatched is its inner call to backup_file.
    // The override touches no disk, so the path needs no file behind it.
    kivModuleClass& asModule = module;
    EXPECT_EQ(asModule.Backup(), 7);
    EXPECT_EQ(module.calls, 1);
    EXPECT_EQ(module.path, "some/where.txt");
}

TEST_F(BackupCopy, SameSecondReplacesTheEarlierCopy) {
    FixedClock fixedClock({2003, 11, 6, 14, 5, 9});
    const std::string source = PathOf("settings.txt");
    kivModuleClass module;
    WriteBytes(source, "first");
    EXPECT_EQ(module.backup_file(source.c_str()), 1);
    // The texts differ in content and length, so a copy that was kept, appended to or cut at the
    // old length would show.
    WriteBytes(source, "second, longer");
    EXPECT_EQ(module.backup_file(source.c_str()), 1);
    EXPECT_EQ(FolderContents(),
              (std::set<std::string>{"settings.txt", "settings.txt.2003y11m06d_14_05_09"}));
    EXPECT_EQ(ReadBytes(PathOf("settings.txt.2003y11m06d_14_05_09")), "second, longer");
}

TEST_F(BackupRefusal, NothingAtThePath) {
    // No failure is armed; the platform is here to count. Zero CopyFile calls prove that the
    // refusals come from a check made before copying, not from a copy that failed.
    test::FaultPlatform platform;
    kivModuleClass module;
    EXPECT_EQ(module.backup_file(PathOf("missing.txt").c_str()), 0);
    module.Setup("n", PathOf("missing.txt").c_str(), "m", nullptr);
    EXPECT_EQ(module.Backup(), 0);
    kivModuleClass withoutFile;
    EXPECT_EQ(withoutFile.Backup(), 0);
    EXPECT_EQ(platform.Calls(test::PlatformOperation::CopyFile), 0u) << "no copy attempted";
    EXPECT_TRUE(FolderContents().empty());
}

TEST_F(BackupRefusal, FolderIsNotCopied) {
    const std::string folder = PathOf("sub");
    std::filesystem::create_directory(folder);
    kivModuleClass module;
    EXPECT_EQ(module.backup_file(folder.c_str()), 0);
    EXPECT_EQ(FolderContents(), (std::set<std::string>{"sub"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(BackupRefusal, NameMustFitTwoHundredFiftySixCharacters) {
    // The suffix adds 21 characters, so 234 is the longest path that fits.
    FixedClock fixedClock({2003, 11, 6, 14, 5, 9});
    // The path of an empty name ends in the separator, so this length counts everything that
    // stands before a file name.
    const size_t folderLength = PathOf("").size();
    // The name length below is an unsigned difference, which would wrap if the folder were longer
    // than the path wanted. Under 200, even the shortest case keeps a name of at least 35
    // characters.
    ASSERT_LT(folderLength, 200u) << "temporary folder too deep for this test";
    struct Case {
        size_t pathLength;
        int result;
    };
    // 234 + 21 = 255 characters, which with the terminator fill 256 exactly. 235 gives 256
    // characters and leaves the terminator no place.
    const Case cases[] = {{234, 1}, {235, 0}, {250, 0}};
    kivModuleClass module;
    for (const Case& c : cases) {
        const std::string name(c.pathLength - folderLength, 'f');
        const std::string source = PathOf(name);
        ASSERT_EQ(source.size(), c.pathLength);
        WriteBytes(source, SOURCE_BYTES);
        EXPECT_EQ(module.backup_file(source.c_str()), c.result) << c.pathLength;
        std::set<std::string> expected = {name};
        if (c.result == 1) {
            expected.insert(name + ".2003y11m06d_14_05_09");
        }
        EXPECT_EQ(FolderContents(), expected) << c.pathLength;
        // FolderContents returns a finished set, so deleting files does not disturb the loop.
        for (const std::string& present : FolderContents()) {
            remove(PathOf(present).c_str());
        }
    }
}

TEST_F(BackupRefusal, FailingCopy) {
    const std::string source = PathOf("settings.txt");
    WriteBytes(source, SOURCE_BYTES);
    test::FaultPlatform platform;
    platform.FailAt(test::PlatformOperation::CopyFile, 1);
    kivModuleClass module;
    EXPECT_EQ(module.backup_file(source.c_str()), 0);
    // Exactly one call shows that the copy was attempted, and that it was not tried again after
    // the failure.
    EXPECT_EQ(platform.Calls(test::PlatformOperation::CopyFile), 1u);
    EXPECT_EQ(FolderContents(), (std::set<std::string>{"settings.txt"}));
    EXPECT_EQ(ReadBytes(source), SOURCE_BYTES);
}

}  // namespace
