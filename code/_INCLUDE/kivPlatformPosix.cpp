// POSIX side of the platform seam. Global memory is the C heap, zero-filled.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "code/_INCLUDE/kivPlatform.h"
#include "code/_INCLUDE/kivStreamCopy.h"
#include "code/_INCLUDE/kivTemporaryName.h"

namespace {

void* PosixGlobalAllocZeroed(size_t bytes) {
    return calloc(1, bytes);
}

void PosixGlobalRelease(void* address) {
    free(address);
}

void* PosixHeapAlloc(size_t bytes) {
    return malloc(bytes);
}

void PosixHeapFree(void* block) {
    free(block);
}

int PosixPathExists(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 ? 1 : 0;
}

void PosixGetLocalTime(kivLocalTime* out) {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    out->year = local.tm_year + 1900;
    out->month = local.tm_mon + 1;
    out->day = local.tm_mday;
    out->hour = local.tm_hour;
    out->minute = local.tm_min;
    out->second = local.tm_sec;
}

// Longest path a replacement works with, links followed.
const size_t PATH_CAPACITY = 4096;
// Links followed at most before giving up, as the system does.
const int MAX_LINKS = 40;
// Tries at a fresh temporary name before giving up.
const int NAME_TRIES = 100;

}  // namespace

struct kivReplacement {
    FILE* stream;
    int direct;  // 1: written into the target itself (a FIFO, a device)
    int sealed;  // 0: not yet; 1: sealed well; -1: sealing failed
    int hadTarget;
    struct stat previous;           // what stood at the target, when hadTarget
    char target[PATH_CAPACITY];     // the file replaced, links followed
    char temporary[PATH_CAPACITY];  // empty when direct
};

