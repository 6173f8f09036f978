#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/hostkit/FilesPosix.h"

namespace hostkit {

FileStatus StatusFromStat(const struct stat& info) {
    FileStatus status;
    status.exists = true;
    status.folder = S_ISDIR(info.st_mode);
    status.regular = S_ISREG(info.st_mode);
    status.device = info.st_dev;
    status.index = info.st_ino;
    status.size = (uint64_t)info.st_size;
    status.modifiedNs = (int64_t)info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
    return status;
}

FileStatus StatusOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? StatusFromStat(info) : FileStatus();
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

bool MakeFolder(const std::string& path) {
    return mkdir(path.c_str(), 0777) == 0;
}

bool RemoveFile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

bool RemoveFolder(const std::string& path) {
    return rmdir(path.c_str()) == 0;
}

}  // namespace hostkit
