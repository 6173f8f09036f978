#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <wchar.h>

#include "tools/hostkit/Files.h"
#include "tools/hostkit/WideText.h"

namespace hostkit {

namespace {

// 100-nanosecond intervals from 1601 to 1970.
const int64_t UNIX_EPOCH_TICKS = 116444736000000000LL;

// The status of an open handle: its volume and file index tell files apart
// as a device and inode do.
FileStatus StatusOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) {
        errno = ENOENT;
        return FileStatus();
    }
    FileStatus status;
    status.exists = true;
    status.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.regular = !status.folder && GetFileType(handle) == FILE_TYPE_DISK;
    status.device = info.dwVolumeSerialNumber;
    status.index = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    status.size = ((uint64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow;
    int64_t ticks = (int64_t)(((uint64_t)info.ftLastWriteTime.dwHighDateTime << 32) |
                              info.ftLastWriteTime.dwLowDateTime) -
                    UNIX_EPOCH_TICKS;
    status.modifiedNs = ticks * 100;
    return status;
}

// errno for the system's last error, as the C library would set it.
void SetErrnoFromSystem() {
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            errno = ENOENT;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            errno = EACCES;
            break;
        default:
            errno = EIO;
            break;
    }
}

}  // namespace

FileStatus StatusOf(const std::string& path) {
    // Neither read nor write access: only the file's information, which
    // even a file another program holds open gives; a folder needs backup
    // semantics to be opened at all.
    HANDLE handle =
        CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromSystem();
        return FileStatus();
    }
    FileStatus status = StatusOfHandle(handle);
    CloseHandle(handle);
    return status;
}

FileStatus StatusOfOpen(int descriptor) {
    return StatusOfHandle((HANDLE)_get_osfhandle(descriptor));
}

int OpenForReading(const std::string& path) {
    return _wopen(Widen(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

FILE* OpenFile(const std::string& path, const char* mode) {
    return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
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

}  // namespace hostkit