namespace {

// Copies `text` into `out`; false when it does not fit.
bool CopyPath(char* out, const char* text) {
    size_t length = strlen(text);
    if (length >= PATH_CAPACITY) {
        errno = ENAMETOOLONG;
        return false;
    }
    memcpy(out, text, length + 1);
    return true;
}

// Length of the folder part of `path`, its last slash included; 0 for a
// name in the current folder.
size_t FolderLength(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash == nullptr ? 0 : (size_t)(slash - path) + 1;
}

// Follows symbolic links at the end of `path` to the name of the file they
// lead to, which need not exist (a dangling link names the file to make).
// Folders on the way are the system's to resolve, which it does the same
// way for the temporary beside the file.
bool FollowLinks(const char* path, char* out) {
    if (!CopyPath(out, path)) {
        return false;
    }
    for (int followed = 0;; ++followed) {
        struct stat info;
        if (lstat(out, &info) != 0 || !S_ISLNK(info.st_mode)) {
            return true;
        }
        if (followed == MAX_LINKS) {
            errno = ELOOP;
            return false;
        }
        char link[PATH_CAPACITY];
        ssize_t length = readlink(out, link, sizeof link);
        if (length < 0) {
            return false;
        }
        if ((size_t)length >= sizeof link) {
            errno = ENAMETOOLONG;
            return false;
        }
        link[length] = '\0';
        if (link[0] == '/') {
            memcpy(out, link, (size_t)length + 1);
            continue;
        }
        // A relative link counts from the folder that holds it.
        size_t folder = FolderLength(out);
        if (folder + (size_t)length >= PATH_CAPACITY) {
            errno = ENAMETOOLONG;
            return false;
        }
        memcpy(out + folder, link, (size_t)length + 1);
    }
}

// Creates a fresh temporary in the folder of `target`; -1 on failure.
// `mode` is the permission the file is created with (the umask applies).
int CreateTemporary(const char* target, mode_t mode, char* out) {
    size_t folder = FolderLength(target);
    for (int attempt = 0; attempt < NAME_TRIES; ++attempt) {
        if (folder + KIV_TEMPORARY_NAME_SIZE > PATH_CAPACITY) {
            errno = ENAMETOOLONG;
            return -1;
        }
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        memcpy(out, target, folder);
        kivTemporaryName(((unsigned long long)getpid() << 32) ^ (unsigned long long)now.tv_nsec ^
                             ((unsigned long long)now.tv_sec << 20),
                         out + folder);
        int fd = open(out, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// Makes the data of the folder holding `path` (the rename) durable.
void SyncFolder(const char* path) {
    char folder[PATH_CAPACITY];
    size_t length = FolderLength(path);
    if (length == 0) {
        memcpy(folder, ".", 2);
    } else {
        memcpy(folder, path, length);
        folder[length] = '\0';
    }
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

kivReplacement* NewReplacement() {
    kivReplacement* replacement = (kivReplacement*)calloc(1, sizeof(kivReplacement));
    if (replacement == nullptr) {
        errno = ENOMEM;
    }
    return replacement;
}

void FreeReplacement(kivReplacement* replacement) {
    int saved = errno;
    free(replacement);
    errno = saved;
}

// Opens the target itself for writing, truncated; frees `r` on failure.
kivReplacement* OpenDirect(kivReplacement* r) {
    int fd = open(r->target, O_WRONLY | O_TRUNC | O_CLOEXEC);
    r->stream = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (r->stream == nullptr) {
        int saved = errno;
        if (fd >= 0) {
            close(fd);
        }
        FreeReplacement(r);
        errno = saved;
        return nullptr;
    }
    r->direct = 1;
    r->temporary[0] = '\0';
    return r;
}

// `newMode`: permission of a file that did not exist before, or null for
// the usual 0666 less the umask.
kivReplacement* BeginReplaceWithMode(const char* target, int binary, const mode_t* newMode) {
    (void)binary;  // POSIX text mode is binary
    if (target == nullptr || target[0] == '\0') {
        errno = ENOENT;
        return nullptr;
    }
    kivReplacement* r = NewReplacement();
    if (r == nullptr) {
        return nullptr;
    }
    if (!FollowLinks(target, r->target)) {
        FreeReplacement(r);
        return nullptr;
    }
    r->hadTarget = stat(r->target, &r->previous) == 0;
    if (!r->hadTarget && errno != ENOENT) {
        FreeReplacement(r);
        return nullptr;
    }
    if (r->hadTarget && S_ISDIR(r->previous.st_mode)) {
        errno = EISDIR;
        FreeReplacement(r);
        return nullptr;
    }
    if (r->hadTarget && !S_ISREG(r->previous.st_mode)) {
        // A FIFO or a device takes the data itself; nothing is renamed over it.
        return OpenDirect(r);
    }
    if (r->hadTarget) {
        // What the open of the old file would have said (also for root,
        // who may write it); the file itself is not changed by this.
        int probe = open(r->target, O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        if (probe < 0) {
            FreeReplacement(r);
            return nullptr;
        }
        close(probe);
    }
    // The temporary starts private; it takes its final permission once
    // written, so the new content is never more widely readable than the old.
    mode_t createMode = r->hadTarget || newMode != nullptr ? 0600 : 0666;
    int fd = CreateTemporary(r->target, createMode, r->temporary);
    if (fd < 0 && r->hadTarget && (errno == EACCES || errno == EPERM)) {
        // A writable file in a folder that takes no new file: written in
        // place, as an open-and-truncate would, since nothing else can be.
        return OpenDirect(r);
    }
    if (fd < 0) {
        FreeReplacement(r);
        return nullptr;
    }
    if (r->hadTarget) {
        if (fchown(fd, r->previous.st_uid, r->previous.st_gid) != 0) {
            // Another owner is for the privileged; the file stays ours.
        }
        fchmod(fd, r->previous.st_mode & 07777);
    } else if (newMode != nullptr) {
        fchmod(fd, *newMode & 07777);
    }
    r->stream = fdopen(fd, "w");
    if (r->stream == nullptr) {
        int saved = errno;
        close(fd);
        unlink(r->temporary);
        errno = saved;
        FreeReplacement(r);
        return nullptr;
    }
    return r;
}

kivReplacement* PosixBeginReplace(const char* target, int binary) {
    return BeginReplaceWithMode(target, binary, nullptr);
}

FILE* PosixReplacementStream(kivReplacement* replacement) {
    return replacement->stream;
}

int PosixSealReplace(kivReplacement* r) {
    if (r->sealed != 0) {
        return r->sealed > 0 ? 1 : 0;
    }
    int flushed = fflush(r->stream) == 0;
    int saved = errno;
    // A FIFO or terminal cannot be synced, and need not be.
    int synced = r->direct || fsync(fileno(r->stream)) == 0;
    if (flushed && !synced) {
        saved = errno;
    }
    int closed = fclose(r->stream) == 0;
    if (flushed && synced && !closed) {
        saved = errno;
    }
    r->stream = nullptr;
    r->sealed = flushed && synced && closed ? 1 : -1;
    errno = saved;
    return r->sealed > 0 ? 1 : 0;
}

int PosixCommitReplace(kivReplacement* r) {
    int ok = PosixSealReplace(r);
    if (ok && !r->direct) {
        ok = rename(r->temporary, r->target) == 0;
        if (ok) {
            SyncFolder(r->target);
        }
    }
    if (!ok && !r->direct) {
        int saved = errno;
        unlink(r->temporary);
        errno = saved;
    }
    FreeReplacement(r);
    return ok;
}

void PosixAbandonReplace(kivReplacement* r) {
    if (r->stream != nullptr) {
        fclose(r->stream);
    }
    if (!r->direct) {
        unlink(r->temporary);
    }
    FreeReplacement(r);
}

int PosixCopyFileReplacing(const char* from, const char* to) {
    FILE* source = fopen(from, "rb");
    if (source == nullptr) {
        return 0;
    }
    struct stat info;
    if (fstat(fileno(source), &info) != 0 || !S_ISREG(info.st_mode)) {
        fclose(source);
        return 0;
    }
    mode_t sourceMode = info.st_mode & 07777;
    kivReplacement* copy = BeginReplaceWithMode(to, 1, &sourceMode);
    if (copy == nullptr) {
        fclose(source);
        return 0;
    }
    int copied = kivCopyStream(source, copy->stream);
    fclose(source);
    if (!copied) {
        PosixAbandonReplace(copy);
        return 0;
    }
    return PosixCommitReplace(copy);
}

}  // namespace

const kivPlatformServices kivNativePlatform = {
    PosixGlobalAllocZeroed, PosixGlobalRelease, PosixHeapAlloc,         PosixHeapFree,
    PosixPathExists,        PosixGetLocalTime,  PosixCopyFileReplacing, PosixBeginReplace,
    PosixReplacementStream, kivWriteText,       PosixSealReplace,       PosixCommitReplace,
    PosixAbandonReplace,
};

const kivPlatformServices* kivPlatform = &kivNativePlatform;
