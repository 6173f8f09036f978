// The few runtime pieces a module of the Microsoft ABI build needs, since it
// links no Microsoft runtime library: the DLL entry point with static
// constructors and a module-local exit list, the compiler's helpers
// (_fltused, _purecall, the stack probe _chkstk), the global allocation
// operators, single-precision sine and cosine, and C99 vsnprintf on top of
// msvcrt.dll, which has only the older _vsnprintf.
// Compiled without builtins, so nothing here is turned back into a call to
// itself.
#include <math.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdlib.h>

#include "msvc/MsvcRuntime.h"

extern "C" {

// Tells the linker that the module uses floating point; nothing reads it.
int _fltused = 0x9875;

// A call of a pure virtual operation has no meaningful way on.
int __cdecl _purecall(void) {
    abort();
}

}  // extern "C"

// Called in the prologue of every function whose frame passes 4 KB, with the
// frame's size in eax: touches the new frame a page at a time from the top,
// so each page is met while it is the stack's guard page, then lowers esp
// by that size itself and returns. Defined here because not every
// msvcrt.dll has it (wine's lacks it), and ntdll.dll, which has, is no
// import for a plug-in.
asm(".text\n"
    ".globl __chkstk\n"
    "__chkstk:\n"
    "    pushl %ecx\n"
    "    leal 8(%esp), %ecx\n"  // the caller's esp, as after the return
    "    cmpl $0x1000, %eax\n"
    "    jb 2f\n"
    "1:\n"
    "    subl $0x1000, %ecx\n"
    "    testl %eax, (%ecx)\n"
    "    subl $0x1000, %eax\n"
    "    cmpl $0x1000, %eax\n"
    "    jae 1b\n"
    "2:\n"
    "    subl %eax, %ecx\n"
    "    testl %eax, (%ecx)\n"
    "    movl %esp, %eax\n"
    "    movl %ecx, %esp\n"  // the new frame
    "    movl (%eax), %ecx\n"
    "    movl 4(%eax), %eax\n"  // the return address
    "    pushl %eax\n"
    "    retl\n");

namespace {

typedef void(__cdecl* InitFunction)(void);

// The compiler puts a pointer to each static constructor in .CRT$XCU; the
// linker sorts .CRT$XC* by name, so these two bracket them all. Entries
// may be null (padding).
#pragma section(".CRT$XCA", read)
#pragma section(".CRT$XCZ", read)
__declspec(allocate(".CRT$XCA")) const InitFunction firstInit = nullptr;
__declspec(allocate(".CRT$XCZ")) const InitFunction lastInit = nullptr;

// Functions registered with atexit, newest first; each module has its own.
struct ExitEntry {
    InitFunction function;
    ExitEntry* next;
};
ExitEntry* exitList = nullptr;

}  // namespace

extern "C" int __cdecl atexit(InitFunction function) {
    ExitEntry* entry = (ExitEntry*)malloc(sizeof(ExitEntry));
    if (entry == nullptr) {
        return -1;
    }
    entry->function = function;
    entry->next = exitList;
    exitList = entry;
    return 0;
}

void kivMsvcRunInitializers(void) {
    // Walked through volatile reads: the two markers are separate objects
    // to the compiler, and only the linker puts the table between them.
    const volatile InitFunction* entry = &firstInit;
    const volatile InitFunction* end = &lastInit;
    for (++entry; entry < end; ++entry) {
        InitFunction function = *entry;
        if (function != nullptr) {
            function();
        }
    }
}

void kivMsvcRunExitList(void) {
    while (exitList != nullptr) {
        ExitEntry* entry = exitList;
        exitList = entry->next;
        InitFunction function = entry->function;
        free(entry);
        function();
    }
}

namespace {

const unsigned long PROCESS_DETACH = 0;
const unsigned long PROCESS_ATTACH = 1;

}  // namespace

extern "C" int __stdcall _DllMainCRTStartup(void*, unsigned long reason, void*) {
    if (reason == PROCESS_ATTACH) {
        kivMsvcRunInitializers();
    } else if (reason == PROCESS_DETACH) {
        kivMsvcRunExitList();
    }
    return 1;
}

// Null when the heap is exhausted: the modules are built without exceptions.
void* operator new(size_t bytes) {
    return malloc(bytes != 0 ? bytes : 1);
}

void* operator new[](size_t bytes) {
    return malloc(bytes != 0 ? bytes : 1);
}

void operator delete(void* block) noexcept {
    free(block);
}

void operator delete[](void* block) noexcept {
    free(block);
}

void operator delete(void* block, size_t) noexcept {
    free(block);
}

void operator delete[](void* block, size_t) noexcept {
    free(block);
}

extern "C" {

// msvcrt.dll has only the double versions on 32-bit x86; Microsoft's own
// headers define these the same way.
float __cdecl sinf(float x) {
    return (float)sin((double)x);
}

float __cdecl cosf(float x) {
    return (float)cos((double)x);
}

_CRTIMP int __cdecl _vsnprintf(char* out, size_t capacity, const char* format, va_list args);
_CRTIMP int __cdecl _vscprintf(const char* format, va_list args);

// C99: always terminated when there is room for anything, and the result
// is the length of the whole text, whether or not it fitted. The headers'
// snprintf and vsnprintf come here.
int __cdecl __ms_vsnprintf(char* out, size_t capacity, const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    // _vsnprintf gives -1 when the text does not fit, and leaves it
    // unterminated when it fits exactly without the terminator.
    int written = capacity > 0 ? _vsnprintf(out, capacity, format, args) : -1;
    if (written < 0 || (size_t)written >= capacity) {
        if (capacity > 0) {
            out[capacity - 1] = '\0';
        }
        written = _vscprintf(format, again);
    }
    va_end(again);
    return written;
}

int __cdecl __ms_snprintf(char* out, size_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int written = __ms_vsnprintf(out, capacity, format, args);
    va_end(args);
    return written;
}

}  // extern "C"
