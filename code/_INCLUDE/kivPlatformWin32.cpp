// Windows side of the platform seam: movable global memory locked for its
// address, and the system's file attribute, local time, copy and move
// services.
#include <windows.h>

#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "code/_INCLUDE/kivPlatform.h"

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

// Files only: a folder is not copied, whatever the system would make of it.
int Win32CopyFileReplacing(const char* from, const char* to) {
    WidePath source, target;
    if (!ToWidePath(from, &source) || !ToWidePath(to, &target)) {
        return 0;
    }
    DWORD attributes = GetFileAttributesW(source.text);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return 0;
    }
    return CopyFileW(source.text, target.text, FALSE) ? 1 : 0;
}

FILE* Win32CreateTextFile(const char* path) {
    WidePath wide;
    return ToWidePath(path, &wide) ? _wfopen(wide.text, L"w") : nullptr;
}

int Win32WriteText(FILE* file, const char* text) {
    return fputs(text, file) >= 0 ? 1 : 0;
}

// Flushed to the disk, as the save relies on before it replaces the target.
int Win32CloseFile(FILE* file) {
    int flushed = fflush(file) == 0;
    int committed = _commit(_fileno(file)) == 0;
    int closed = fclose(file) == 0;
    return flushed && committed && closed ? 1 : 0;
}

int Win32ReplaceFile(const char* from, const char* to) {
    WidePath source, target;
    if (!ToWidePath(from, &source) || !ToWidePath(to, &target)) {
        return 0;
    }
    return MoveFileExW(source.text, target.text, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 1
               : 0;
}

void Win32RemoveFile(const char* path) {
    WidePath wide;
    if (ToWidePath(path, &wide)) {
        DeleteFileW(wide.text);
    }
}

}  // namespace

const kivPlatformServices kivNativePlatform = {
    Win32GlobalAllocZeroed, Win32GlobalRelease, Win32HeapAlloc,         Win32HeapFree,
    Win32PathExists,        Win32GetLocalTime,  Win32CopyFileReplacing, Win32CreateTextFile,
    Win32WriteText,         Win32CloseFile,     Win32ReplaceFile,       Win32RemoveFile,
};

const kivPlatformServices* kivPlatform = &kivNativePlatform;
