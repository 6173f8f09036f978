/* The little that Visual C++'s runtime libraries give a module and
   msvcrt.dll does not, for build-msvc.sh, which links with clang and
   lld-link against msvcrt.dll alone. A build with Visual C++ links its own
   runtime library and leaves this file out.

   Compiled once for the DLLs and once, with KIV_SAMPLE_PROGRAM, for the
   program. Neither runs static constructors or an atexit list: the sample's
   modules have none. */
#include <stdarg.h>
#include <stdlib.h>

/* Tells the linker that floating point is used; Visual C++'s library defines it. */
int _fltused = 0x9875;

/* mingw-w64's stdio.h makes snprintf a call of this. Here the text is
   always terminated and one that does not fit gives -1. */
_CRTIMP int __cdecl _vsnprintf(char* out, size_t capacity, const char* format, va_list args);

int __cdecl __ms_vsnprintf(char* out, size_t capacity, const char* format, va_list args) {
    int written = capacity > 0 ? _vsnprintf(out, capacity, format, args) : -1;
    if (capacity > 0 && (written < 0 || (size_t)written >= capacity)) {
        out[capacity - 1] = '\0';
        written = -1;
    }
    return written;
}

#ifdef KIV_SAMPLE_PROGRAM

/* msvcrt.dll's own splitting of the command line. */
typedef struct {
    int newMode;
} kivStartupInfo;
int __cdecl __getmainargs(int* argc, char*** argv, char*** environment, int expandWildcards,
                          kivStartupInfo* info);

int main(int argc, char** argv);

void __cdecl mainCRTStartup(void) {
    int argc = 0;
    char** argv = NULL;
    char** environment = NULL;
    kivStartupInfo info = {0};
    __getmainargs(&argc, &argv, &environment, 0, &info);
    /* msvcrt's exit flushes the C library's streams. */
    exit(main(argc, argv));
}

#else

int __stdcall _DllMainCRTStartup(void* module, unsigned long reason, void* reserved) {
    (void)module;
    (void)reason;
    (void)reserved;
    return 1;
}

#endif
