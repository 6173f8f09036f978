#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <utility>

#include "tools/explode-studio/StudioSystem.h"
#include "tools/hostkit/StopRequest.h"
#include "tools/hostkit/WideText.h"

namespace studio {

namespace {

// How often the stop watcher looks whether it is still wanted.
const int WATCH_MS = 200;

// An exception nothing handled ends the process with its code, before the
// system would start a debugger or an error report for it.
LONG WINAPI EndWithException(EXCEPTION_POINTERS* exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void HoldStandardStreams() {
    // A program started without a console or standard handles has C
    // runtime descriptors 0 to 2 free, which the first file opened would take.
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) == -1) {
            const int opened = _open("NUL", _O_RDWR | _O_BINARY | _O_NOINHERIT);
            if (opened >= 0 && opened != fd) {
                _dup2(opened, fd);
                _close(opened);
            }
        }
    }
}

// Windows has no SIGPIPE: a write to a pipe or socket whose reader is gone
// fails with an error. Its heap gives large blocks back to the system itself.
void SetUpServerProcess() {}

void SetUpWorkerProcess() {
    // No error box or debugger for a crash: the process ends with the
    // exception's code, which the server reports.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndWithException);
}

// The worker's limit is its job's, which the system enforces.
uint64_t OwnMemoryLimit() {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits, nullptr) ||
        (limits.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) == 0) {
        return 0;
    }
    return limits.ProcessMemoryLimit;
}

int OpenPageFile(const std::string& path) {
    HANDLE file = CreateFileW(hostkit::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const int fd = GetFileInformationByHandle(file, &info) &&
                           (info.dwFileAttributes &
                            (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0
                       ? _open_osfhandle((intptr_t)file, _O_RDONLY | _O_BINARY)
                       : -1;
    if (fd < 0) {
        CloseHandle(file);
    }
    return fd;
}

UserStop::UserStop(std::function<void()> stop) {
    hostkit::CatchStopRequests();
    watcher_ = std::thread([this, stop = std::move(stop)] {
        while (!done_ && !hostkit::StopRequested()) {
            hostkit::PauseFor(WATCH_MS);
        }
        if (!done_) {
            stop();
        }
    });
}

UserStop::~UserStop() {
    done_ = true;
    watcher_.join();
}

}  // namespace studio
