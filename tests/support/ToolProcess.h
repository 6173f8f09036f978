// Running a command-line tool for a test, and what a folder holds, on the
// system the tests run on; one file per system implements it.
#ifndef TEST_TOOL_PROCESS_H
#define TEST_TOOL_PROCESS_H

#include <string>

namespace test {

// Runs `program` with `arguments` (shell words: blanks part them, '...' and
// "..." quote) in `folder`, its standard output and error into the files
// `outPath` and `errPath`; stopped after `seconds` (status 124) so that a run
// that waits fails instead of hanging; with `addressSpaceKiB` of address
// space when not 0 where CanLimitAddressSpace (elsewhere without a limit).
// Its exit status, or -1.
int RunToolProcess(const std::string& program, const std::string& arguments,
                   const std::string& folder, const std::string& outPath,
                   const std::string& errPath, int seconds, long addressSpaceKiB);

// Whether RunToolProcess can limit the address space: on POSIX systems
// (ulimit -v); not under wine, which keeps no job's memory limit.
bool CanLimitAddressSpace();

// The same as a user without privileges (uid and gid 65534 when the tests
// run as root); -1 where that cannot be done (on Windows).
int RunToolProcessUnprivileged(const std::string& program, const std::string& arguments,
                               const std::string& folder, const std::string& outPath,
                               const std::string& errPath);

// An entry's kind, permission bits, owner and content (a link's target),
// to show that a run changed nothing; empty when it cannot be read.
std::string EntryState(const std::string& path);

}  // namespace test

#endif
