// Resolving output paths with std::filesystem and stat. Paths are UTF-8
// here, as u8path and u8string take and give them on every system.
#include "tools/preview/outputs/FilePaths.h"

#include <filesystem>
#include <system_error>

#include "tools/hostkit/Files.h"

namespace preview {

namespace {

// As many as the system follows before it gives up with ELOOP.
const int MAX_LINKS = 40;

}  // namespace

std::string FileNamedBy(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path named = fs::u8path(path);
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
    return named.u8string();
}

FileIdentity IdentifyFile(const std::string& path) {
    namespace fs = std::filesystem;
    FileIdentity identity;
    const std::string named = FileNamedBy(path);
    std::error_code code;
    // Absolute first: a relative path none of which exists comes back as it was.
    const fs::path absolute = fs::absolute(fs::u8path(named), code).lexically_normal();
    fs::path resolved = fs::weakly_canonical(absolute, code);
    identity.resolved = (code ? absolute : resolved).u8string();
    const hostkit::FileStatus status = hostkit::StatusOf(named);
    if (status.exists) {
        identity.exists = true;
        identity.device = status.device;
        identity.inode = status.index;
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
