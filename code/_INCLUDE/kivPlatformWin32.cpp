// Windows side of the platform seam: movable global memory locked for its
// address, and the system's file attribute, local time and copy services.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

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

int Win32PathExists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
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

int Win32CopyFileReplacing(const char* from, const char* to) {
    return CopyFileA(from, to, FALSE) ? 1 : 0;
}

FILE* Win32CreateTextFile(const char* path) {
    return fopen(path, "w");
}

int Win32WriteText(FILE* file, const char* text) {
    return fputs(text, file) >= 0 ? 1 : 0;
}

int Win32CloseFile(FILE* file) {
    int flushed = fflush(file) == 0;
    int closed = fclose(file) == 0;
    return flushed && closed ? 1 : 0;
}

int Win32ReplaceFile(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 1 : 0;
}

void Win32RemoveFile(const char* path) {
    DeleteFileA(path);
}

}  // namespace

const kivPlatformServices kivNativePlatform = {
    Win32GlobalAllocZeroed, Win32GlobalRelease, Win32HeapAlloc,         Win32HeapFree,
    Win32PathExists,        Win32GetLocalTime,  Win32CopyFileReplacing, Win32CreateTextFile,
    Win32WriteText,         Win32CloseFile,     Win32ReplaceFile,       Win32RemoveFile,
};

const kivPlatformServices* kivPlatform = &kivNativePlatform;
