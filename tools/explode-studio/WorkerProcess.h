// The server's side of a worker: a child process (this program with
// --worker) spoken to over two pipes, one request at a time. A worker that
// dies or misses the deadline is reaped and reported; it never takes the
// server with it, and never outlives it. Starting and ending the process
// is the system's part: one source file per system.
#ifndef STUDIO_WORKER_PROCESS_H
#define STUDIO_WORKER_PROCESS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/explode-studio/Protocol.h"
#include "tools/explode-studio/WorkspaceFiles.h"

namespace studio {

struct WorkerFailure {
    bool timedOut = false;  // killed at the deadline (else it died, or the pipe broke)
    std::string message;    // "the plug-in crashed (Segmentation fault)"
};

class WorkerProcess {
public:
    // `program` runs with `arguments` (without argv[0]) in `folder` (one
    // not open: the server's own), the folder opened, not whatever its path
    // names by then.
    WorkerProcess(std::string program, std::vector<std::string> arguments, const Folder& folder);
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    // The most memory the worker may take (0: no limit), from the next Start.
    void SetMemoryLimit(size_t bytes) { memoryBytes_ = bytes; }
    bool Start(std::string* error);
    // Sends `request` and waits up to `deadlineMs` for the answer. False
    // when the worker died, broke the protocol or missed the deadline; it
    // is then stopped and `failure` says how.
    bool Call(const Message& request, Message* reply, int deadlineMs, WorkerFailure* failure);
    // Call in two halves, so that the worker can be at work on a request
    // while the server does something else: every Send is followed by one
    // Receive of its answer before the next Send.
    bool Send(const Message& request, WorkerFailure* failure);
    bool Receive(Message* reply, int deadlineMs, WorkerFailure* failure);
    // Kills the worker, if it runs, and reaps it.
    void Stop();

private:
    // Starts the program with the worker's ends of the pipes, `request[0]`
    // and `reply[1]`, which it closes here in any case, as it does the
    // server's ends when it fails.
    bool Launch(int request[2], int reply[2], std::string* error);
    // Stops the worker and reaps it; how it ended.
    std::string End(int graceMs);

    struct Child;  // the running process, as the system holds it

    std::string program_;
    std::vector<std::string> arguments_;
    intptr_t folder_;  // Folder::Native(): -1 for none
    size_t memoryBytes_ = 0;
    Child* child_ = nullptr;  // owned: made by Launch, deleted by End
    int toWorker_ = -1;
    int fromWorker_ = -1;
};

// A worker's share of the machine when `workers` of them work at once:
// three quarters of the physical memory divided among them, no more than a
// preview run's budget and the worker's own needs, no less than 256 MiB.
size_t WorkerMemoryLimit(int workers);
// The machine's physical memory, in bytes.
uint64_t MachineMemoryBytes();
// Memory a worker holds besides a preview run's own: the module, the
// host, the renderer's threads and the messages.
const size_t WORKER_BASE_BYTES = 256 << 20;

// The descriptors a worker reads requests from and writes answers to, on
// POSIX systems (Pipes.h).
const int WORKER_REQUEST_FD = 3;
const int WORKER_REPLY_FD = 4;

}  // namespace studio

#endif
