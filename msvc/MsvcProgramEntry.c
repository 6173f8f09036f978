/* Entry point of a program of the Microsoft ABI build: static constructors,
   main, the program's exit list, then msvcrt's exit, which flushes the C
   library's streams. Programs here take no command-line arguments. C, as C
   lets a program call its own main. */
#include <stdlib.h>

#include "msvc/MsvcRuntime.h"

int main(void);

void __cdecl mainCRTStartup(void) {
    kivMsvcRunInitializers();
    int status = main();
    kivMsvcRunExitList();
    exit(status);
}
