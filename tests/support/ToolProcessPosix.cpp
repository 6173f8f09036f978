/*
 * Runs tools through the shell and turns a file system entry into text a test can compare. One way
 * of running leaves the time limit and redirection to a single shell command line; the other opens
 * the output files itself and passes the child's work to RunUnprivileged, setting no time limit
 * here.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/FileBytes.h"
#include "tests/support/FileTargets.h"
#include "tests/support/ToolProcess.h"

namespace test {

int RunToolProcess(const std::string& program, const std::string& arguments,
                   const std::string& folder, const std::string& outPath,
                   const std::string& errPath, int seconds, long addressSpaceKiB) {
    // Joined with && so that a failed ulimit keeps the tool from running without its limit; 0 adds
    // nothing.
    const std::string limit =
        addressSpaceKiB > 0 ? "ulimit -v " + std::to_string(addressSpaceKiB) + " && " : "";
    const std::string command = "cd '" + folder + "' && " + limit + "timeout -k 5 " +
                                std::to_string(seconds) + " '" + program + "' " + arguments +
                                " >'" + outPath + "' 2>'" + errPath + "'";
    int raw = system(command.c_str());
    // A shell ended by a signal has no exit status and gives -1; a run that timeout stops exits
    // normally with 124.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

bool CanLimitAddressSpace() {
    return true;
}

int RunToolProcessUnprivileged(const std::string& program, const std::string& arguments,
                               const std::string& folder, const std::string& outPath,
                               const std::string& errPath) {
    const std::string command = "exec '" + program + "' " + arguments;
    // Opened before privileges go, so the child needs no right to the folder.
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int status = -1;
    if (out >= 0 && err >= 0) {
        // The copies dup2 makes lack O_CLOEXEC, so streams 1 and 2 outlive the exec.
        status = RunUnprivileged([&]() {
            if (dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 ||
                chdir(folder.c_str()) != 0) {
                return 127;
            }
            execl("/bin/sh", "sh", "-c", command.c_str(), (char*)nullptr);
            return 127;
        });
    }
    for (int fd : {out, err}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    return status;
}

std::string EntryState(const std::string& path) {
    struct stat info;
    // lstat describes a link itself, so a dangling one still has a state, such as "0777 uid 0 link
    // gone".
    if (lstat(path.c_str(), &info) != 0) {
        return "";
    }
    char head[48];
    snprintf(head, sizeof head, "%04o uid %u ", (unsigned)(info.st_mode & 07777),
             (unsigned)info.st_uid);
    std::string what = head;
    if (S_ISLNK(info.st_mode)) {
        what += "link " + std::filesystem::read_symlink(path).string();
    } else if (S_ISREG(info.st_mode)) {
        what += "file " + ReadFileBytes(path);
    } else {
        what += S_ISDIR(info.st_mode) ? "folder" : "other";
    }
    return what;
}

}  // namespace test
