// Starting, calling and stopping a worker process.
#include "tools/explode-studio/WorkerProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "tools/preview/running/PreviewSettings.h"

namespace studio {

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

size_t WorkerMemoryLimit(int workers) {
    const uint64_t machine = (uint64_t)sysconf(_SC_PHYS_PAGES) * (uint64_t)sysconf(_SC_PAGESIZE);
    const uint64_t share = machine / 4 * 3 / (uint64_t)(workers > 0 ? workers : 1);
    const uint64_t most = preview::DEFAULT_MAX_MEMORY + WORKER_BASE_BYTES;
    return (size_t)std::max<uint64_t>(WORKER_BASE_BYTES, std::min(share, most));
}

WorkerProcess::WorkerProcess(std::string program, std::vector<std::string> arguments, int folder)
    : program_(std::move(program)), arguments_(std::move(arguments)), folder_(folder) {}

WorkerProcess::~WorkerProcess() {
    Stop();
}

bool WorkerProcess::Start(std::string* error) {
    Stop();
    int request[2];
    int reply[2];
    if (pipe2(request, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + strerror(errno);
        return false;
    }
    if (pipe2(reply, O_CLOEXEC) != 0) {
        *error = std::string("cannot make a pipe: ") + strerror(errno);
        close(request[0]);
        close(request[1]);
        return false;
    }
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
        if (folder_ >= 0 && fchdir(folder_) != 0) {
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
    pid_ = pid;
    toWorker_ = request[1];
    fromWorker_ = reply[0];
    return true;
}

bool WorkerProcess::Call(const Message& request, Message* reply, int deadlineMs,
                         WorkerFailure* failure) {
    return Send(request, failure) && Receive(reply, deadlineMs, failure);
}

bool WorkerProcess::Send(const Message& request, WorkerFailure* failure) {
    if (pid_ <= 0) {
        failure->message = "the worker is not running";
        return false;
    }
    if (WriteMessage(toWorker_, request)) {
        return true;
    }
    failure->timedOut = false;
    // A worker whose pipe closed is ending; give it a moment to say how.
    failure->message = End(200);
    return false;
}

bool WorkerProcess::Receive(Message* reply, int deadlineMs, WorkerFailure* failure) {
    if (pid_ <= 0) {
        failure->message = "the worker is not running";
        return false;
    }
    const ReadStatus status = ReadMessage(fromWorker_, reply, deadlineMs);
    if (status == ReadStatus::OK) {
        return true;
    }
    failure->timedOut = status == ReadStatus::TIMEOUT;
    if (failure->timedOut) {
        End(0);  // kills it: it is not waiting for a request
        failure->message = "the plug-in did not answer within " +
                           std::to_string((deadlineMs + 999) / 1000) + " s; its worker was stopped";
    } else {
        // A worker whose pipe closed is ending; give it a moment to say how.
        failure->message = End(200);
    }
    return false;
}

// Closing its request pipe ends a worker that waits for one; one that
// has not ended within `graceMs` (busy, or hung) is killed.
std::string WorkerProcess::End(int graceMs) {
    CloseFd(&toWorker_);
    std::string how = "the worker is not running";
    if (pid_ > 0) {
        int status = 0;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        for (int waited = 0; done == 0 && waited < graceMs; waited += 2) {
            usleep(2000);
            done = waitpid(pid_, &status, WNOHANG);
        }
        how = done > 0 ? Status(status) : "the worker stopped answering";
        if (done == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    CloseFd(&fromWorker_);
    return how;
}

void WorkerProcess::Stop() {
    End(50);
}

}  // namespace studio
