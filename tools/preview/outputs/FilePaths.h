// Where a path leads, for the outputs: the file a chain of symbolic links
// names (which need not exist yet), and whether two paths are one file.
#ifndef PREVIEW_FILE_PATHS_H
#define PREVIEW_FILE_PATHS_H

#include <stdint.h>

#include <string>

namespace preview {

// `path` with the symbolic links at its end followed, as a write through it
// would; a dangling link gives the name of the file it would create.
std::string FileNamedBy(const std::string& path);

// One file as far as writing goes: its name with every link resolved, and
// its device and inode when it exists (hard links, bind mounts; on Windows
// the volume and file index).
struct FileIdentity {
    std::string resolved;
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
};

FileIdentity IdentifyFile(const std::string& path);

// True when writing one would write the other.
bool SameFile(const FileIdentity& a, const FileIdentity& b);

}  // namespace preview

#endif
