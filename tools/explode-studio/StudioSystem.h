// The studio's calls that differ from system to system besides its pipes,
// sockets and worker processes: what the server and the workers set up
// as they start, and how the page's files are opened. One source file per
// system implements them.
#ifndef STUDIO_STUDIO_SYSTEM_H
#define STUDIO_STUDIO_SYSTEM_H

#include <stdint.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace studio {

// Standard input, output and error held open, on the null device where the
// program was started without them, before anything else is opened.
void HoldStandardStreams();
// The server's process: a write to a worker or a connection gone away
// fails rather than ending it, and large buffers go back to the system.
void SetUpServerProcess();
// A worker's process: a write to a server gone away fails quietly, and a
// crash ends it at once, with its cause as the exit status.
void SetUpWorkerProcess();
// The most memory this process may take, in bytes; 0 when unlimited.
uint64_t OwnMemoryLimit();

// A descriptor to read the page's file `path` through, not inherited and
// not through a link at its end; -1 when it cannot be opened.
int OpenPageFile(const std::string& path);

// While it lives, a user's request to stop (Ctrl-C, or closing the console,
// on Windows) calls `stop` on a thread of its own. On POSIX systems SIGINT
// and SIGTERM keep ending the process, whose workers go with it.
class UserStop {
public:
    explicit UserStop(std::function<void()> stop);
    ~UserStop();
    UserStop(const UserStop&) = delete;
    UserStop& operator=(const UserStop&) = delete;

private:
    std::atomic<bool> done_{false};
    std::thread watcher_;
};

}  // namespace studio

#endif
