// explode-preview --watch as a user runs it: an edit saved in place or by
// a rename over the file renders again, a bad edit reports its error and
// the watch goes on, compared files and the model files named are watched
// too, and SIGINT or SIGTERM, idle or in the middle of a render, stops with
// status 0 and leaves no temporary behind; a render stopped writes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/ToolFixture.h"
#include "tools/preview/running/FileWatch.h"

namespace {

using WatchTool = test::ToolTest;

const std::string EXAMPLES = KIV_EXAMPLES_DIR;
// Generous: the tests wait for what the tool prints, never for a time.
const auto PATIENCE = std::chrono::seconds(120);

// explode-preview running in the background with its stdout in a file.
class Watcher {
public:
    Watcher(const std::string& folder, const std::string& arguments) : log_(folder + "/watch.log") {
        const std::string command = "exec '" KIV_PREVIEW_TOOL "' " + arguments;
        const std::string errors = folder + "/watch.err";
        // Everything the child needs is made before the fork: the test may
        // have threads, and the child only calls what is safe after one.
        int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_ = fork();
        if (pid_ == 0) {
            if (dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 ||
                chdir(folder.c_str()) != 0) {
                _exit(127);
            }
            execl("/bin/sh", "sh", "-c", command.c_str(), (char*)nullptr);
            _exit(127);
        }
        close(out);
        close(err);
    }

