// A worker started with fork and exec, held to the server by the parent's
// death signal, its memory limited by RLIMIT_DATA.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/explode-studio/Pipes.h"
#include "tools/explode-studio/WorkerProcess.h"

namespace studio {

struct WorkerProcess::Child {
    pid_t pid;
};

namespace {

// A frame of the largest view is 16 MiB; a larger pipe saves system calls.
const int PIPE_BYTES = 1 << 20;

void CloseFd(int* fd) {
    if (*fd >= 0) {
        close(*fd);
        *fd = -1;
    }
}

std::string Status(int status) {
    if (WIFSIGNALED(status)) {
        int signal = WTERMSIG(status);
        return std::string("the plug-in crashed (") + strsignal(signal) + ")";
    }
    if (WIFEXITED(status)) {
        return "the worker ended with status " + std::to_string(WEXITSTATUS(status));
    }
    return "the worker ended";
}

}  // namespace

uint64_t MachineMemoryBytes() {
    return (uint64_t)sysconf(_SC_PHYS_PAGES) * (uint64_t)sysconf(_SC_PAGESIZE);
}

bool WorkerProcess::Launch(int request[2], int reply[2], std::string* error) {
    fcntl(request[1], F_SETPIPE_SZ, PIPE_BYTES);
    fcntl(reply[1], F_SETPIPE_SZ, PIPE_BYTES);
    // Everything the child needs is made before fork: after it, in a
    // threaded server, only async-signal-safe calls are allowed.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program_.c_str()));
    for (std::string& argument : arguments_) {
        argv.push_back(&argument[0]);
    }
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        *error = std::string("cannot start a worker: ") + strerror(errno);
        for (int fd : {request[0], request[1], reply[0], reply[1]}) {
            close(fd);
        }
        return false;
    }
    if (pid == 0) {
        // The worker goes with the server, however the server ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        // Before the pipes take their numbers, which the folder's may be.
        if (folder_ >= 0 && fchdir((int)folder_) != 0) {
            _exit(127);
        }
        // Moved above the numbers they go to first, so that neither
        // lands on the other; dup2 clears close-on-exec on the copies, and
        // nothing else is inherited.
        const int requestFd = fcntl(request[0], F_DUPFD_CLOEXEC, WORKER_REPLY_FD + 1);
        const int replyFd = fcntl(reply[1], F_DUPFD_CLOEXEC, WORKER_REPLY_FD + 1);
        if (requestFd < 0 || replyFd < 0 || dup2(requestFd, WORKER_REQUEST_FD) < 0 ||
            dup2(replyFd, WORKER_REPLY_FD) < 0) {
            _exit(127);
        }
        syscall(SYS_close_range, WORKER_REPLY_FD + 1, ~0u, 0);
        // The heap and every private mapping count; the sanitizers' shadow
        // memory would too, so their builds go without.
#if !defined(__SANITIZE_ADDRESS__)
        const rlimit memory = {(rlim_t)memoryBytes_, (rlim_t)memoryBytes_};
        if (memoryBytes_ > 0 && setrlimit(RLIMIT_DATA, &memory) != 0) {
            _exit(127);
        }
#endif
        execv(program_.c_str(), argv.data());
        _exit(127);
    }
    close(request[0]);
    close(reply[1]);
    child_ = new Child{pid};
    return true;
}

// Closing its request pipe ends a worker that waits for one; one that
// has not ended within `graceMs` (busy, or hung) is killed.
std::string WorkerProcess::End(int graceMs) {
    CloseFd(&toWorker_);
    std::string how = "the worker is not running";
    if (child_ != nullptr) {
        const pid_t pid = child_->pid;
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        for (int waited = 0; done == 0 && waited < graceMs; waited += 2) {
            usleep(2000);
            done = waitpid(pid, &status, WNOHANG);
        }
        how = done > 0 ? Status(status) : "the worker stopped answering";
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        delete child_;
        child_ = nullptr;
    }
    CloseFd(&fromWorker_);
    return how;
}

}  // namespace studio
