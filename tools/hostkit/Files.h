// The file system calls the tools make, by UTF-8 path: one small source
// file per system implements them (on Windows through the wide-character
// calls, so that any path the system holds can be named).
#ifndef HOSTKIT_FILES_H
#define HOSTKIT_FILES_H

#include <stdint.h>
#include <stdio.h>

#include <string>

namespace hostkit {

// What the system says of a file or folder, links followed (but by
// StatusOfName).
struct FileStatus {
    bool exists = false;
    bool folder = false;
    bool regular = false;
    bool link = false;  // a symbolic link, or on Windows any reparse point (a junction too)
    // Together they tell one file from another: the device and inode, or on
    // Windows the volume's serial number and the file's index on it.
    uint64_t device = 0;
    uint64_t index = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;  // nanoseconds since 1970
};

// The status of `path`; `exists` false, with errno set, when there is none.
FileStatus StatusOf(const std::string& path);
// The status of `path` itself: a link at its end is not followed.
FileStatus StatusOfName(const std::string& path);
// `path` made absolute with every link followed and no `.` or `..`, its
// parts joined by '/' on Windows too; empty, with errno set, when it
// leads nowhere.
std::string RealPath(const std::string& path);
// The status of a descriptor from OpenForReading.
FileStatus StatusOfOpen(int descriptor);
// A descriptor to read `path` through, not inherited by child processes and
// not blocking on a FIFO with no writer; -1 with errno set.
int OpenForReading(const std::string& path);
// fopen.
FILE* OpenFile(const std::string& path, const char* mode);
// A new folder in the system's place for temporary files that only this
// user can reach, named `prefix` and a unique ending: its path, or empty
// with errno set.
std::string MakePrivateFolder(const std::string& prefix);
// mkdir, unlink and rmdir; false with errno set.
bool MakeFolder(const std::string& path);
bool RemoveFile(const std::string& path);
bool RemoveFolder(const std::string& path);
// The folder part of `path` up to and with its last separator ('/', and on
// Windows '\\' too); empty when the path names no folder.
std::string FolderPart(const std::string& path);

}  // namespace hostkit

#endif
