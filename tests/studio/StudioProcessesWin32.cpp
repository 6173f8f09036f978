/*
 * Runs a program with CreateProcessW, finds its children in a snapshot of the system's processes,
 * and ends it with TerminateProcess. The constructor keeps the process's handle and id: Kill works
 * through the handle, Children through the id. Kill closes the handle and clears both, so a second
 * call does nothing, and Children has to be called before it.
 */
#include <winsock2.h>
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include "tests/studio/StudioProcesses.h"
#include "tools/explode-studio/SocketCalls.h"
#include "tools/hostkit/WideText.h"

namespace test {

socket_t ConnectLoopback(int port) {
    socket_t sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons((u_short)port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (sock == INVALID_SOCKET ||
        connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (sock != INVALID_SOCKET) {
            closesocket(sock);
        }
        return INVALID_SOCKET;
    }
    studio::PrepareConnection(sock);
    return sock;
}

size_t ResidentBytes() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)
               ? counters.WorkingSetSize
               : 0;
}

ProgramRun::ProgramRun(const std::string& program, const std::vector<std::string>& arguments) {
    // A Windows program gets one string, not a list, so each word is quoted to come out whole when
    // the string is split again.
    std::wstring commandLine = hostkit::QuotedArgument(hostkit::Widen(program));
    for (const std::string& argument : arguments) {
        commandLine += L" " + hostkit::QuotedArgument(hostkit::Widen(argument));
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;  // all three none
    PROCESS_INFORMATION process = {};
    // The command line is passed as a writable buffer because CreateProcessW may change it in
    // place. On failure id_ stays -1 and Started() is false.
    if (CreateProcessW(hostkit::Widen(program).c_str(), &commandLine[0], nullptr, nullptr, FALSE,
                       DETACHED_PROCESS, nullptr, nullptr, &startup, &process)) {
        CloseHandle(process.hThread);
        // Held until Kill: Windows does not give a process's id to another while a handle to it is
        // open, so id_ keeps meaning this program.
        handle_ = process.hProcess;
        id_ = (long)process.dwProcessId;
    }
}

ProgramRun::~ProgramRun() {
    Kill();
}

std::vector<long> ProgramRun::Children() const {
    std::vector<long> children;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return children;
    }
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if ((long)entry.th32ParentProcessID == id_ && id_ > 0) {
            children.push_back((long)entry.th32ProcessID);
        }
    }
    CloseHandle(snapshot);
    return children;
}

void ProgramRun::Kill() {
    if (handle_ != nullptr) {
        TerminateProcess(handle_, 1);
        // TerminateProcess returns before the process has ended, so the wait is what makes the end
        // certain.
        WaitForSingleObject(handle_, INFINITE);
        CloseHandle(handle_);
        handle_ = nullptr;
        id_ = -1;
    }
}

bool EndsWithin(long id, int ms) {
    // The right to wait is all that is asked for. A process that has ended but can still be opened
    // makes the wait return at once.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, (DWORD)id);
    if (process == nullptr) {
        return true;  // gone already
    }
    const bool ended = WaitForSingleObject(process, (DWORD)ms) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

}  // namespace test
