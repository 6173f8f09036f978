// What the studio's workspace tests make that each system makes its own
// way: symbolic links, two names exchanged at once, a file a read would
// wait on, and a save target this process may not write. One source file
// per system implements it.
#ifndef TEST_STUDIO_TEST_FILES_H
#define TEST_STUDIO_TEST_FILES_H

#include <filesystem>
#include <string>
#include <vector>

namespace test {

// Makes `path` a symbolic link to `target`, a file or a folder; false where
// the system makes none (wine reports one made and makes none).
bool MakeLink(const std::filesystem::path& target, const std::filesystem::path& path);
// Exchanges the names `a` and `b`, in one step where the system can.
void ExchangeNames(const std::filesystem::path& a, const std::filesystem::path& b);
// Makes `path` a file that a read would wait on, a FIFO; false where
// folders hold none.
bool MakeWaitingFile(const std::filesystem::path& path);
// Names the system opens as a device rather than a file of the folder,
// with `extension` (on Windows NUL, CON.. with any); none on POSIX systems.
std::vector<std::string> DeviceNames(const std::string& extension);
// Workspace paths this system refuses as no file of a folder though they
// hold no `..`, slash or backslash in the wrong place: on Windows devices,
// drives, streams and names ending in a dot or a space; none on POSIX
// systems, where they are plain names.
std::vector<std::string> ReservedNames();
// Makes a place in `workspace` that this process may not save to, and
// gives its path in the workspace (a file in a folder without write
// permission, or on Windows a read-only file); empty when the process may
// write it all the same (run by root).
std::string MakeUnwritable(const std::filesystem::path& workspace);
// Undoes MakeUnwritable, so that the folder can be removed.
void RemoveUnwritable(const std::filesystem::path& workspace);

}  // namespace test

#endif
