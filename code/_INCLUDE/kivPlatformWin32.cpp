// Windows side of the platform seam: movable global memory locked for its
// address, and the system's file attribute, local time, copy and move
// services.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "code/_INCLUDE/kivPlatform.h"
#include "code/_INCLUDE/kivStreamCopy.h"
#include "code/_INCLUDE/kivTemporaryName.h"

namespace {

void* Win32GlobalAllocZeroed(size_t bytes) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (memory == nullptr) {
        return nullptr;
    }
    void* address = GlobalLock(memory);
    if (address == nullptr) {
        GlobalFree(memory);
    }
    return address;
}

void Win32GlobalRelease(void* address) {
    HGLOBAL memory = GlobalHandle(address);
    if (memory != nullptr) {
        GlobalUnlock(memory);
        GlobalFree(memory);
    }
}

void* Win32HeapAlloc(size_t bytes) {
    return malloc(bytes);
}

void Win32HeapFree(void* block) {
    free(block);
}

// Paths reach the system's wide-character services in their extended form
// ("\\?\C:\..."), which MAX_PATH does not limit: a module's file may have
// 255 characters, and the save's temporary beside it six more.
const DWORD WIDE_PATH_SIZE = 1024;

struct WidePath {
    wchar_t text[WIDE_PATH_SIZE];
};

// False when the path does not convert or does not fit.
bool ToWidePath(const char* path, WidePath* out) {
    wchar_t given[WIDE_PATH_SIZE];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, given, WIDE_PATH_SIZE) == 0) {
        return false;
    }
    wchar_t full[WIDE_PATH_SIZE];
    DWORD length = GetFullPathNameW(given, WIDE_PATH_SIZE, full, nullptr);
    if (length == 0 || length >= WIDE_PATH_SIZE) {
        return false;
    }
    const wchar_t* prefix = L"\\\\?\\";
    const wchar_t* rest = full;
    if (wcsncmp(full, L"\\\\?\\", 4) == 0 || wcsncmp(full, L"\\\\.\\", 4) == 0) {
        prefix = L"";  // already extended, or a device
    } else if (wcsncmp(full, L"\\\\", 2) == 0) {
        prefix = L"\\\\?\\UNC\\";  // \\server\share\... becomes \\?\UNC\server\share\...
        rest = full + 2;
    }
    if (wcslen(prefix) + wcslen(rest) >= WIDE_PATH_SIZE) {
        return false;
    }
    wcscpy(out->text, prefix);
    wcscat(out->text, rest);
    return true;
}

int Win32PathExists(const char* path) {
    WidePath wide;
    if (!ToWidePath(path, &wide)) {
        return 0;
    }
    return GetFileAttributesW(wide.text) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

void Win32GetLocalTime(kivLocalTime* out) {
    SYSTEMTIME local;
    GetLocalTime(&local);
    out->year = local.wYear;
    out->month = local.wMonth;
    out->day = local.wDay;
    out->hour = local.wHour;
    out->minute = local.wMinute;
    out->second = local.wSecond;
}

// Tries at a fresh temporary name before giving up.
const int NAME_TRIES = 100;

}  // namespace

struct kivReplacement {
    FILE* stream;
    int direct;  // 1: written into the target itself (a device)
    int sealed;  // 0: not yet; 1: sealed well; -1: sealing failed
    int hadTarget;
    DWORD attributes;    // the old file's, when hadTarget
    WidePath target;     // the file replaced, links followed where the system says
    WidePath temporary;  // empty when direct
};

