// Loading a module from the plug-in folder, the one place where the sample
// host differs between Windows and Linux (ModuleLoaderWin32.cpp,
// ModuleLoaderPosix.cpp).
#ifndef KIV_SAMPLE_MODULE_LOADER_H
#define KIV_SAMPLE_MODULE_LOADER_H

#include <stddef.h>

// The file of module `name` in `folder`: "<folder>/<name>.dll" on Windows,
// "<folder>/lib<name>.so" on Linux; 0 when it does not fit.
int kivModulePath(char* out, size_t size, const char* folder, const char* name);
// The plug-in's file in `folder` (its own name, without the "lib" of the engine's modules).
int kivPluginPath(char* out, size_t size, const char* folder);

// Loads the module at `path` so that the modules it imports are looked for
// in its own folder first. Null on failure, with the system's reason in `error`.
void* kivLoadModule(const char* path, char* error, size_t errorSize);
void* kivFindFunction(void* module, const char* name);
void kivUnloadModule(void* module);

// The description in the version resource of the file at `path`, read
// without loading it: 1 when there is one, 0 when the file has none (a
// Linux module never does).
int kivModuleDescription(const char* path, char* out, size_t size);

#endif
