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

// A file on its way to replacing another; the platform's own record.
struct kivReplacement;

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
    // Copies the regular file `from` to `to`, replacing `to` as
    // BeginReplace and CommitReplace do; a new copy takes the source's
    // permission bits. 1 on success.
    int (*CopyFileReplacing)(const char* from, const char* to);

    // Replacing a file. Begin follows a symbolic link at `target` to the
    // file it names (which is the file replaced; the link stays a link).
    // A target that exists and is not a regular file (a FIFO, a device)
    // is opened and written into directly, as an open-and-truncate would.
    // Otherwise the content goes to a temporary created exclusively, under
    // a short unique name, in the folder of the file replaced, and Commit
    // renames it over that file, so a failure at any step leaves the
    // complete old file. Begin gives null, with the system's error code
    // left (errno, GetLastError) and nothing touched, when the target is a
    // folder or may not be written by this process. `binary` 0: text mode.
    kivReplacement* (*BeginReplace)(const char* target, int binary);
    // The stream the new content is written to.
    FILE* (*ReplacementStream)(kivReplacement* replacement);
    // 1 when every character was written.
    int (*WriteText)(FILE* file, const char* text);
    // Flushes the content to the device and closes the stream; 1 when all
    // of that worked. A second call does nothing and gives the first result.
    int (*SealReplace)(kivReplacement* replacement);
    // Seals if not yet sealed, then puts the new file in place of the
    // target with the old file's permission bits (and owner, where the
    // process may set it) and flushes the folder; 1 on success. On failure
    // the temporary is removed and the target is as it was. Frees
    // `replacement` in every case.
    int (*CommitReplace)(kivReplacement* replacement);
    // Closes and removes the temporary; the target stays as it was (a
    // target written directly keeps what was written). Frees `replacement`.
    void (*AbandonReplace)(kivReplacement* replacement);
};

// The services of the platform the library was built for.
extern const kivPlatformServices kivNativePlatform;
// The services in use; points at kivNativePlatform unless a test replaced it.
extern const kivPlatformServices* kivPlatform;

#endif
