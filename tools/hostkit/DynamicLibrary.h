// The operating system's dynamic loader, reduced to what a host needs to
// load a plug-in module: open by path, look up an export, close. One small
// source file per system implements it.
#ifndef HOSTKIT_DYNAMIC_LIBRARY_H
#define HOSTKIT_DYNAMIC_LIBRARY_H

#include <string>

namespace hostkit {

// The loaded library, or null with the system's reason in `error`.
void* OpenLibrary(const std::string& path, std::string* error);
// Address of an exported symbol, or null.
void* LibrarySymbol(void* library, const char* name);
void CloseLibrary(void* library);
// Path of the running executable; empty when the system cannot tell.
std::string ExecutablePath();
// Folder of the running executable, without the trailing separator; empty
// when the system cannot tell.
std::string ExecutableFolder();
// The module `fileName` beside the running executable, where the build and
// the packages put it; else `fileName` alone, which the system's loader
// looks for on its own search path.
std::string ModuleBesideProgram(const std::string& fileName);

}  // namespace hostkit

#endif
