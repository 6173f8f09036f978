// Path checks and reads inside the workspace.
#include "tools/explode-studio/Workspace.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <stdexcept>

#include "tools/hostkit/Files.h"

namespace studio {

namespace {

// Checks relative paths against one root folder and reads, saves and lists the files below it.
// Resolve judges a path by its text first, then by where its parent folder really lies, and gives
// back status 0 or an HTTP status with one line of text. Read and Write call it first for a
// precise refusal, then pass the same relative path to the Beneath functions, which open from the
// folder held since construction. List skips Resolve and walks down from that folder.
const size_t MAX_PATH_LENGTH = 1024;
const int MAX_DEPTH = 6;
// Compared between folders, not between files, so the last folder read can take a list past 2000.
const size_t MAX_LISTED = 2000;

// A refusal leaves `relative` and `absolute` empty, so callers must look at `status` before using
// either.
WorkspacePath Refuse(int status, const std::string& error) {
    WorkspacePath result;
    result.status = status;
    result.error = error;
    return result;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

Workspace::Workspace(const std::string& root) {
    // Resolve compares other real paths with this one as text, so it must be a real path too.
    root_ = hostkit::RealPath(root);
    if (root_.empty() || !hostkit::StatusOf(root_).folder) {
        throw std::runtime_error("workspace " + root + " is not a folder");
    }
    folder_ = studio::Folder::Open(root_);
    if (!folder_.IsOpen()) {
        throw std::runtime_error("workspace " + root + " cannot be opened: " + strerror(errno));
    }
}

WorkspacePath Workspace::Resolve(const std::string& path) const {
    if (path.empty()) {
        return Refuse(400, "the path is empty");
    }
    if (path.size() > MAX_PATH_LENGTH) {
        return Refuse(400, "the path is longer than " + std::to_string(MAX_PATH_LENGTH));
    }
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) {
        return Refuse(400, "the path holds a NUL or a backslash");
    }
    if (path[0] == '/') {
        return Refuse(400, "the path must be relative to the workspace: " + path);
    }
    // Parts are compared whole: `fx/../a` is refused, while a name such as `..a` passes this test.
    // For `fx/` the last round starts at the path's size and sees an empty part.
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            return Refuse(400, "the path must not hold '..': " + path);
        }
        // Before any call takes the path: on Windows a device name opens the device.
        if (!part.empty() && part != "." && !NameAllowed(part)) {
            return Refuse(400, "the path holds a name this system does not allow: " + path);
        }
        start = end + 1;
    }
    size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == ".") {
        return Refuse(400, "the path names a folder, not a file: " + path);
    }
    // Only the parent is resolved, because the file itself may not exist yet. `fx/boom.txt`
    // resolves `fx` below the root; `boom.txt` resolves the root itself.
    const std::string folder =
        slash == std::string::npos ? root_ : root_ + "/" + path.substr(0, slash);
    const std::string real = hostkit::RealPath(folder);
    if (real.empty()) {
        return Refuse(404, "no folder " +
                               (slash == std::string::npos ? "." : path.substr(0, slash)) +
                               " in the workspace");
    }
    // The slash belongs to the comparison: with the root `/work`, a real folder `/work2` would
    // match `/work` but does not match `/work/`.
    if (real != root_ && real.compare(0, root_.size() + 1, root_ + "/") != 0) {
        return Refuse(403, "the path leads out of the workspace: " + path);
    }
    WorkspacePath result;
    result.relative = path;
    result.absolute = real + "/" + name;
    const hostkit::FileStatus info = hostkit::StatusOfName(result.absolute);
    // A name that does not exist passes with status 0, which lets Write create a file.
    if (info.exists) {
        if (info.link) {
            return Refuse(403, "the path is a link: " + path);
        }
        if (!info.regular) {
            return Refuse(400, "not a regular file: " + path);
        }
    }
    return result;
}

WorkspacePath Workspace::Read(const std::string& path, std::string* bytes, FileStamp* stamp) const {
    WorkspacePath result = Resolve(path);
    if (result.status != 0) {
        return result;
    }
    // The check above names the refusal; the open is what holds, against
    // a link or a folder swapped in since.
    hostkit::FileStatus info;
    const FileStatus read = ReadBeneath(folder_, path, MAX_FILE_BYTES, bytes, &info);
    switch (read) {
        case FileStatus::OK:
            break;
        case FileStatus::MISSING:
            return Refuse(404, FileStatusText(read, path));
        case FileStatus::OUTSIDE:
            return Refuse(403, FileStatusText(read, path));
        case FileStatus::TOO_LARGE:
            return Refuse(
                400, path + " is larger than " + std::to_string(MAX_FILE_BYTES >> 20) + " MiB");
        default:
            return Refuse(400, FileStatusText(read, path));
    }
    // The stamp comes from the file that was opened for these bytes, not from a second look at the
    // name, which could find another file.
    if (stamp != nullptr) {
        *stamp = preview::StampOf(info);
    }
    return result;
}

WorkspacePath Workspace::Write(const std::string& path, const std::string& bytes) const {
    WorkspacePath result = Resolve(path);
    if (result.status != 0) {
        return result;
    }
    const FileStatus wrote = ReplaceBeneath(folder_, path, bytes);
    // Indexed by the value of FileStatus, from OK (0) to FAILED (500), so it must change together
    // with the order of that enum; LINKED gives 409.
    static const int STATUS[] = {0, 404, 403, 400, 400, 409, 500};
    if (wrote != FileStatus::OK) {
        return Refuse(STATUS[(int)wrote], "cannot save " + FileStatusText(wrote, path));
    }
    return result;
}

std::vector<std::string> Workspace::List(const std::string& extension) const {
    std::vector<std::string> found;
    // A stack of folders still to read, each with its depth. A name carries its trailing slash, so
    // `fx/` plus an entry makes a path; the root is empty.
    std::vector<std::pair<std::string, int>> folders = {{"", 0}};
    while (!folders.empty() && found.size() < MAX_LISTED) {
        auto [relative, depth] = folders.back();
        folders.pop_back();
        // Opened beneath the folder like a file: a folder swapped for a link
        // since it was seen is not listed.
        std::vector<FolderEntry> entries;
        ListBeneath(folder_, relative, &entries);
        for (const FolderEntry& entry : entries) {
            if (entry.name.empty() || entry.name[0] == '.') {
                continue;
            }
            const std::string path = relative + entry.name;
            // The root has depth 0, so files up to six folders down are found and a seventh level
            // is not entered.
            if (entry.folder && depth < MAX_DEPTH) {
                folders.emplace_back(path + "/", depth + 1);
            } else if (entry.regular && EndsWith(entry.name, extension)) {
                found.push_back(path);
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace studio
