/*
 * Wraps the POSIX file calls thinly: a failure comes back as an empty, false, null or -1 result,
 * with errno as the call left it. The three status functions differ in the call they make (stat,
 * lstat or fstat) and share StatusFromStat for the translation. A descriptor from OpenForReading
 * belongs to the caller, who can pass it to StatusOfOpen to learn about the opened file itself,
 * whatever its name leads to by then.
 */
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/hostkit/FilesPosix.h"

namespace hostkit {

FileStatus StatusFromStat(const struct stat& info) {
    FileStatus status;
    status.exists = true;
    status.folder = S_ISDIR(info.st_mode);
    status.regular = S_ISREG(info.st_mode);
    // True for results of lstat alone, as stat follows the link.
    status.link = S_ISLNK(info.st_mode);
    status.device = info.st_dev;
    status.index = info.st_ino;
    status.size = (uint64_t)info.st_size;
    // Widened before multiplying, so a 32-bit time_t does not overflow: 2 s and 500000000 ns give
    // 2500000000.
    status.modifiedNs = (int64_t)info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
    return status;
}

FileStatus StatusOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? StatusFromStat(info) : FileStatus();
}

FileStatus StatusOfName(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? StatusFromStat(info) : FileStatus();
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) {
        return "";
    }
    return resolved;
}

FileStatus StatusOfOpen(int descriptor) {
    struct stat info;
    return fstat(descriptor, &info) == 0 ? StatusFromStat(info) : FileStatus();
}

int OpenForReading(const std::string& path) {
    return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

FILE* OpenFile(const std::string& path, const char* mode) {
    return fopen(path.c_str(), mode);
}

std::string MakePrivateFolder(const std::string& prefix) {
    // A relative TMPDIR is passed over, since the result would depend on the working directory.
    const char* temp = getenv("TMPDIR");
    std::string folder =
        std::string(temp != nullptr && temp[0] == '/' ? temp : "/tmp") + "/" + prefix + "XXXXXX";
    // mkdtemp makes it 0700 and new: nobody else can put anything in it.
    return mkdtemp(&folder[0]) != nullptr ? folder : "";
}

bool MakeFolder(const std::string& path) {
    return mkdir(path.c_str(), 0777) == 0;
}

bool RemoveFile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

bool RemoveFolder(const std::string& path) {
    return rmdir(path.c_str()) == 0;
}

// The separator stays, so a file name can be appended directly: "a/b.txt" gives "a/", "b.txt"
// gives "".
std::string FolderPart(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace hostkit
