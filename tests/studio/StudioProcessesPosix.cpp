/*
 * Runs a program with fork and execv, finds its children through Linux's /proc, and ends it with
 * SIGKILL and waitpid. The process id ties the methods together: the constructor stores it,
 * Children and Kill use it, and Kill sets it back to -1, so that the destructor's Kill does
 * nothing after an earlier one. Children therefore has to be called before Kill; the ids it gave
 * can go to EndsWithin afterwards.
 */
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/studio/StudioProcesses.h"
#include "tools/explode-studio/SocketCalls.h"

namespace test {

socket_t ConnectLoopback(int port) {
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed socket() gives -1, which connect refuses as well, so one check covers both.
    if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(sock);
        return INVALID_SOCKET;
    }
    // Only after connect: on a socket that does not block, connect could report "in progress",
    // which would count as refused.
    studio::PrepareConnection(sock);
    return sock;
}

size_t ResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0) {
            // The line gives kibibytes: "VmRSS: 5120 kB" becomes 5120 * 1024 = 5242880. stoull
            // skips the blanks and stops at the unit.
            return std::stoull(line.substr(6)) * 1024;
        }
    }
    return 0;
}

ProgramRun::ProgramRun(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> words = arguments;
    words.insert(words.begin(), program);
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(&word[0]);
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(0);
        close(1);
        close(2);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; _exit keeps the child from running the test program's
        // exit handlers and flushing its buffers.
        _exit(127);
    }
    id_ = pid;
}

ProgramRun::~ProgramRun() {
    Kill();
}

std::vector<long> ProgramRun::Children() const {
    // A worker is the child of whichever thread started it.
    std::vector<long> children;
    std::error_code code;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(id_) + "/task", code)) {
        std::ifstream listed(task.path() / "children");
        for (long child; listed >> child;) {
            children.push_back(child);
        }
    }
    return children;
}

void ProgramRun::Kill() {
    // The check matters: kill with an id of -1 would signal every process this user may signal.
    if (id_ > 0) {
        kill((pid_t)id_, SIGKILL);
        int status = 0;
        waitpid((pid_t)id_, &status, 0);
        id_ = -1;
    }
}

bool EndsWithin(long id, int ms) {
    // Not a child of this process: gone once no signal can reach it, or a
    // zombie its new parent has yet to reap.
    for (int waited = 0; waited <= ms; waited += 10) {
        std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
        std::string pid, name, state;
        if (kill((pid_t)id, 0) != 0 || !(stat >> pid >> name >> state) || state == "Z") {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace test
