// Files opened beneath a folder descriptor, never by a path the system
// resolves afresh: no link is followed on the way or at the end, no `..`
// or absolute name leaves the folder, only regular files are read (without
// blocking, so a FIFO is refused rather than waited on) and none larger
// than its cap, and a file is written only by putting a new one in its
// place, which a link or a second name cannot redirect. The server and
// the workers open every workspace file through these.
#ifndef STUDIO_WORKSPACE_FILES_H
#define STUDIO_WORKSPACE_FILES_H

#include <stddef.h>
#include <sys/stat.h>

#include <string>

namespace studio {

enum class FileStatus {
    OK,
    MISSING,      // nothing of that name, or a folder on the way missing
    OUTSIDE,      // absolute, `..`, or a link on the way or at the end
    NOT_REGULAR,  // a folder, a FIFO, a device
    TOO_LARGE,
    LINKED,  // a file with other hard links, which writing it would change too
    FAILED,  // the system refused; errno says why
};

// The descriptor of the file `relative` beneath the folder `root`, opened
// with `flags`; -1 with errno set (EXDEV for a name leaving the folder,
// ELOOP for a link).
int OpenBeneath(int root, const std::string& relative, int flags, mode_t mode = 0);

// The whole of the regular file `relative` beneath `root`, when it holds
// at most `cap` bytes; `info` (may be null) is what was read.
FileStatus ReadBeneath(int root, const std::string& relative, size_t cap, std::string* bytes,
                       struct stat* info);

// Puts `bytes` in place of `relative` beneath `root`: written to a new file
// in the same folder, made durable, then renamed over the name. An existing
// target keeps its permission bits; one that is not a regular file, or has
// other hard links, is refused and left as it is.
FileStatus ReplaceBeneath(int root, const std::string& relative, const std::string& bytes);

// One line for a status other than OK, naming `relative`. A name refused as
// OUTSIDE is only said to be not in the workspace, whatever it leads to.
std::string FileStatusText(FileStatus status, const std::string& relative);

}  // namespace studio

#endif
