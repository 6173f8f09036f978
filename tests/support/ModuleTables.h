// What a module exports and which libraries it needs, read from its file
// as the system's loader sees them (the module is loaded through the host
// kit's PluginModule, as a host loads it).
#ifndef TEST_MODULE_TABLES_H
#define TEST_MODULE_TABLES_H

#include <string>
#include <vector>

namespace test {

// Names of the symbols a shared library exports (defined, dynamic).
std::vector<std::string> ExportedSymbols(const std::string& path);
// Libraries a shared library asks the loader for.
std::vector<std::string> NeededLibraries(const std::string& path);

// The file name under which a module of the host (gvsh, gvWorld, ...) is
// asked for: libgvsh.so, gvsh.dll.
std::string HostModuleFile(const std::string& module);
// Whether a needed library is one of the system's own, present on every
// machine: the C library and the system's core services (and a sanitizer
// build's runtimes).
bool IsSystemLibrary(const std::string& name);

}  // namespace test

#endif