namespace {

typedef DWORD(WINAPI* FinalPathFunction)(HANDLE, LPWSTR, DWORD, DWORD);

// The file a handle stands for, links followed; the service is looked up
// at run time, since systems before Vista lack it (and links with it).
void FollowToFinalPath(HANDLE file, WidePath* path) {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    FARPROC found =
        kernel != nullptr ? GetProcAddress(kernel, "GetFinalPathNameByHandleW") : nullptr;
    if (found == nullptr) {
        return;
    }
    FinalPathFunction finalPath;
    memcpy(&finalPath, &found, sizeof finalPath);
    wchar_t resolved[WIDE_PATH_SIZE];
    DWORD length = finalPath(file, resolved, WIDE_PATH_SIZE, 0);
    if (length > 0 && length < WIDE_PATH_SIZE) {
        wcscpy(path->text, resolved);
    }
}

// Length of the folder part of `path`, its last separator included.
size_t FolderLength(const wchar_t* path) {
    size_t folder = 0;
    for (size_t i = 0; path[i] != L'\0'; ++i) {
        if (path[i] == L'\\' || path[i] == L'/') {
            folder = i + 1;
        }
    }
    return folder;
}

// A different short name on every call, and across processes;
// A fresh temporary name, widened for the system's services.
void UniqueName(wchar_t* out) {
    LARGE_INTEGER ticks;
    QueryPerformanceCounter(&ticks);
    char name[KIV_TEMPORARY_NAME_SIZE];
    kivTemporaryName(
        ((unsigned long long)GetCurrentProcessId() << 32) ^ (unsigned long long)ticks.QuadPart,
        name);
    for (size_t i = 0; i < KIV_TEMPORARY_NAME_SIZE; ++i) {
        out[i] = (wchar_t)name[i];
    }
}

// Opens `file` as a C stream in the mode asked for; closes it on failure.
FILE* StreamOf(HANDLE file, int binary) {
    int fd = _open_osfhandle((intptr_t)file, _O_WRONLY | (binary ? _O_BINARY : _O_TEXT));
    if (fd < 0) {
        CloseHandle(file);
        return nullptr;
    }
    // Text mode said explicitly: the C runtime's default mode is the host's to set.
    FILE* stream = _fdopen(fd, binary ? "wb" : "wt");
    if (stream == nullptr) {
        _close(fd);
    }
    return stream;
}

kivReplacement* NewReplacement() {
    kivReplacement* replacement = (kivReplacement*)calloc(1, sizeof(kivReplacement));
    if (replacement == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return replacement;
}

void FreeReplacement(kivReplacement* replacement) {
    DWORD saved = GetLastError();
    free(replacement);
    SetLastError(saved);
}

// Writes into the target itself; frees `r` on failure.
kivReplacement* OpenDirect(kivReplacement* r, HANDLE file, int binary) {
    r->stream = StreamOf(file, binary);
    if (r->stream == nullptr) {
        FreeReplacement(r);
        return nullptr;
    }
    r->direct = 1;
    r->temporary.text[0] = L'\0';
    return r;
}

// `newAttributes`: the attributes of a file that did not exist before,
// or 0 for the system's default.
kivReplacement* BeginReplaceWithAttributes(const char* target, int binary, DWORD newAttributes) {
    if (target == nullptr || target[0] == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    kivReplacement* r = NewReplacement();
    if (r == nullptr) {
        return nullptr;
    }
    if (!ToWidePath(target, &r->target)) {
        FreeReplacement(r);
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    const DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (wcsncmp(r->target.text, L"\\\\.\\", 4) == 0) {
        // A device, such as NUL or CON.
        HANDLE device = CreateFileW(r->target.text, GENERIC_WRITE, SHARE_ALL, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (device == INVALID_HANDLE_VALUE) {
            FreeReplacement(r);
            return nullptr;
        }
        return OpenDirect(r, device, binary);
    }
    DWORD attributes = GetFileAttributesW(r->target.text);
    r->hadTarget = attributes != INVALID_FILE_ATTRIBUTES;
    if (!r->hadTarget) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) {
            FreeReplacement(r);
            return nullptr;
        }
    } else {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            FreeReplacement(r);
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        // What the open of the old file would have said; it also follows links.
        HANDLE old = CreateFileW(r->target.text, GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (old == INVALID_HANDLE_VALUE) {
            FreeReplacement(r);
            return nullptr;
        }
        if (GetFileType(old) != FILE_TYPE_DISK) {
            return OpenDirect(r, old, binary);
        }
        FollowToFinalPath(old, &r->target);
        CloseHandle(old);
        DWORD final = GetFileAttributesW(r->target.text);
        r->attributes = final != INVALID_FILE_ATTRIBUTES ? final : attributes;
    }
    size_t folder = FolderLength(r->target.text);
    HANDLE temporary = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < NAME_TRIES && temporary == INVALID_HANDLE_VALUE; ++attempt) {
        wchar_t name[KIV_TEMPORARY_NAME_SIZE];
        UniqueName(name);
        if (folder + wcslen(name) >= WIDE_PATH_SIZE) {
            FreeReplacement(r);
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return nullptr;
        }
        wcsncpy(r->temporary.text, r->target.text, folder);
        wcscpy(r->temporary.text + folder, name);
        temporary = CreateFileW(r->temporary.text, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        if (temporary == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    if (temporary == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (r->hadTarget && error == ERROR_ACCESS_DENIED) {
            // A writable file in a folder that takes no new file: written in
            // place, as an open-and-truncate would, since nothing else can be.
            HANDLE old = CreateFileW(r->target.text, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (old != INVALID_HANDLE_VALUE) {
                return OpenDirect(r, old, binary);
            }
        }
        FreeReplacement(r);
        SetLastError(error);
        return nullptr;
    }
    if (!r->hadTarget && newAttributes != 0) {
        r->attributes = newAttributes;
    }
    r->stream = StreamOf(temporary, binary);
    if (r->stream == nullptr) {
        DWORD error = GetLastError();
        DeleteFileW(r->temporary.text);
        FreeReplacement(r);
        SetLastError(error);
        return nullptr;
    }
    return r;
}

kivReplacement* Win32BeginReplace(const char* target, int binary) {
    return BeginReplaceWithAttributes(target, binary, 0);
}

FILE* Win32ReplacementStream(kivReplacement* replacement) {
    return replacement->stream;
}

// Flushed to the disk, as the replacement relies on before the rename.
int Win32SealReplace(kivReplacement* r) {
    if (r->sealed != 0) {
        return r->sealed > 0 ? 1 : 0;
    }
    int flushed = fflush(r->stream) == 0;
    int committed = r->direct || _commit(_fileno(r->stream)) == 0;
    int closed = fclose(r->stream) == 0;
    r->stream = nullptr;
    r->sealed = flushed && committed && closed ? 1 : -1;
    return r->sealed > 0 ? 1 : 0;
}

// Puts the temporary in place of the target; the old file's attributes
// (and, through ReplaceFileW, its security and streams) stay.
bool PutInPlace(kivReplacement* r) {
    // Given to the new file first as well: not every ReplaceFileW carries
    // them over (wine's does not).
    if (r->attributes != 0) {
        SetFileAttributesW(r->temporary.text, r->attributes & ~(DWORD)FILE_ATTRIBUTE_READONLY);
    }
    if (r->hadTarget && ReplaceFileW(r->target.text, r->temporary.text, nullptr,
                                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        return true;
    }
    if (!MoveFileExW(r->temporary.text, r->target.text,
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return false;
    }
    if (!r->hadTarget && (r->attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetFileAttributesW(r->target.text, r->attributes);
    }
    return true;
}

int Win32CommitReplace(kivReplacement* r) {
    int ok = Win32SealReplace(r);
    if (ok && !r->direct) {
        ok = PutInPlace(r) ? 1 : 0;
    }
    if (!ok && !r->direct) {
        DWORD error = GetLastError();
        DeleteFileW(r->temporary.text);
        SetLastError(error);
    }
    FreeReplacement(r);
    return ok;
}

void Win32AbandonReplace(kivReplacement* r) {
    if (r->stream != nullptr) {
        fclose(r->stream);
    }
    if (!r->direct) {
        DeleteFileW(r->temporary.text);
    }
    FreeReplacement(r);
}

// Files only: a folder is not copied, whatever the system would make of
// it. A new copy takes the source's attributes, as the system's copy does.
int Win32CopyFileReplacing(const char* from, const char* to) {
    WidePath source;
    if (!ToWidePath(from, &source)) {
        return 0;
    }
    DWORD attributes = GetFileAttributesW(source.text);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return 0;
    }
    FILE* input = _wfopen(source.text, L"rb");
    if (input == nullptr) {
        return 0;
    }
    kivReplacement* copy = BeginReplaceWithAttributes(to, 1, attributes);
    if (copy == nullptr) {
        fclose(input);
        return 0;
    }
    int copied = kivCopyStream(input, copy->stream);
    fclose(input);
    if (!copied) {
        Win32AbandonReplace(copy);
        return 0;
    }
    return Win32CommitReplace(copy);
}

}  // namespace

const kivPlatformServices kivNativePlatform = {
    Win32GlobalAllocZeroed, Win32GlobalRelease, Win32HeapAlloc,         Win32HeapFree,
    Win32PathExists,        Win32GetLocalTime,  Win32CopyFileReplacing, Win32BeginReplace,
    Win32ReplacementStream, kivWriteText,       Win32SealReplace,       Win32CommitReplace,
    Win32AbandonReplace,
};

const kivPlatformServices* kivPlatform = &kivNativePlatform;
