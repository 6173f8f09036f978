// What the studio's tests do as a client and an onlooker of processes, as
// each system spells it: a raw loopback connection, this process's memory,
// and the studio run as a program of its own, whose workers are found and
// watched. One source file per system implements it.
#ifndef TEST_STUDIO_PROCESSES_H
#define TEST_STUDIO_PROCESSES_H

#include <stddef.h>

#include <string>
#include <vector>

#include <httplib.h>

namespace test {

// A connection to the loopback address's `port`, its calls not blocking
// (tools/explode-studio/SocketCalls.h); INVALID_SOCKET when refused.
socket_t ConnectLoopback(int port);
// The memory this process holds resident, in bytes.
size_t ResidentBytes();

// `program` started with `arguments`, without standard input, output or
// error (closed on POSIX systems, none given on Windows).
class ProgramRun {
public:
    ProgramRun(const std::string& program, const std::vector<std::string>& arguments);
    ~ProgramRun();  // kills the program if it still runs
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool Started() const { return id_ > 0; }
    // The processes it started that still run, by their ids.
    std::vector<long> Children() const;
    // Ends it at once, as a crash or a kill would, and waits for the end.
    void Kill();

private:
    long id_ = -1;
    void* handle_ = nullptr;  // Windows: the process's handle
};

// Whether the process `id` has ended within `ms` milliseconds.
bool EndsWithin(long id, int ms);

}  // namespace test

#endif
