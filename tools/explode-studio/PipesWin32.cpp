// Each pipe is a named pipe of a name no other has: its reading end is
// opened for overlapped reads, so that a read waits on an event with a
// time limit and is cancelled at it, rather than polling the pipe or
// keeping a thread blocked in it. The writing end is a plain handle.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <random>

#include "tools/explode-studio/Pipes.h"

namespace studio {

namespace {

// A frame of the largest view is 16 MiB; a larger buffer saves calls.
const DWORD PIPE_BYTES = 1 << 20;
// One call reads or writes at most this much: DWORD counts, and room to spare.
const size_t MOST_PER_CALL = 1 << 30;

HANDLE HandleOf(int fd) {
    return (HANDLE)_get_osfhandle(fd);
}

// A name taken by no pipe before: the process, a count, and chance, so
// that another program cannot guess it and make the pipe first.
std::wstring NewPipeName() {
    static std::atomic<unsigned> count{0};
    std::random_device random;
    wchar_t name[96];
    swprintf(name, sizeof name / sizeof name[0], L"\\\\.\\pipe\\explode-studio-%lu-%u-%08x%08x",
             (unsigned long)GetCurrentProcessId(), count.fetch_add(1), (unsigned)random(),
             (unsigned)random());
    return name;
}

// The end of a read or write that `started` (its call's result): done at
// once, or pending and waited for at most `waitMs` (-1: without limit),
// then cancelled. The bytes it moved; false when it failed (the system's
// last error says why) or was cancelled with none moved (`timedOut`).
bool Finish(HANDLE handle, OVERLAPPED* overlapped, BOOL started, int waitMs, DWORD* moved,
            bool* timedOut) {
    *timedOut = false;
    if (!started && GetLastError() != ERROR_IO_PENDING) {
        return false;
    }
    if (!started && WaitForSingleObject(overlapped->hEvent,
                                        waitMs < 0 ? INFINITE : (DWORD)waitMs) == WAIT_TIMEOUT) {
        CancelIoEx(handle, overlapped);
        *timedOut = true;
    }
    // After a cancel the call may still have finished, with bytes moved.
    if (GetOverlappedResult(handle, overlapped, moved, TRUE)) {
        *timedOut = false;
        return true;
    }
    return false;
}

}  // namespace

bool MakePipe(int ends[2]) {
    for (int tries = 0; tries < 8; ++tries) {
        const std::wstring name = NewPipeName();
        // The first instance, and the only one: a pipe of that name made
        // before is not joined, and no second end can be opened.
        HANDLE reader = CreateNamedPipeW(
            name.c_str(),
            PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
            PIPE_BYTES, PIPE_BYTES, 0, nullptr);
        if (reader == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_PIPE_BUSY) {
                continue;  // the name was taken
            }
            return false;
        }
        HANDLE writer =
            CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (writer == INVALID_HANDLE_VALUE) {
            CloseHandle(reader);
            return false;
        }
        ends[0] = _open_osfhandle((intptr_t)reader, _O_RDONLY | _O_BINARY);
        ends[1] = _open_osfhandle((intptr_t)writer, _O_WRONLY | _O_BINARY);
        if (ends[0] < 0 || ends[1] < 0) {
            ends[0] < 0 ? CloseHandle(reader) : _close(ends[0]);
            ends[1] < 0 ? CloseHandle(writer) : _close(ends[1]);
            return false;
        }
        return true;
    }
    return false;
}

void ClosePipe(int fd) {
    _close(fd);
}

std::string PipeError() {
    return "system error " + std::to_string(GetLastError());
}

long ReadPipe(int fd, char* data, size_t size, int waitMs) {
    HANDLE handle = HandleOf(fd);
    OVERLAPPED overlapped = {};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (overlapped.hEvent == nullptr) {
        return -1;
    }
    DWORD got = 0;
    bool timedOut = false;
    // A plain handle reads to the end of the call, whatever the wait.
    const BOOL started =
        ReadFile(handle, data, (DWORD)std::min(size, MOST_PER_CALL), nullptr, &overlapped);
    long result = -1;
    if (Finish(handle, &overlapped, started, waitMs, &got, &timedOut)) {
        // The end of a pipe is an error, never a read of nothing.
        result = got > 0 ? (long)got : PIPE_NOTHING_YET;
    } else if (timedOut) {
        result = PIPE_NOTHING_YET;
    } else if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF ||
               GetLastError() == ERROR_PIPE_NOT_CONNECTED) {
        result = 0;  // the writer closed its end
    }
    CloseHandle(overlapped.hEvent);
    return result;
}

bool WritePipe(int fd, const char* data, size_t size) {
    HANDLE handle = HandleOf(fd);
    OVERLAPPED overlapped = {};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (overlapped.hEvent == nullptr) {
        return false;
    }
    bool ok = true;
    while (ok && size > 0) {
        DWORD written = 0;
        bool timedOut = false;
        const BOOL started =
            WriteFile(handle, data, (DWORD)std::min(size, MOST_PER_CALL), nullptr, &overlapped);
        ok = Finish(handle, &overlapped, started, -1, &written, &timedOut);
        data += written;
        size -= written;
    }
    CloseHandle(overlapped.hEvent);
    return ok;
}

bool WorkerPipeEnds(const std::string& given, int* request, int* reply) {
    // Two handle values, as WorkerProcess writes them: "request,reply".
    unsigned long long requestHandle = 0;
    unsigned long long replyHandle = 0;
    char rest = 0;
    if (sscanf(given.c_str(), "%llu,%llu%c", &requestHandle, &replyHandle, &rest) != 2) {
        return false;
    }
    *request = _open_osfhandle((intptr_t)requestHandle, _O_RDONLY | _O_BINARY);
    *reply = _open_osfhandle((intptr_t)replyHandle, _O_WRONLY | _O_BINARY);
    return *request >= 0 && *reply >= 0;
}

}  // namespace studio
