// Noticing that files changed, for re-rendering while they are edited. The
// files are polled with stat (on Windows, the volume and file index with
// the size and write time): that sees an in-place write, a rename over
// the file and a delete-then-create alike, follows links, and needs no
// watch on folders (which inotify would for a rename-save) nor anything
// a network file system may not report.
#ifndef PREVIEW_FILE_WATCH_H
#define PREVIEW_FILE_WATCH_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "tools/hostkit/Files.h"

namespace preview {

// What stat says of a file; another file, size or modification time is a change.
struct FileStamp {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;  // nanoseconds since 1970

    bool operator==(const FileStamp& other) const;
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

FileStamp StampFile(const std::string& path);
// The stamp of a file whose status is `status`.
FileStamp StampOf(const hostkit::FileStatus& status);

class FileWatch {
public:
    // Watches exactly `paths` from now on: a path watched before keeps the
    // stamp it had when marked, a new one is stamped now.
    void SetFiles(const std::vector<std::string>& paths);
    // Takes every watched file's stamp now: the state a render reads.
    void Mark();
    // The watched files that differ from their marked stamps and have
    // settled: the same stamp at two polls in a row, or missing for
    // MISSING_POLLS polls (a rename-save leaves a file missing briefly).
    std::vector<std::string> Poll();

    static const int MISSING_POLLS = 5;

private:
    struct Watched {
        FileStamp marked;
        FileStamp seen;  // at the last poll
        int polls = 0;   // polls in a row that saw `seen`
    };
    std::map<std::string, Watched> files_;
};

}  // namespace preview

#endif
