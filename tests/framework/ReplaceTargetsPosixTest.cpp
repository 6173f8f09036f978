// What the autosave and the backup copy do to every kind of target a POSIX
// system can put in their way, and an autosave killed at any moment: the
// file is always the whole old or the whole new content.
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "code/_INCLUDE/kivQModule.h"
#include "tests/framework/FileFixture.h"
#include "tests/support/FileTargets.h"
#include "tests/support/FixedClock.h"

namespace {

namespace fs = std::filesystem;

using ReplaceTargets = test::FileTest;
using InterruptedSave = test::FileTest;

const char SOURCE_BYTES[] = "source line one\nsource line two\n";

// A module with a few records, so the autosave has some length.
struct SmallModule : kivModuleClass {
    int32_t count = 3;
    float scale = 1.5f;
    char label[256] = "label";

    SmallModule() {
        Setup("small", "", "cusExplode", nullptr);
        AddParam(new kivParam("count", &count, -1));
        AddParam(new kivParam("scale", &scale, -1));
        AddParam(new kivParam("label", label, -1));
    }
};

std::string Folder(const std::string& path) {
    return fs::path(path).parent_path().string();
}

TEST_F(ReplaceTargets, SaveToAPath) {
    SmallModule module;
    test::FileWriter writer{"Save(path)", 4095, "",
                            [&module](const std::string& target, std::string* content) {
                                bool saved = module.Save(target.c_str()) == 1;
                                if (content != nullptr) {
                                    *content = ReadBytes(target);
                                }
                                return saved;
                            },
                            nullptr};
    test::CheckEveryTarget(writer, Folder(PathOf("x")));
}

TEST_F(ReplaceTargets, SaveToTheModulesFile) {
    SmallModule module;
    test::FileWriter writer{"Save(null)", 255, "",
                            [&module](const std::string& target, std::string* content) {
                                module.Setup("small", target.c_str(), "cusExplode", nullptr);
                                bool saved = module.Save(nullptr) == 1;
                                if (content != nullptr) {
                                    *content = ReadBytes(target);
                                }
                                return saved;
                            },
                            nullptr};
    test::CheckEveryTarget(writer, Folder(PathOf("x")));
}

TEST_F(ReplaceTargets, BackupCopy) {
    test::FixedClock clock({2003, 11, 6, 14, 5, 9});
    const std::string suffix = ".2003y11m06d_14_05_09";
    kivModuleClass module;
    // The source is the target less its time stamp; made for the write
    // unless the case put it there already.
    auto sourceOf = [suffix](const std::string& target) {
        return target.substr(0, target.size() - suffix.size());
    };
    test::FileWriter writer{"backup_file", 255, suffix,
                            [&module, sourceOf](const std::string& target, std::string* content) {
                                const std::string source = sourceOf(target);
                                std::error_code code;
                                bool made = !fs::exists(fs::symlink_status(source, code));
                                if (made) {
                                    test::WriteFileBytes(source, SOURCE_BYTES);
                                }
                                bool copied = module.backup_file(source.c_str()) == 1;
                                if (made) {
                                    fs::remove(source, code);
                                }
                                if (content != nullptr) {
                                    *content = SOURCE_BYTES;
                                }
                                return copied;
                            },
                            [sourceOf](const std::string& target) {
                                test::WriteFileBytes(sourceOf(target), SOURCE_BYTES);
                            }};
    test::CheckEveryTarget(writer, Folder(PathOf("x")));
}

// A child saves two alternating contents in a loop and is killed at random
// moments, some of them in the middle of a save (its temporary is left);
// whatever the moment, the autosave is one of the two, whole.
TEST_F(InterruptedSave, KilledAtAnyMomentLeavesTheOldOrTheNewFile) {
    const std::string target = PathOf("settings.txt");
    SmallModule module;
    module.count = 1;
    ASSERT_EQ(module.Save(target.c_str()), 1);
    const std::string first = ReadBytes(target);
    // A much longer second content, so a torn write would show.
    module.count = 2;
    memset(module.label, 'z', 250);
    module.label[250] = '\0';
    ASSERT_EQ(module.Save(target.c_str()), 1);
    const std::string second = ReadBytes(target);
    ASSERT_NE(first, second);

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause(0, 3000);  // microseconds
    const int KILLS = 200;
    int killedWhileSaving = 0;
    for (int kill = 0; kill < KILLS; ++kill) {
        fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) {
                module.count = i % 2 == 0 ? 1 : 2;
                module.label[0] = '\0';
                if (i % 2 != 0) {
                    memset(module.label, 'z', 250);
                    module.label[250] = '\0';
                } else {
                    strcpy(module.label, "label");
                }
                module.Save(target.c_str());
            }
        }
        struct timespec wait = {0, 1000L * pause(random)};
        nanosleep(&wait, nullptr);
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const std::string now = ReadBytes(target);
        EXPECT_TRUE(now == first || now == second)
            << "kill " << kill << " left " << now.size() << " bytes";
        // Temporaries of a killed save stay behind, as after a power loss;
        // they never stand in the target's place.
        for (const auto& entry : fs::directory_iterator(Folder(target))) {
            if (entry.path().filename().string().rfind(".~kiv", 0) == 0) {
                ++killedWhileSaving;
                fs::remove(entry.path());
            }
        }
    }
    RecordProperty("killed while saving", killedWhileSaving);
    // Else every kill fell between two saves, and the test showed nothing.
    EXPECT_GT(killedWhileSaving, 0) << "no kill landed during a save";
}

}  // namespace
