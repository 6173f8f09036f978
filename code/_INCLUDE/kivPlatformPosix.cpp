// POSIX side of the platform seam. Global memory is the C heap, zero-filled.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "code/_INCLUDE/kivPlatform.h"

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

int CopyContents(FILE* from, FILE* to) {
    char buffer[4096];
    for (;;) {
        size_t got = fread(buffer, 1, sizeof buffer, from);
        if (got > 0 && fwrite(buffer, 1, got, to) != got) {
            return 0;
        }
        if (got < sizeof buffer) {
            return ferror(from) ? 0 : 1;
        }
    }
}

// Copies through a temporary beside the target, so a failed copy never
// leaves a truncated file under the target's name.
int PosixCopyFileReplacing(const char* from, const char* to) {
    struct stat info;
    if (stat(from, &info) != 0 || !S_ISREG(info.st_mode)) {
        return 0;
    }
    char temporary[4096];
    if (snprintf(temporary, sizeof temporary, "%s.copy~", to) >= (int)sizeof temporary) {
        return 0;
    }
    FILE* source = fopen(from, "rb");
    if (source == nullptr) {
        return 0;
    }
    FILE* target = fopen(temporary, "wb");
    if (target == nullptr) {
        fclose(source);
        return 0;
    }
    int copied = CopyContents(source, target);
    fclose(source);
    if (fclose(target) != 0) {
        copied = 0;
    }
    if (copied && rename(temporary, to) == 0) {
        return 1;
    }
    remove(temporary);
    return 0;
}

FILE* PosixCreateTextFile(const char* path) {
    return fopen(path, "w");
}

int PosixWriteText(FILE* file, const char* text) {
    return fputs(text, file) >= 0 ? 1 : 0;
}

int PosixCloseFile(FILE* file) {
    int flushed = fflush(file) == 0;
    int synced = fsync(fileno(file)) == 0;
    int closed = fclose(file) == 0;
    return flushed && synced && closed ? 1 : 0;
}

int PosixReplaceFile(const char* from, const char* to) {
    return rename(from, to) == 0 ? 1 : 0;
}

void PosixRemoveFile(const char* path) {
    remove(path);
}

}  // namespace

const kivPlatformServices kivNativePlatform = {
    PosixGlobalAllocZeroed, PosixGlobalRelease, PosixHeapAlloc,      PosixHeapFree,
    PosixPathExists,        PosixGetLocalTime,  PosixCopyFileReplacing, PosixCreateTextFile,
    PosixWriteText,         PosixCloseFile,     PosixReplaceFile,    PosixRemoveFile,
};

const kivPlatformServices* kivPlatform = &kivNativePlatform;
