// The one seam between the framework and the operating system: global
// memory, the heap, and the file services that autosave and backup need.
// Each platform fills the table once; tests may put a wrapping table in
// its place to make single operations fail.
#ifndef KIV_PLATFORM_H
#define KIV_PLATFORM_H

#include <stddef.h>
#include <stdio.h>

struct kivLocalTime {
    int year;    // e.g. 2003
    int month;   // 1-12
    int day;     // 1-31
    int hour;    // 0-23
    int minute;  // 0-59
    int second;  // 0-59 (60 on a leap second)
};

struct kivPlatformServices {
    // Zero-filled movable global memory, locked for its address; null on failure.
    void* (*GlobalAllocZeroed)(size_t bytes);
    // Unlocks and frees a block from GlobalAllocZeroed.
    void (*GlobalRelease)(void* address);
    void* (*HeapAlloc)(size_t bytes);
    void (*HeapFree)(void* block);
    // 1 when a file or folder exists at `path`.
    int (*PathExists)(const char* path);
    void (*GetLocalTime)(kivLocalTime* out);
    // Copies a file, replacing `to` if it exists; 1 on success.
    int (*CopyFileReplacing)(const char* from, const char* to);
    // Creates or truncates `path` for writing in text mode; null on failure.
    FILE* (*CreateTextFile)(const char* path);
    // 1 when every character was written.
    int (*WriteText)(FILE* file, const char* text);
    // 1 when everything buffered reached the file and it closed.
    int (*CloseFile)(FILE* file);
    // Moves `from` over `to`, replacing it in one step where the system can; 1 on success.
    int (*ReplaceFile)(const char* from, const char* to);
    void (*RemoveFile)(const char* path);
};

// The services of the platform the library was built for.
extern const kivPlatformServices kivNativePlatform;
// The services in use; points at kivNativePlatform unless a test replaced it.
extern const kivPlatformServices* kivPlatform;

#endif
