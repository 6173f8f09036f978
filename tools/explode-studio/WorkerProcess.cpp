// Calling a worker process; starting and ending it are the system's
// (WorkerProcessPosix.cpp, WorkerProcessWin32.cpp).
#include "tools/explode-studio/WorkerProcess.h"

#include <algorithm>
#include <utility>

#include "tools/explode-studio/Pipes.h"
#include "tools/preview/running/PreviewSettings.h"

namespace studio {

// With 1 GiB and 4 workers, three quarters is 768 MiB and each share 192 MiB, which is raised to
// the 256 MiB floor. With 16 GiB and 4 workers the share is 3 GiB, unless `most` is lower.
size_t WorkerMemoryLimit(int workers) {
    const uint64_t machine = MachineMemoryBytes();
    // Zero or negative `workers` counts as one, which also avoids a division by zero.
    const uint64_t share = machine / 4 * 3 / (uint64_t)(workers > 0 ? workers : 1);
    const uint64_t most = preview::DEFAULT_MAX_MEMORY + WORKER_BASE_BYTES;
    return (size_t)std::max<uint64_t>(WORKER_BASE_BYTES, std::min(share, most));
}

// Holds the folder's native handle, not the Folder itself; the handle must stay usable for as long
// as Start may be called, as each launch uses it again.
WorkerProcess::WorkerProcess(std::string program, std::vector<std::string> arguments,
                             const Folder& folder)
    : program_(std::move(program)), arguments_(std::move(arguments)), folder_(folder.Native()) {}

WorkerProcess::~WorkerProcess() {
    Stop();
}

bool WorkerProcess::Start(std::string* error) {
    // Ends any earlier worker first, so that a restart does not lose its process or its pipe ends.
    Stop();
    int request[2];
    int reply[2];
    if (!MakePipe(request)) {
        *error = "cannot make a pipe: " + PipeError();
        return false;
    }
    if (!MakePipe(reply)) {
        *error = "cannot make a pipe: " + PipeError();
        ClosePipe(request[0]);
        ClosePipe(request[1]);
        return false;
    }
    // No closing here on failure: Launch has by then closed all four descriptors.
    if (!Launch(request, reply, error)) {
        return false;
    }
    toWorker_ = request[1];
    fromWorker_ = reply[0];
    return true;
}

bool WorkerProcess::Call(const Message& request, Message* reply, int deadlineMs,
                         WorkerFailure* failure) {
    // When Send fails, Receive is skipped and `failure` keeps the reason Send gave.
    return Send(request, failure) && Receive(reply, deadlineMs, failure);
}

bool WorkerProcess::Send(const Message& request, WorkerFailure* failure) {
    if (child_ == nullptr) {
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
    if (child_ == nullptr) {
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
        // Rounds up to whole seconds: 1500 ms is reported as 2 s, 2000 ms also as 2 s.
        failure->message = "the plug-in did not answer within " +
                           std::to_string((deadlineMs + 999) / 1000) + " s; its worker was stopped";
    } else {
        // A worker whose pipe closed is ending; give it a moment to say how.
        failure->message = End(200);
    }
    return false;
}

void WorkerProcess::Stop() {
    // An idle worker sees its request pipe close and can leave by itself within 50 ms; after that
    // it is killed. Without a running worker there is no wait.
    End(50);
}

}  // namespace studio
