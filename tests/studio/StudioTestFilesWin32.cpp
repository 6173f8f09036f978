/*
 * Makes the tests' files through Win32 calls. MakeLink believes a reported success only once
 * IsReparsePoint has found a link at the path, and MakeUnwritable and RemoveUnwritable share the
 * file `locked.txt`.
 */
#include <windows.h>

#include "tests/studio/StudioTestFiles.h"
#include "tests/support/FileBytes.h"

namespace test {

namespace fs = std::filesystem;

namespace {

bool IsReparsePoint(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.wstring().c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass for a link.
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

bool MakeLink(const fs::path& target, const fs::path& path) {
    // Windows keeps file links and folder links apart, so `target` must already exist for a folder
    // to be told from a file.
    const DWORD flags = fs::is_directory(target) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    return CreateSymbolicLinkW(path.wstring().c_str(), target.wstring().c_str(), flags) &&
           IsReparsePoint(path);
}

// The system renames one name at a time: for a moment `a` is missing.
void ExchangeNames(const fs::path& a, const fs::path& b) {
    const fs::path aside = a.wstring() + L".exchanging";
    // With no flags a move fails where the new name exists, so `a` has to be out of the way before
    // `b` can take its name.
    MoveFileExW(a.wstring().c_str(), aside.wstring().c_str(), 0);
    MoveFileExW(b.wstring().c_str(), a.wstring().c_str(), 0);
    MoveFileExW(aside.wstring().c_str(), b.wstring().c_str(), 0);
}

// A pipe is no file of a folder on Windows.
bool MakeWaitingFile(const fs::path&) {
    return false;
}

std::vector<std::string> DeviceNames(const std::string& extension) {
    return {"NUL" + extension, "con" + extension, "COM1" + extension, "lpt3" + extension};
}

std::vector<std::string> ReservedNames() {
    return {"CON",           "nul.txt",     "sub/aux.png", "COM1.obj",   "lpt9.txt",
            "smoke.txt:alt", "C:smoke.txt", "C:/x.txt",    "smoke.txt.", "smoke.txt ",
            "sub./x.txt",    "a*.txt",      "a?.png",      "a|b.txt",    "a\"b.txt"};
}

std::string MakeUnwritable(const fs::path& workspace) {
    const fs::path locked = workspace / "locked.txt";
    WriteFileBytes(locked.string(), "size = 1\n");
    SetFileAttributesW(locked.wstring().c_str(), FILE_ATTRIBUTE_READONLY);
    return "locked.txt";
}

void RemoveUnwritable(const fs::path& workspace) {
    SetFileAttributesW((workspace / "locked.txt").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace test
