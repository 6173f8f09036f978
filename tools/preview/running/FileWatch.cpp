// Stamping and polling watched files.
#include "tools/preview/running/FileWatch.h"

#include <ctype.h>

namespace preview {

// Decides whether watched files changed since a render read them, holding a change back until the
// file has settled. SetFiles chooses the files, Mark records the state to compare with, and Poll
// keeps returning a changed file until Mark is called or its old stamp comes back.
bool FileStamp::operator==(const FileStamp& other) const {
    return exists == other.exists && device == other.device && inode == other.inode &&
           size == other.size && modifiedNs == other.modifiedNs;
}

FileStamp StampOf(const hostkit::FileStatus& status) {
    FileStamp stamp;
    // A missing file keeps the default fields, so two missing stamps compare equal.
    if (status.exists) {
        stamp.exists = true;
        stamp.device = status.device;
        stamp.inode = status.index;
        stamp.size = status.size;
        stamp.modifiedNs = status.modifiedNs;
    }
    return stamp;
}

FileStamp StampFile(const std::string& path) {
    return StampOf(hostkit::StatusOf(path));
}

void FileWatch::SetFiles(const std::vector<std::string>& paths) {
    std::map<std::string, Watched> files;
    for (const std::string& path : paths) {
        auto known = files_.find(path);
        if (known != files_.end()) {
            // Keeping the old mark means an edit made just before this call is still reported.
            files[path] = known->second;
        } else {
            Watched watched;
            watched.marked = watched.seen = StampFile(path);
            files[path] = watched;
        }
    }
    files_ = std::move(files);
}

void FileWatch::Mark() {
    for (auto& file : files_) {
        file.second.marked = file.second.seen = StampFile(file.first);
        file.second.polls = 0;
    }
}

std::vector<std::string> FileWatch::Poll() {
    std::vector<std::string> changed;
    for (auto& file : files_) {
        Watched& watched = file.second;
        FileStamp now = StampFile(file.first);
        // A new stamp counts as 1 and its repeat as 2, so an existing file is reported at the
        // second poll that sees it.
        watched.polls = now == watched.seen ? watched.polls + 1 : 1;
        watched.seen = now;
        if (now == watched.marked) {
            continue;
        }
        if ((now.exists && watched.polls >= 2) || watched.polls >= MISSING_POLLS) {
            changed.push_back(file.first);
        }
    }
    return changed;
}

}  // namespace preview
