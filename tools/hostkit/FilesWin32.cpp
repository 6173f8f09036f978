/*
 * Carries the shared file calls out on Windows: paths are widened for the wide-character calls,
 * and names the system returns are narrowed again. Status by path opens a handle, has
 * StatusOfHandle read it and closes it; status by descriptor goes to the same function through the
 * handle beneath. Failures of direct system calls are turned into errno values by
 * ErrnoOfSystemError, while the C runtime's calls set errno themselves, so callers see one kind of
 * error either way.
 */
#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <wchar.h>

#include <random>

#include "tools/hostkit/FilesWin32.h"
#include "tools/hostkit/WideText.h"

namespace hostkit {

namespace {

// 100-nanosecond intervals from 1601 to 1970.
const int64_t UNIX_EPOCH_TICKS = 116444736000000000LL;

// To be called straight after the failing call, since a later system call may replace the code
// that GetLastError returns.
void SetErrnoFromSystem() {
    errno = ErrnoOfSystemError(GetLastError());
}

// The status of `path`, opened with `flags`. Neither read nor write
// access: only the file's information, which even a file another program
// holds open gives; a folder needs backup semantics to be opened at all.
FileStatus StatusOfPath(const std::string& path, DWORD flags) {
    HANDLE handle =
        CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromSystem();
        return FileStatus();
    }
    FileStatus status = StatusOfHandle(handle);
    CloseHandle(handle);
    return status;
}

}  // namespace

// Takes INVALID_HANDLE_VALUE as well, which is what _get_osfhandle gives for a bad descriptor.
// Whatever the cause of failure, errno becomes ENOENT. The handle stays open and remains the
// caller's.
FileStatus StatusOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) {
        errno = ENOENT;
        return FileStatus();
    }
    FileStatus status;
    status.exists = true;
    status.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A reparse point that names another file (a symbolic link, a junction)
    // is a link; others (a file kept in the cloud, deduplicated) are the
    // file itself.
    FILE_ATTRIBUTE_TAG_INFO tag;
    // The order matters: `tag` is filled by the second condition and read by the third. If the tag
    // cannot be had, the file counts as no link.
    status.link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                  GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
                  IsReparseTagNameSurrogate(tag.ReparseTag);
    // The file type test keeps out pipes and consoles, which have handles too.
    status.regular = !status.folder && !status.link && GetFileType(handle) == FILE_TYPE_DISK;
    status.device = info.dwVolumeSerialNumber;
    // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    status.index = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    status.size = ((uint64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow;
    // File times count 100-nanosecond ticks from 1601. A time of 116444736010000000 is 10000000
    // ticks past 1970, which times 100 gives 1000000000 ns, one second. Earlier times come out
    // negative.
    int64_t ticks = (int64_t)(((uint64_t)info.ftLastWriteTime.dwHighDateTime << 32) |
                              info.ftLastWriteTime.dwLowDateTime) -
                    UNIX_EPOCH_TICKS;
    status.modifiedNs = ticks * 100;
    return status;
}

// Several system codes share one errno value, such as a file locked by another program and one
// without permission, both EACCES. A code not listed becomes EIO, so EIO does not prove a device
// error.
int ErrnoOfSystemError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            return EIO;
    }
}

FileStatus StatusOf(const std::string& path) {
    return StatusOfPath(path, 0);
}

FileStatus StatusOfName(const std::string& path) {
    // The flag opens the link itself, so a link whose target is gone still has a status.
    return StatusOfPath(path, FILE_FLAG_OPEN_REPARSE_POINT);
}

std::string RealPath(const std::string& path) {
    // Opened without FILE_FLAG_OPEN_REPARSE_POINT, so the handle is that of the file at the end of
    // the links, and the path must exist.
    HANDLE handle =
        CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromSystem();
        return "";
    }
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, &name[0], (DWORD)name.size(), 0);
    // When the name fits, the call returns its length without the closing zero; when it does not,
    // the size needed with the zero. A name of 300 characters returns 301 at first; after the
    // resize the second call returns 300, which is below the size and so a success.
    if (length >= name.size()) {
        name.resize(length);
        length = GetFinalPathNameByHandleW(handle, &name[0], (DWORD)name.size(), 0);
    }
    // Taken before CloseHandle, which may replace the error code.
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (length == 0 || length >= name.size()) {
        errno = ErrnoOfSystemError(error);
        return "";
    }
    name.resize(length);
    // The system's own form of a path to the drive or the share.
    const std::wstring share = L"\\\\?\\UNC\\";
    const std::wstring local = L"\\\\?\\";
    // The share prefix begins with the local one, so it has to be tested first; otherwise a share
    // would come out as "UNC\server\dir". "\\?\UNC\server\dir" becomes "\\server\dir" and
    // "\\?\C:\dir" becomes "C:\dir", before the separators are turned round.
    if (name.compare(0, share.size(), share) == 0) {
        name = L"\\\\" + name.substr(share.size());
    } else if (name.compare(0, local.size(), local) == 0) {
        name = name.substr(local.size());
    }
    for (wchar_t& c : name) {
        c = c == L'\\' ? L'/' : c;
    }
    return Narrow(name);
}

FileStatus StatusOfOpen(int descriptor) {
    return StatusOfHandle((HANDLE)_get_osfhandle(descriptor));
}

int OpenForReading(const std::string& path) {
    // Binary mode, or the runtime would turn CRLF into LF and take a Ctrl-Z for the end of the
    // file.
    return _wopen(Widen(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

FILE* OpenFile(const std::string& path, const char* mode) {
    return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
}

std::string MakePrivateFolder(const std::string& prefix) {
    // The user's own temporary folder, which the system gives to that user alone.
    wchar_t temp[MAX_PATH + 1];
    // The path returned ends in a backslash, so the prefix is added below without a separator.
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) {
        SetErrnoFromSystem();
        return "";
    }
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string folder =
            Narrow(std::wstring(temp, length)) + prefix + std::to_string(random() % 100000000);
        // Creating fails when the name is taken, so a folder returned from here is new. A taken
        // name leads to another try with another number, up to 16 in all; any other error ends the
        // search at once.
        if (CreateDirectoryW(Widen(folder).c_str(), nullptr)) {
            return folder;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            SetErrnoFromSystem();
            return "";
        }
    }
    errno = EEXIST;
    return "";
}

bool MakeFolder(const std::string& path) {
    return _wmkdir(Widen(path).c_str()) == 0;
}

bool RemoveFile(const std::string& path) {
    return _wunlink(Widen(path).c_str()) == 0;
}

bool RemoveFolder(const std::string& path) {
    return _wrmdir(Widen(path).c_str()) == 0;
}

// Both separators count, even mixed in one path: "C:\a/b.txt" gives "C:\a/".
std::string FolderPart(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace hostkit
