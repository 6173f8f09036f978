/*
 * Makes pipes and moves bytes through them on POSIX descriptors: a read polls first so that its
 * wait can end early, while a write loops until the last byte is gone.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include "tools/explode-studio/Pipes.h"
#include "tools/explode-studio/WorkerProcess.h"

namespace studio {

bool MakePipe(int ends[2]) {
    // Both ends close on exec, or a child could hold a writing end open and the reader would wait
    // on after the real writer is gone.
    return pipe2(ends, O_CLOEXEC) == 0;
}

void ClosePipe(int fd) {
    close(fd);
}

std::string PipeError() {
    return strerror(errno);
}

long ReadPipe(int fd, char* data, size_t size, int waitMs) {
    pollfd ready = {fd, POLLIN, 0};
    int polled = poll(&ready, 1, waitMs);
    if (polled < 0) {
        return errno == EINTR ? PIPE_NOTHING_YET : -1;
    }
    if (polled == 0) {
        return PIPE_NOTHING_YET;
    }
    // A writer that closed its end also ends the poll; read then gives 0, which is passed on as
    // the end.
    ssize_t got = read(fd, data, size);
    if (got < 0) {
        return errno == EINTR ? PIPE_NOTHING_YET : -1;
    }
    return (long)got;
}

bool WritePipe(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= (size_t)written;
    }
    return true;
}

bool WorkerPipeEnds(const std::string&, int* request, int* reply) {
    *request = WORKER_REQUEST_FD;
    *reply = WORKER_REPLY_FD;
    return true;
}

}  // namespace studio
