// A worker started with CreateProcessW, inheriting its two pipe ends and
// no other handle, in a job object of its own: the job kills it when the
// server's handle to the job closes, however the server ends, and holds
// it to its memory limit.
#include <windows.h>

#include <io.h>
#include <stdio.h>

#include "tools/explode-studio/Pipes.h"
#include "tools/explode-studio/WorkerProcess.h"
#include "tools/hostkit/WideText.h"

namespace studio {

struct WorkerProcess::Child {
    HANDLE process;
    HANDLE job;
};

namespace {

void CloseFd(int* fd) {
    if (*fd >= 0) {
        ClosePipe(*fd);
        *fd = -1;
    }
}

// The path of the folder `folder` is now, in the form a current folder
// takes: the folder opened, wherever it was moved since.
std::wstring FolderPath(HANDLE folder) {
    wchar_t path[32768];
    const DWORD length = GetFinalPathNameByHandleW(folder, path, sizeof path / sizeof path[0],
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= sizeof path / sizeof path[0]) {
        return L"";
    }
    std::wstring text(path, length);
    if (text.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
        return L"\\\\" + text.substr(8);
    }
    if (text.compare(0, 4, L"\\\\?\\") == 0) {
        return text.substr(4);
    }
    return text;
}

// An exception that ended the process, as its exit code gives it.
const char* ExceptionName(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
            return "access violation";
        case EXCEPTION_STACK_OVERFLOW:
            return "stack overflow";
        case EXCEPTION_ILLEGAL_INSTRUCTION:
            return "illegal instruction";
        case EXCEPTION_PRIV_INSTRUCTION:
            return "privileged instruction";
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
            return "integer division by zero";
        case EXCEPTION_IN_PAGE_ERROR:
            return "in-page error";
        case EXCEPTION_BREAKPOINT:
            return "breakpoint";
        case 0xC0000374:
            return "heap corruption";
        case 0xC0000409:
            return "stack buffer overrun";
        default:
            return nullptr;
    }
}

std::string Status(DWORD code) {
    if (const char* name = ExceptionName(code)) {
        return std::string("the plug-in crashed (") + name + ")";
    }
    // NTSTATUS values of the error kind: an exception no handler took.
    if ((code & 0xC0000000u) == 0xC0000000u) {
        char text[64];
        snprintf(text, sizeof text, "the plug-in crashed (exception 0x%08lX)", (unsigned long)code);
        return text;
    }
    return "the worker ended with status " + std::to_string(code);
}

std::string SystemError(const char* doing) {
    return std::string(doing) + ": " + PipeError();
}

// The job a worker runs in: ended, and everything in it killed, when its
// last handle closes; each process in it held to `memoryBytes` (0: no limit).
HANDLE NewJob(size_t memoryBytes) {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) {
        return nullptr;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    // A crash ends the process at once rather than waiting on an error
    // report.
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (memoryBytes > 0) {
        limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        limits.ProcessMemoryLimit = memoryBytes;
    }
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// A copy of the server's standard error the worker may inherit, for what
// it writes to its standard output and error; null when there is none.
HANDLE InheritableErrorOutput() {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    HANDLE copy = nullptr;
    if (error == nullptr || error == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), error, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
        return nullptr;
    }
    return copy;
}

}  // namespace

uint64_t MachineMemoryBytes() {
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

bool WorkerProcess::Launch(int request[2], int reply[2], std::string* error) {
    HANDLE childRequest = (HANDLE)_get_osfhandle(request[0]);
    HANDLE childReply = (HANDLE)_get_osfhandle(reply[1]);
    std::wstring commandLine = hostkit::QuotedArgument(hostkit::Widen(program_));
    for (const std::string& argument : arguments_) {
        commandLine += L" " + hostkit::QuotedArgument(hostkit::Widen(argument));
    }
    commandLine += L" " + hostkit::Widen(WORKER_PIPES_OPTION) + L" " +
                   std::to_wstring((uintptr_t)childRequest) + L"," +
                   std::to_wstring((uintptr_t)childReply);
    const std::wstring folder = folder_ != -1 ? FolderPath((HANDLE)folder_) : L"";

    // Inheritable, but inherited only by this child: the attribute list
    // names the handles it gets, so a worker another thread starts at the
    // same moment takes none of these.
    HANDLE errorOutput = InheritableErrorOutput();
    HANDLE inherited[3] = {childRequest, childReply, errorOutput};
    const DWORD inheritedCount = errorOutput != nullptr ? 3 : 2;
    SetHandleInformation(childRequest, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(childReply, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SIZE_T listBytes = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listBytes);
    std::vector<char> listMemory(listBytes);
    auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nullptr;
    startup.StartupInfo.hStdOutput = errorOutput;
    startup.StartupInfo.hStdError = errorOutput;
    PROCESS_INFORMATION process = {};
    HANDLE job = NewJob(memoryBytes_);
    bool started = false;
    if (job == nullptr) {
        *error = SystemError("cannot make a job object for a worker");
    } else if (!InitializeProcThreadAttributeList(list, 1, 0, &listBytes)) {
        *error = SystemError("cannot start a worker");
    } else {
        startup.lpAttributeList = list;
        // Started suspended, so that it runs nothing before it is in its job;
        // with no console window of its own, whether the server has a
        // console or none.
        started = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                            inheritedCount * sizeof(HANDLE), nullptr, nullptr) &&
                  CreateProcessW(
                      hostkit::Widen(program_).c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                      CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &process);
        if (!started) {
            *error = SystemError("cannot start a worker");
        } else if (!AssignProcessToJobObject(job, process.hProcess)) {
            *error = SystemError("cannot put a worker in its job object");
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
            CloseHandle(process.hProcess);
            started = false;
        }
        if (started) {
            ResumeThread(process.hThread);
        }
        if (process.hThread != nullptr) {
            CloseHandle(process.hThread);
        }
        DeleteProcThreadAttributeList(list);
    }
    if (errorOutput != nullptr) {
        CloseHandle(errorOutput);
    }
    ClosePipe(request[0]);
    ClosePipe(reply[1]);
    if (!started) {
        if (job != nullptr) {
            CloseHandle(job);
        }
        ClosePipe(request[1]);
        ClosePipe(reply[0]);
        return false;
    }
    child_ = new Child{process.hProcess, job};
    return true;
}

// Closing its request pipe ends a worker that waits for one; one that
// has not ended within `graceMs` (busy, or hung) is killed.
std::string WorkerProcess::End(int graceMs) {
    CloseFd(&toWorker_);
    std::string how = "the worker is not running";
    if (child_ != nullptr) {
        const bool done = WaitForSingleObject(child_->process, (DWORD)graceMs) == WAIT_OBJECT_0;
        DWORD code = 0;
        how = done && GetExitCodeProcess(child_->process, &code) ? Status(code)
                                                                 : "the worker stopped answering";
        if (!done) {
            TerminateProcess(child_->process, 1);
            WaitForSingleObject(child_->process, INFINITE);
        }
        CloseHandle(child_->process);
        CloseHandle(child_->job);
        delete child_;
        child_ = nullptr;
    }
    CloseFd(&fromWorker_);
    return how;
}

}  // namespace studio
