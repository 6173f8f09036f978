// The folder a descriptor; openat2 where the kernel has it, else a walk
// that opens one component at a time with O_NOFOLLOW; the same rule
// either way.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <random>
#include <vector>

#include "tools/explode-studio/WorkspaceFiles.h"
#include "tools/hostkit/FilesPosix.h"

namespace studio {

namespace {

// Opens, lists, reads and replaces files relative to a folder descriptor, without following links
// below it. OpenBeneath goes through OpenName, which tries openat2 and falls back to OpenByWalk,
// where each folder is opened from the one before and the caller's root stays open. Failures
// travel as errno until StatusOfErrno turns them into a FileStatus, so errno is saved around each
// close that could disturb it. ReplaceBeneath opens the target's folder once and does the check,
// the temporary file and the rename through that one descriptor.
int OpenByWalk(int root, const std::vector<std::string>& parts, int flags, mode_t mode) {
    int folder = root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const int next =
            openat(folder, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int saved = errno;
        if (folder != root) {
            close(folder);
        }
        if (next < 0) {
            // With O_DIRECTORY and O_NOFOLLOW a link on the way fails as ENOTDIR; ELOOP makes
            // StatusOfErrno answer OUTSIDE.
            errno = saved == ENOTDIR ? ELOOP : saved;
            return -1;
        }
        folder = next;
    }
    const int fd = openat(folder, parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    const int saved = errno;
    if (folder != root) {
        close(folder);
    }
    errno = saved;
    return fd;
}

FileStatus StatusOfErrno(int error) {
    switch (error) {
        case ENOENT:
            return FileStatus::MISSING;
        case ELOOP:
        case EXDEV:
            return FileStatus::OUTSIDE;
        case EISDIR:
        case ENXIO:
        case ENODEV:
            return FileStatus::NOT_REGULAR;
        default:
            return FileStatus::FAILED;
    }
}

// Splits `relative` into its folder (empty: `root` itself) and its name.
bool FolderAndName(const std::string& relative, std::string* folder, std::string* name) {
    std::vector<std::string> parts;
    if (!SplitName(relative, &parts)) {
        return false;
    }
    *name = parts.back();
    // `fx/./a/b.txt` gives the folder `fx/a` and the name `b.txt`.
    folder->clear();
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        *folder += (folder->empty() ? "" : "/") + parts[i];
    }
    return true;
}

// One write may take fewer bytes than asked, so it goes on from `done`; an interrupted call is
// repeated.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += (size_t)wrote;
    }
    return true;
}

// The descriptor of `relative`, the name itself not checked for a link
// when it is opened with O_PATH.
int OpenName(int root, const std::string& relative, int flags, mode_t mode) {
    std::vector<std::string> parts;
    if (!SplitName(relative, &parts)) {
        errno = EXDEV;
        return -1;
    }
    open_how how;
    memset(&how, 0, sizeof how);
    how.flags = (uint64_t)(flags | O_NOFOLLOW | O_CLOEXEC);
    // openat2 refuses a mode given without O_CREAT, where openat ignores it.
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
    // ENOSYS means a kernel without openat2, and a sandbox filter may answer EPERM. Other errors
    // are the result itself and must not lead to a second try.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) {
        return (int)fd;
    }
    return OpenByWalk(root, parts, flags, mode);
}

// The descriptor of the file `relative` beneath the folder `root`, opened
// with `flags`; -1 with errno set (EXDEV for a name leaving the folder,
// ELOOP for a link).
int OpenBeneath(int root, const std::string& relative, int flags, mode_t mode = 0) {
    const int fd = OpenName(root, relative, flags, mode);
    // O_PATH with O_NOFOLLOW opens a link itself, which is no file here.
    struct stat info;
    if (fd >= 0 && (flags & O_PATH) != 0 && (fstat(fd, &info) != 0 || S_ISLNK(info.st_mode))) {
        close(fd);
        errno = ELOOP;
        return -1;
    }
    return fd;
}

}  // namespace

