// Files opened beneath an open folder, never by a path the system
// resolves afresh: no link is followed on the way or at the end, no `..`
// or absolute name leaves the folder, only regular files are read (without
// blocking, so a FIFO is refused rather than waited on) and none larger
// than its cap, and a file is written only by putting a new one in its
// place, which a link or a second name cannot redirect. The server and
// the workers open every workspace file through these; one source file
// per system implements them (WorkspaceFilesPosix.cpp, WorkspaceFilesWin32.cpp).
#ifndef STUDIO_WORKSPACE_FILES_H
#define STUDIO_WORKSPACE_FILES_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/hostkit/Files.h"

namespace studio {

enum class FileStatus {
    OK,
    MISSING,      // nothing of that name, or a folder on the way missing
    OUTSIDE,      // absolute, `..`, a link on the way or at the end, a name the system reserves
    NOT_REGULAR,  // a folder, a FIFO, a device
    TOO_LARGE,
    LINKED,  // a file with other hard links, which writing it would change too
    FAILED,  // the system refused; errno says why
};

// An open folder that files are opened beneath: a descriptor, or on
// Windows a directory handle. It closes what it holds when it goes.
class Folder {
public:
    // The folder `path` leads to (links on the way followed); one that is
    // not open, with errno set, when there is none.
    static Folder Open(const std::string& path);

    Folder() = default;
    ~Folder() { Close(); }
    Folder(Folder&& other) noexcept : native_(other.native_) { other.native_ = NONE; }
    Folder& operator=(Folder&& other) noexcept {
        if (this != &other) {
            Close();
            native_ = other.native_;
            other.native_ = NONE;
        }
        return *this;
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    bool IsOpen() const { return native_ != NONE; }
    // The descriptor, or on Windows the HANDLE, for the system's own calls.
    intptr_t Native() const { return native_; }

private:
    // No descriptor is -1, and INVALID_HANDLE_VALUE has the same bits.
    static const intptr_t NONE = -1;
    explicit Folder(intptr_t native) : native_(native) {}
    void Close();

    intptr_t native_ = NONE;
};

// Whether `part`, one name between slashes, names a file or folder of its
// folder on this system. On Windows it must not hold a drive or stream
// (`:`), a backslash or another character the system refuses, be a device
// name (CON, NUL, COM1.txt..), or end in a dot or a space.
bool NameAllowed(const std::string& part);

// The parts of `relative` between slashes, without empty ones and `.`;
// false for an absolute name, one holding `..` or a NUL, or a part the
// system does not allow.
bool SplitName(const std::string& relative, std::vector<std::string>* parts);

// What is at `relative` beneath `root`: OK for a file or folder reached
// through no link, itself no link; else MISSING, OUTSIDE or FAILED.
FileStatus StatusBeneath(const Folder& root, const std::string& relative);

// An entry of a folder; a link is neither a folder nor a regular file.
struct FolderEntry {
    std::string name;
    bool folder = false;
    bool regular = false;
};

// The entries of the folder `relative` beneath `root` (empty: `root`
// itself), opened as a file is, without `.` and `..`; false when it
// cannot be opened.
bool ListBeneath(const Folder& root, const std::string& relative,
                 std::vector<FolderEntry>* entries);

// The whole of the regular file `relative` beneath `root`, when it holds
// at most `cap` bytes; `info` (may be null) is what was read.
FileStatus ReadBeneath(const Folder& root, const std::string& relative, size_t cap,
                       std::string* bytes, hostkit::FileStatus* info);

// Puts `bytes` in place of `relative` beneath `root`: written to a new file
// in the same folder, made durable, then renamed over the name. An existing
// target keeps its permission bits (on Windows its attributes, and a
// read-only one is not replaced); one that is not a regular file, or has
// other hard links, is refused and left as it is.
FileStatus ReplaceBeneath(const Folder& root, const std::string& relative,
                          const std::string& bytes);

// One line for a status other than OK, naming `relative`. A name refused as
// OUTSIDE is only said to be not in the workspace, whatever it leads to.
std::string FileStatusText(FileStatus status, const std::string& relative);

}  // namespace studio

#endif
