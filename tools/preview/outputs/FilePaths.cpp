// Resolving output paths with std::filesystem and stat.
#include "tools/preview/outputs/FilePaths.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace preview {

namespace {

// As many as the system follows before it gives up with ELOOP.
const int MAX_LINKS = 40;

}  // namespace

std::string FileNamedBy(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path named = path;
    for (int followed = 0; followed < MAX_LINKS; ++followed) {
        std::error_code code;
        if (!fs::is_symlink(fs::symlink_status(named, code))) {
            break;
        }
        fs::path link = fs::read_symlink(named, code);
        if (code) {
            break;
        }
        // A relative link counts from the folder that holds it.
        named = link.is_absolute() ? link : named.parent_path() / link;
    }
    return named.string();
}

FileIdentity IdentifyFile(const std::string& path) {
    namespace fs = std::filesystem;
    FileIdentity identity;
    const std::string named = FileNamedBy(path);
    std::error_code code;
    // Absolute first: a relative path none of which exists comes back as it was.
    const fs::path absolute = fs::absolute(named, code).lexically_normal();
    fs::path resolved = fs::weakly_canonical(absolute, code);
    identity.resolved = (code ? absolute : resolved).string();
    struct stat info;
    if (stat(named.c_str(), &info) == 0) {
        identity.exists = true;
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
    }
    return identity;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.resolved == b.resolved) {
        return true;
    }
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

}  // namespace preview
