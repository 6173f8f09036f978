// A server started with its standard descriptors closed, as POSIX systems
// can start a program: sessions work, and each worker holds the null
// device and its two pipes alone, read from /proc.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>

#include "tests/studio/StudioFixture.h"
#include "tests/studio/StudioProcesses.h"

namespace test {
namespace {

namespace fs = std::filesystem;

// What each descriptor of `pid` is open on, by number.
std::map<int, std::string> OpenDescriptors(pid_t pid) {
    std::map<int, std::string> open;
    std::error_code code;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", code)) {
        open[std::stoi(entry.path().filename().string())] = fs::read_symlink(entry.path(), code);
    }
    return open;
}

// The program itself, started with 0, 1 and 2 closed: sessions work, and
// each worker holds its standard descriptors and its two pipes alone.
TEST_F(StudioTest, StartedWithItsStandardDescriptorsClosedItWorks) {
    const int port = FreePort();
    const std::string portText = std::to_string(port);
    const std::string workspace = Workspace().string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(0);
        close(1);
        close(2);
        execl(KIV_STUDIO_PROGRAM, KIV_STUDIO_PROGRAM, "--workspace", workspace.c_str(), "--port",
              portText.c_str(), "--module", KIV_PLUGIN_PATH, (char*)nullptr);
        _exit(127);
    }
    std::string body;
    const int status = PostSessionWhenUp(port, "smoke.txt", &body);
    EXPECT_EQ(status, 201) << body;
    // The worker is the child of whichever thread served the request.
    pid_t worker = 0;
    std::error_code code;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", code)) {
        std::ifstream children(task.path() / "children");
        children >> worker;
        if (worker > 0) {
            break;
        }
        worker = 0;
    }
    ASSERT_GT(worker, 0);
    // The null device, its two pipes, and what it opened itself (never a socket).
    std::map<int, std::string> open = OpenDescriptors(worker);
    for (int fd : {0, 1, 2}) {
        EXPECT_EQ(open[fd], "/dev/null") << fd;
    }
    for (int fd : {3, 4}) {
        EXPECT_EQ(open[fd].compare(0, 5, "pipe:"), 0) << fd << ": " << open[fd];
    }
    for (const auto& item : open) {
        EXPECT_EQ(item.second.find("socket:"), std::string::npos) << item.first;
    }
    kill(pid, SIGTERM);
    int ended = 0;
    waitpid(pid, &ended, 0);
}

}  // namespace
}  // namespace test
