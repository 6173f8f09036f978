// Start and end of a module of the Microsoft ABI build, for the program
// entry point (MsvcProgramEntry.c); a DLL's entry point in MsvcRuntime.cpp
// calls them itself.
#ifndef KIV_MSVC_RUNTIME_H
#define KIV_MSVC_RUNTIME_H

#ifdef __cplusplus
extern "C" {
#endif

// Runs the static constructors of the module, in the linker's order.
void kivMsvcRunInitializers(void);
// Runs what atexit registered in this module, newest first.
void kivMsvcRunExitList(void);

#ifdef __cplusplus
}
#endif

#endif