    ~Watcher() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // The lines printed so far once there are `count`, or all of them when
    // the tool ends or runs out of patience first.
    std::vector<std::string> WaitForLines(size_t count) {
        const auto end = std::chrono::steady_clock::now() + PATIENCE;
        for (;;) {
            std::vector<std::string> lines = Lines();
            if (lines.size() >= count || std::chrono::steady_clock::now() > end ||
                waitpid(pid_, &status_, WNOHANG) == pid_) {
                return lines;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // Sends `signal` and waits for the end: the exit status, or 128 and the
    // signal that ended the tool.
    int Stop(int signal) {
        kill(pid_, signal);
        const auto end = std::chrono::steady_clock::now() + PATIENCE;
        while (waitpid(pid_, &status_, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status_, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }

    // Processor time the tool has used so far, user and system, in seconds;
    // a watch that waits for a change uses next to none.
    double CpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The fields after the command's name, which is in parentheses: the
        // state is the first, user time the twelfth, system time the thirteenth.
        std::istringstream fields(stat.substr(stat.rfind(')') + 1));
        std::string field;
        unsigned long long user = 0, system = 0;
        for (int i = 1; i <= 13 && fields >> field; ++i) {
            if (i == 12) {
                user = std::stoull(field);
            } else if (i == 13) {
                system = std::stoull(field);
            }
        }
        return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

    // Waits until the tool has used `seconds` more processor time than
    // `from`; false when it ends or runs out of patience first.
    bool WaitForWork(double from, double seconds) {
        const auto end = std::chrono::steady_clock::now() + PATIENCE;
        while (CpuSeconds() < from + seconds) {
            if (std::chrono::steady_clock::now() > end ||
                waitpid(pid_, &status_, WNOHANG) == pid_) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        const std::string text = test::ReadFileBytes(log_);
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            lines.push_back(text.substr(at, end - at));
        }
        return lines;
    }

private:
    std::string log_;
    pid_t pid_ = -1;
    int status_ = 0;
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A Wavefront cube `half` units from its centre to each face.
std::string Cube(float half) {
    std::string text;
    for (int corner = 0; corner < 8; ++corner) {
        text += "v " + std::to_string(corner & 1 ? half : -half) + " " +
                std::to_string(corner & 2 ? half : -half) + " " +
                std::to_string(corner & 4 ? half : -half) + "\n";
    }
    return text + "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
}

// No temporary of the platform seam's anywhere under the test's folder.
std::vector<std::string> Temporaries(const std::set<std::string>& files) {
    std::vector<std::string> left;
    for (const std::string& file : files) {
        if (Contains(std::filesystem::path(file).filename().string(), ".~kiv")) {
            left.push_back(file);
        }
    }
    return left;
}

// The watch's report goes to the standard output, so no output may.
TEST_F(WatchTool, NoOutputGoesToTheStandardOutput) {
    for (const char* outputs : {"-o - --no-gif", "--no-sheet --gif -", "--trace -"}) {
        test::ToolRun run = RunTool(EXAMPLES + "/flash.txt --watch -r 16x16 " + outputs);
        EXPECT_EQ(run.status, 2) << outputs;
        EXPECT_NE(run.err.find("--watch reports on the standard output"), std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// A change is told once it has settled; a file missing for a moment, as in
// a save that deletes and writes it again, is waited for.
TEST_F(WatchTool, ChangesAreToldOnceSettled) {
    const std::string path = PathOf("e.txt");
    WriteBytes(path, "size = 1\n");
    preview::FileWatch watch;
    watch.SetFiles({path});
    watch.Mark();
    EXPECT_TRUE(watch.Poll().empty());

    WriteBytes(path, "size = 22\n");
    EXPECT_TRUE(watch.Poll().empty()) << "told before a second look";
    EXPECT_EQ(watch.Poll(), std::vector<std::string>{path});
    watch.Mark();
    EXPECT_TRUE(watch.Poll().empty());

    std::filesystem::remove(path);
    for (int poll = 1; poll < preview::FileWatch::MISSING_POLLS; ++poll) {
        EXPECT_TRUE(watch.Poll().empty()) << "missing at poll " << poll;
    }
    WriteBytes(path, "size = 333\n");
    EXPECT_TRUE(watch.Poll().empty());
    EXPECT_EQ(watch.Poll(), std::vector<std::string>{path});

    // Gone for good: told, so the render reports it.
    watch.Mark();
    std::filesystem::remove(path);
    std::vector<std::string> told;
    for (int poll = 0; poll < preview::FileWatch::MISSING_POLLS && told.empty(); ++poll) {
        told = watch.Poll();
    }
    EXPECT_EQ(told, std::vector<std::string>{path});
}

TEST_F(WatchTool, EditsSavedEitherWayRenderAgain) {
    const std::string flash = ReadBytes(EXAMPLES + "/flash.txt");
    const std::string effect = PathOf("e.txt");
    WriteBytes(effect, flash);
    Watcher watcher(PathOf(""), "--watch e.txt -r 24x24 --no-gif -o s.png --trace t.csv");
    std::vector<std::string> lines = watcher.WaitForLines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(Contains(lines[0], " start: wrote s.png t.csv")) << lines[0];
    std::vector<std::string> traces = {ReadBytes(PathOf("t.csv"))};

    struct Edit {
        std::string content;
        bool rename;         // saved as a new file renamed over the old one
        std::string result;  // part of the line it prints
    };
    const std::vector<Edit> edits = {
        {Replaced(flash, "size = 3.20000", "size = 6.40000"), false, "e.txt changed: wrote s.png"},
        {flash + "sise = 2\n", true, "e.txt changed: error: e.txt:19: unknown parameter 'sise'"},
        {Replaced(flash, "size = 3.20000", "size = 9.60000"), true, "e.txt changed: wrote s.png"},
        {"duration = many\n", false, "e.txt changed: error: e.txt:1:"},
        {flash, false, "e.txt changed: wrote s.png"},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.result);
        if (edit.rename) {
            WriteBytes(PathOf("e.txt.new"), edit.content);
            std::filesystem::rename(PathOf("e.txt.new"), effect);
        } else {
            WriteBytes(effect, edit.content);
        }
        const size_t count = lines.size() + 1;
        lines = watcher.WaitForLines(count);
        ASSERT_EQ(lines.size(), count);
        EXPECT_TRUE(Contains(lines.back(), edit.result)) << lines.back();
        const std::string trace = ReadBytes(PathOf("t.csv"));
        if (Contains(edit.result, "error")) {
            EXPECT_TRUE(trace == traces.back()) << "a bad edit changed the outputs";
        } else {
            EXPECT_FALSE(trace == traces.back()) << "the outputs did not follow the edit";
        }
        traces.push_back(trace);
    }
    // Back to the first content: the first outputs again.
    EXPECT_TRUE(traces.back() == traces.front());
    EXPECT_EQ(watcher.Stop(SIGINT), 0);
    EXPECT_EQ(Temporaries(FolderContents()), std::vector<std::string>());
}

// A compared file is watched, and so is the model file it names.
TEST_F(WatchTool, ComparedAndModelFilesAreWatched) {
    WriteBytes(PathOf("part.obj"), Cube(0.3f));
    const std::string debris =
        Replaced(ReadBytes(EXAMPLES + "/debris.txt"), "model = debris", "model = part.obj");
    WriteBytes(PathOf("c.txt"), debris);
    WriteBytes(PathOf("e.txt"), ReadBytes(EXAMPLES + "/flash.txt"));
    Watcher watcher(PathOf(""), "--watch e.txt --compare c.txt -r 32x32 --no-gif -o s.png");
    std::vector<std::string> lines = watcher.WaitForLines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(Contains(lines[0], " start: wrote s.png")) << lines[0];

    struct Edit {
        std::string file;
        std::string content;
    };
    const std::vector<Edit> edits = {
        {"part.obj", Cube(0.5f)},
        {"c.txt", Replaced(debris, "size = 140.00000", "size = 90.00000")},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.file);
        const std::string before = ReadBytes(PathOf("s.png"));
        WriteBytes(PathOf(edit.file), edit.content);
        const size_t count = lines.size() + 1;
        lines = watcher.WaitForLines(count);
        ASSERT_EQ(lines.size(), count);
        EXPECT_TRUE(Contains(lines.back(), edit.file + " changed: wrote s.png")) << lines.back();
        EXPECT_FALSE(ReadBytes(PathOf("s.png")) == before) << "the sheet did not follow the edit";
    }
    EXPECT_EQ(watcher.Stop(SIGTERM), 0);
}

// The outputs below the test's folder (all but the effect and the logs),
// each with its content.
std::map<std::string, std::string> Outputs(const std::map<std::string, std::string>& state) {
    std::map<std::string, std::string> outputs;
    for (const auto& entry : state) {
        if (entry.first != "e.txt" && entry.first.rfind("watch.", 0) != 0) {
            outputs.insert(entry);
        }
    }
    return outputs;
}

TEST_F(WatchTool, AStopInTheMiddleOfARenderWritesNothing) {
    const std::string smoke = ReadBytes(EXAMPLES + "/smoke.txt");
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        WriteBytes(PathOf("e.txt"), Replaced(smoke, "duration = 2600", "duration = 100"));
        Watcher watcher(PathOf(""),
                        "--watch e.txt -r 160x160 -n 40 --layout scatter --length 30000 "
                        "--frames frames -o s.png --gif s.gif");
        ASSERT_EQ(watcher.WaitForLines(1).size(), 1u);
        const std::map<std::string, std::string> first = Outputs(FolderState());
        ASSERT_EQ(first.count("s.png"), 1u);
        // A run of seconds with many outputs, stopped once the tool is
        // busy with it: the run is abandoned and nothing of it is written.
        const double idle = watcher.CpuSeconds();
        WriteBytes(PathOf("e.txt"), Replaced(smoke, "duration = 2600", "duration = 30000"));
        ASSERT_TRUE(watcher.WaitForWork(idle, 0.2));
        EXPECT_EQ(watcher.Stop(signal), 0);
        EXPECT_EQ(watcher.Lines().size(), 1u) << "a second render was told";
        EXPECT_EQ(Temporaries(FolderContents()), std::vector<std::string>());
        EXPECT_TRUE(Outputs(FolderState()) == first) << "the outputs are not the first render's";
    }
}

}  // namespace
