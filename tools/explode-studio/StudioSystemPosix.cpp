#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "tools/explode-studio/StudioSystem.h"

namespace studio {

void HoldStandardStreams() {
    // Descriptors 0 to 2 closed at the start would be taken by the first
    // files opened (a pipe, the listening socket) and then written to as
    // standard output: they are held on the null device instead.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) < 0) {
            open("/dev/null", O_RDWR);  // the lowest number free: this one
        }
    }
}

void SetUpServerProcess() {
    // A worker that dies makes writes to its pipe fail, not end the server.
    signal(SIGPIPE, SIG_IGN);
    // Frames and exports are buffers of megabytes: taken from the system
    // and given back whole, rather than kept in the heap once freed.
    mallopt(M_MMAP_THRESHOLD, 256 << 10);
}

void SetUpWorkerProcess() {
    // A server that goes away closes the pipe; the write then fails quietly.
    signal(SIGPIPE, SIG_IGN);
}

uint64_t OwnMemoryLimit() {
    rlimit limit;
    if (getrlimit(RLIMIT_DATA, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 0;
    }
    return limit.rlim_cur;
}

int OpenPageFile(const std::string& path) {
    return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

UserStop::UserStop(std::function<void()>) {}

UserStop::~UserStop() = default;

}  // namespace studio