Folder Folder::Open(const std::string& path) {
    // An O_PATH descriptor serves as a starting point for openat but cannot be read or synced, so
    // ListBeneath and ReplaceBeneath open `.` anew for the root.
    return Folder(open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

void Folder::Close() {
    if (native_ != NONE) {
        close((int)native_);
        native_ = NONE;
    }
}

bool NameAllowed(const std::string& part) {
    return part.find('\0') == std::string::npos;
}

FileStatus StatusBeneath(const Folder& folder, const std::string& relative) {
    const int fd = OpenBeneath((int)folder.Native(), relative, O_PATH);
    if (fd < 0) {
        return StatusOfErrno(errno);
    }
    close(fd);
    return FileStatus::OK;
}

bool ListBeneath(const Folder& folder, const std::string& relative,
                 std::vector<FolderEntry>* entries) {
    const int root = (int)folder.Native();
    const int fd = relative.empty() ? openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                    : OpenBeneath(root, relative, O_RDONLY | O_DIRECTORY);
    // From here the stream owns `fd` and closedir closes it; only when fdopendir fails is it
    // closed by hand.
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (dir == nullptr) {
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    while (dirent* entry = readdir(dir)) {
        FolderEntry seen;
        seen.name = entry->d_name;
        struct stat info;
        if (seen.name == "." || seen.name == ".." ||
            fstatat(dirfd(dir), seen.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        seen.folder = S_ISDIR(info.st_mode);
        seen.regular = S_ISREG(info.st_mode);
        entries->push_back(seen);
    }
    closedir(dir);
    return true;
}

FileStatus ReadBeneath(const Folder& folder, const std::string& relative, size_t cap,
                       std::string* bytes, hostkit::FileStatus* info) {
    const int root = (int)folder.Native();
    bytes->clear();
    // O_NONBLOCK lets a FIFO open without waiting for a writer, so that the check below can refuse
    // it.
    const int fd = OpenBeneath(root, relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return StatusOfErrno(errno);
    }
    struct stat seen;
    FileStatus status = FileStatus::OK;
    if (fstat(fd, &seen) != 0) {
        status = FileStatus::FAILED;
    } else if (!S_ISREG(seen.st_mode)) {
        status = FileStatus::NOT_REGULAR;
    } else if ((uint64_t)seen.st_size > cap) {
        status = FileStatus::TOO_LARGE;
    }
    // One byte past the cap tells a file that grew since fstat.
    char buffer[65536];
    while (status == FileStatus::OK) {
        // With a cap of 1048576, sixteen full reads reach the cap and `wanted` becomes 1: end of
        // file then means OK, one more byte TOO_LARGE. It cannot reach 0, as the loop stops once
        // the cap is passed.
        const size_t wanted = std::min(sizeof buffer, cap + 1 - bytes->size());
        const ssize_t got = read(fd, buffer, wanted);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            status = FileStatus::FAILED;
        } else if (got == 0) {
            break;
        } else {
            bytes->append(buffer, (size_t)got);
            status = bytes->size() > cap ? FileStatus::TOO_LARGE : status;
        }
    }
    const int saved = errno;
    close(fd);
    errno = saved;
    if (status != FileStatus::OK) {
        bytes->clear();
    } else if (info != nullptr) {
        *info = hostkit::StatusFromStat(seen);
    }
    return status;
}

FileStatus ReplaceBeneath(const Folder& top, const std::string& relative,
                          const std::string& bytes) {
    const int root = (int)top.Native();
    std::string folderName, name;
    if (!FolderAndName(relative, &folderName, &name)) {
        return FileStatus::OUTSIDE;
    }
    const int folder = folderName.empty() ? openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                          : OpenBeneath(root, folderName, O_RDONLY | O_DIRECTORY);
    if (folder < 0) {
        // A folder on the way that is a link can show up as ENOTDIR; this reports it as OUTSIDE,
        // as the walk does.
        return StatusOfErrno(errno == ENOTDIR ? ELOOP : errno);
    }
    struct stat old;
    const bool existed = fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    FileStatus status = FileStatus::OK;
    if (!existed && errno != ENOENT) {
        status = FileStatus::FAILED;
    } else if (existed && S_ISLNK(old.st_mode)) {
        status = FileStatus::OUTSIDE;
    } else if (existed && !S_ISREG(old.st_mode)) {
        status = FileStatus::NOT_REGULAR;
    } else if (existed && old.st_nlink > 1) {
        status = FileStatus::LINKED;
    }
    // A short unique name beside the target, made exclusively.
    std::string temporary;
    int fd = -1;
    std::random_device random;
    for (int attempt = 0; status == FileStatus::OK && fd < 0 && attempt < 16; ++attempt) {
        // The leading dot makes List skip a temporary file. Cutting the name to 32 bytes keeps the
        // result at 44 at most. Only a name already taken leads to another attempt.
        temporary = "." + name.substr(0, 32) + "." + std::to_string(random() % 1000000) + ".tmp";
        fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
        if (fd < 0 && errno != EEXIST) {
            status = FileStatus::FAILED;
        }
    }
    if (status == FileStatus::OK && fd < 0) {
        status = FileStatus::FAILED;
    }
    if (status == FileStatus::OK) {
        // fchmod sets the bits exactly, where the mode given to openat passes through the umask.
        // The fsync must come before the rename, or a crash could leave the name on incomplete
        // contents.
        const bool written = fchmod(fd, existed ? old.st_mode & 07777 : 0644) == 0 &&
                             WriteAll(fd, bytes) && fsync(fd) == 0;
        int saved = errno;
        const bool closed = close(fd) == 0;
        // Keeps the errno of the first step that failed; a later close or unlink must not hide it.
        saved = written && !closed ? errno : saved;
        // The rename swaps the whole file in at once; on a failure the old target is untouched and
        // the temporary file is removed.
        if (!written || !closed || renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
            saved = written && closed ? errno : saved;
            unlinkat(folder, temporary.c_str(), 0);
            status = FileStatus::FAILED;
        } else {
            // Makes the rename itself durable. Its result does not change the status, since the
            // new file is already in place.
            fsync(folder);
        }
        errno = saved;
    }
    const int saved = errno;
    close(folder);
    errno = saved;
    return status;
}

}  // namespace studio
