// explode-preview's outputs on every kind of target the platform seam
// replaces, with the framework's case names: each target either takes the
// output as the seam promises, or the run is refused with the system's
// reason and every file, the other output's included, stays as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/ToolFixture.h"

namespace {

class PreviewTargets : public test::ToolTest {
protected:
    // Chowns to the unprivileged user, when root may and the run drops to it.
    static void GiveAway(const std::string& path) {
        if (geteuid() == 0) {
            EXPECT_EQ(chown(path.c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID), 0) << path;
        }
    }

    static std::string Mode(const std::string& path) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) {
            return "none";
        }
        char text[16];
        snprintf(text, sizeof text, "%s%04o", S_ISFIFO(info.st_mode) ? "fifo " : "",
                 (unsigned)(info.st_mode & 07777));
        return text;
    }

    // Names in one folder, for a case's own.
    static std::set<std::string> Names(const std::string& folder) {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Everything a reader opened without blocking has received.
    static std::string Drain(int reader) {
        std::string got;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(reader, buffer, sizeof buffer)) > 0) {
            got.append(buffer, (size_t)n);
        }
        return got;
    }
};

// A case's own folder, as the tool (in the test's folder) and the test name it.
struct Place {
    std::string name;  // relative to the test's folder
    std::string path;  // absolute
    std::string Arg(const std::string& file) const { return name + "/" + file; }
    std::string Path(const std::string& file) const { return path + "/" + file; }
};

struct Expected {
    std::string sheet;
    std::string gif;
};

struct TargetCase {
    std::string name;
    bool unprivileged;  // run as a user without privileges
    bool rootArranges;  // needs files of another owner
    // Makes the targets in the case's folder; gives the output options.
    std::function<std::string(const Place&)> arrange;
    // Empty: status 0, then `check`; else status 3, "cannot write <folder>/"
    // and this on stderr, and nothing changed.
    std::string refusal;
    std::function<void(const Place&, const Expected&)> check;
};

const std::string RUN = "'" KIV_EXAMPLES_DIR "/fireball.txt' -r 32x32 --cells 4";

// A name of `length` characters; 255 is the most a component may have.
std::string NameOf(size_t length) {
    return std::string(length - 4, 'n') + ".png";
}

