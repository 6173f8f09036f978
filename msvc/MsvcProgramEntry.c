/* Entry point of a program of the Microsoft ABI build: static constructors,
   main with the command line's arguments (split by msvcrt.dll), the
   program's exit list, then msvcrt's exit, which flushes the C library's
   streams. C, as C lets a program call its own main. */
#include <stdlib.h>

#include "msvc/MsvcRuntime.h"

/* msvcrt.dll's own splitting of the command line, as its startup code does it. */
typedef struct {
    int newMode;
} kivStartupInfo;
int __cdecl __getmainargs(int* argc, char*** argv, char*** environment, int expandWildcards,
                          kivStartupInfo* info);

int main(int argc, char** argv);

void __cdecl mainCRTStartup(void) {
    kivMsvcRunInitializers();
    int argc = 0;
    char** argv = NULL;
    char** environment = NULL;
    kivStartupInfo info = {0};
    __getmainargs(&argc, &argv, &environment, 0, &info);
    int status = main(argc, argv);
    kivMsvcRunExitList();
    exit(status);
}
