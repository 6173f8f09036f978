/*
 * Makes the tests' files through POSIX and Linux calls; the functions stand alone but for
 * MakeUnwritable and RemoveUnwritable, which share the folder `locked`.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/studio/StudioTestFiles.h"

namespace test {

namespace fs = std::filesystem;

bool MakeLink(const fs::path& target, const fs::path& path) {
    std::error_code code;
    fs::create_symlink(target, path, code);
    return !code;
}

void ExchangeNames(const fs::path& a, const fs::path& b) {
    renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
}

bool MakeWaitingFile(const fs::path& path) {
    return mkfifo(path.c_str(), 0600) == 0;
}

std::vector<std::string> DeviceNames(const std::string&) {
    return {};
}

std::vector<std::string> ReservedNames() {
    return {};
}

std::string MakeUnwritable(const fs::path& workspace) {
    fs::create_directories(workspace / "locked");
    // Without write permission no new name can be made in the folder. Root is not held to these
    // bits, so for effective user 0 the path returned is empty.
    fs::permissions(workspace / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    return geteuid() != 0 ? "locked/new.txt" : "";
}

void RemoveUnwritable(const fs::path& workspace) {
    fs::permissions(workspace / "locked", fs::perms::owner_all);
}

}  // namespace test
