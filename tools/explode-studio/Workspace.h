// The one folder the studio reads and writes. Every path a request names
// is relative to it and must stay inside it: no absolute paths, no `..`,
// no folder link leading out (the parent is resolved and compared), no
// link as the file itself, regular files only.
#ifndef STUDIO_WORKSPACE_H
#define STUDIO_WORKSPACE_H

#include <stddef.h>

#include <string>
#include <vector>

#include "tools/explode-studio/WorkspaceFiles.h"
#include "tools/preview/running/FileWatch.h"

namespace studio {

// Effect, model and image files are read whole; none is larger than this.
const size_t MAX_FILE_BYTES = 1 << 20;

// A path checked against the workspace, or why not: `status` is 0 or the
// HTTP status to answer with and `error` one line.
struct WorkspacePath {
    int status = 0;
    std::string error;
    std::string relative;  // as given
    std::string absolute;  // the resolved folder plus the file's name
};

// What a file was when last seen, to notice that it changed.
using preview::FileStamp;
inline FileStamp StampOf(const std::string& absolute) {
    return preview::StampFile(absolute);
}

class Workspace {
public:
    // `root` must be a folder; throws std::runtime_error otherwise.
    explicit Workspace(const std::string& root);
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    const std::string& Root() const { return root_; }
    // The folder, opened once: every file is opened beneath it.
    const studio::Folder& Folder() const { return folder_; }

    // Checks `path`; a missing file is fine (a save target).
    WorkspacePath Resolve(const std::string& path) const;
    // Reads a regular file at `path` of at most MAX_FILE_BYTES.
    WorkspacePath Read(const std::string& path, std::string* bytes, FileStamp* stamp) const;
    // Puts `bytes` in place of the file at `path` (WorkspaceFiles.h).
    WorkspacePath Write(const std::string& path, const std::string& bytes) const;
    // Files whose names end in `extension`, relative and sorted; links and
    // hidden entries are skipped, and so are folders deeper than a few levels.
    std::vector<std::string> List(const std::string& extension) const;

private:
    std::string root_;  // real path, without a trailing slash
    studio::Folder folder_;
};

}  // namespace studio

#endif