TEST_F(PreviewTargets, EachTargetTakesTheOutputOrTheRunChangesNothing) {
    test::ToolRun reference = RunTool(RUN + " -o ref.png --gif ref.gif");
    ASSERT_EQ(reference.status, 0) << reference.err;
    const Expected expected = {ReadBytes(PathOf("ref.png")), ReadBytes(PathOf("ref.gif"))};
    const bool root = geteuid() == 0;
    const bool unprivileged = CanRunUnprivileged();
    int reader = -1;

    const std::vector<TargetCase> cases = {
        {"symlink", false, false,
         [](const Place& at) {
             WriteBytes(at.Path("real.png"), "old");
             std::filesystem::create_symlink("real.png", at.Path("link.png"));
             return "-o " + at.Arg("link.png") + " --gif " + at.Arg("anim.gif");
         },
         "",
         [](const Place& at, const Expected& e) {
             EXPECT_EQ(std::filesystem::read_symlink(at.Path("link.png")), "real.png");
             EXPECT_TRUE(ReadBytes(at.Path("real.png")) == e.sheet);
             EXPECT_EQ(Names(at.path), (std::set<std::string>{"link.png", "real.png", "anim.gif"}));
         }},
        {"dangling symlink", false, false,
         [](const Place& at) {
             std::filesystem::create_symlink("made.png", at.Path("link.png"));
             return "-o " + at.Arg("link.png") + " --gif " + at.Arg("anim.gif");
         },
         "",
         [](const Place& at, const Expected& e) {
             EXPECT_EQ(std::filesystem::read_symlink(at.Path("link.png")), "made.png");
             EXPECT_TRUE(ReadBytes(at.Path("made.png")) == e.sheet);
             EXPECT_EQ(Names(at.path), (std::set<std::string>{"link.png", "made.png", "anim.gif"}));
         }},
        {"fifo with reader", false, false,
         [&reader](const Place& at) {
             EXPECT_EQ(mkfifo(at.Path("pipe.png").c_str(), 0644), 0);
             // Open before the run, so the tool's open finds a reader and
             // never waits; a larger buffer, so its writing never waits either.
             reader = open(at.Path("pipe.png").c_str(), O_RDONLY | O_NONBLOCK);
             EXPECT_GE(reader, 0);
             fcntl(reader, F_SETPIPE_SZ, 1 << 20);
             return "-o " + at.Arg("pipe.png") + " --gif " + at.Arg("anim.gif");
         },
         "",
         [&reader](const Place& at, const Expected& e) {
             EXPECT_TRUE(Drain(reader) == e.sheet);
             close(reader);
             EXPECT_EQ(Mode(at.Path("pipe.png")), "fifo 0644");
             EXPECT_EQ(Names(at.path), (std::set<std::string>{"pipe.png", "anim.gif"}));
         }},
        {"read-only file", true, false,
         [](const Place& at) {
             WriteBytes(at.Path("sheet.png"), "old");
             chmod(at.Path("sheet.png").c_str(), 0444);
             GiveAway(at.Path("sheet.png"));
             return "-o " + at.Arg("sheet.png") + " --gif " + at.Arg("anim.gif");
         },
         "sheet.png: Permission denied", nullptr},
        {"write-only file", true, false,
         [](const Place& at) {
             WriteBytes(at.Path("sheet.png"), "old");
             chmod(at.Path("sheet.png").c_str(), 0200);
             GiveAway(at.Path("sheet.png"));
             return "-o " + at.Arg("sheet.png") + " --gif " + at.Arg("anim.gif");
         },
         "sheet.png: cannot read what it holds: Permission denied", nullptr},
        {"0600 file", false, false,
         [](const Place& at) {
             WriteBytes(at.Path("sheet.png"), "old");
             chmod(at.Path("sheet.png").c_str(), 0600);
             return "-o " + at.Arg("sheet.png") + " --gif " + at.Arg("anim.gif");
         },
         "",
         [](const Place& at, const Expected& e) {
             EXPECT_TRUE(ReadBytes(at.Path("sheet.png")) == e.sheet);
             EXPECT_EQ(Mode(at.Path("sheet.png")), "0600");
         }},
        {"bystander temporaries", false, false,
         [](const Place& at) {
             WriteBytes(at.Path("sheet.png"), "old");
             WriteBytes(at.Path("sheet.png.part~"), "bystander");
             WriteBytes(at.Path("anim.gif.part~"), "bystander");
             return "-o " + at.Arg("sheet.png") + " --gif " + at.Arg("anim.gif");
         },
         "",
         [](const Place& at, const Expected& e) {
             EXPECT_TRUE(ReadBytes(at.Path("sheet.png")) == e.sheet);
             EXPECT_EQ(ReadBytes(at.Path("sheet.png.part~")), "bystander");
             EXPECT_EQ(ReadBytes(at.Path("anim.gif.part~")), "bystander");
             EXPECT_EQ(Names(at.path), (std::set<std::string>{"sheet.png", "sheet.png.part~",
                                                              "anim.gif", "anim.gif.part~"}));
         }},
        {"longest name", false, false,
         [](const Place& at) {
             WriteBytes(at.Path(NameOf(255)), "old");
             return "-o " + at.Arg(NameOf(255)) + " --gif " + at.Arg("anim.gif");
         },
         "",
         [](const Place& at, const Expected& e) {
             EXPECT_TRUE(ReadBytes(at.Path(NameOf(255))) == e.sheet);
             EXPECT_EQ(Names(at.path), (std::set<std::string>{NameOf(255), "anim.gif"}));
         }},
        {"one too long", false, false,
         [](const Place& at) {
             return "-o " + at.Arg(NameOf(256)) + " --gif " + at.Arg("anim.gif");
         },
         NameOf(256) + ": File name too long", nullptr},
        {"folder", false, false,
         [](const Place& at) {
             WriteBytes(at.Path("sheet.png"), "old");
             std::filesystem::create_directory(at.Path("anim.gif"));
             WriteBytes(at.Path("anim.gif/inside"), "kept");
             return "-o " + at.Arg("sheet.png") + " --gif " + at.Arg("anim.gif");
         },
         "anim.gif: Is a directory", nullptr},
        // The sheet is in place when the GIF's rename is refused: a sticky
        // folder keeps another owner's file from being replaced, though the
        // file may be written and the folder takes new files.
        {"late commit failure", true, true,
         [](const Place& at) {
             WriteBytes(at.Path("sheet.png"), "old sheet");
             GiveAway(at.Path("sheet.png"));
             std::filesystem::create_directory(at.Path("sticky"));
             chmod(at.Path("sticky").c_str(), 01777);
             WriteBytes(at.Path("sticky/anim.gif"), "old gif");
             chmod(at.Path("sticky/anim.gif").c_str(), 0666);
             return "-o " + at.Arg("sheet.png") + " --gif " + at.Arg("sticky/anim.gif");
         },
         "sticky/anim.gif: Operation not permitted", nullptr},
    };

    std::vector<std::string> skipped;
    for (size_t i = 0; i < cases.size(); ++i) {
        const TargetCase& c = cases[i];
        SCOPED_TRACE(c.name);
        if ((c.unprivileged && !unprivileged) || (c.rootArranges && !root)) {
            skipped.push_back(c.name);
            continue;
        }
        const Place at = {"c" + std::to_string(i), PathOf("c" + std::to_string(i))};
        std::filesystem::create_directory(at.path);
        if (c.unprivileged) {
            GiveAway(at.path);
        }
        const std::string outputs = c.arrange(at);
        const std::map<std::string, std::string> before = FolderState();
        const std::string arguments = RUN + " " + outputs;
        test::ToolRun run = c.unprivileged ? RunToolUnprivileged(arguments) : RunTool(arguments);
        if (c.refusal.empty()) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            EXPECT_TRUE(ReadBytes(at.Path("anim.gif")) == expected.gif);
            c.check(at, expected);
        } else {
            test::ExpectRefused(run, 3, "cannot write " + at.Arg(c.refusal));
            EXPECT_EQ(FolderState(), before);
        }
    }
    if (!skipped.empty()) {
        std::string names;
        for (const std::string& name : skipped) {
            names += (names.empty() ? "" : ", ") + name;
        }
        GTEST_SKIP() << "needs an unprivileged user and root to arrange it: " << names;
    }
}

}  // namespace
