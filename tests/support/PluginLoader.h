// Loads the built plug-in module the way a host does and hands out its
// one export; reads what a module exports and which libraries it needs, as
// the system's loader sees them.
#ifndef TEST_PLUGIN_LOADER_H
#define TEST_PLUGIN_LOADER_H

#include <string>
#include <vector>

class kivObjClass;

namespace test {

class PluginModule {
public:
    explicit PluginModule(const std::string& path = KIV_PLUGIN_PATH);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    const std::string& Error() const { return error_; }
    // Address of an exported symbol, or null.
    void* Symbol(const char* name) const;
    // Calls the CreateObjClass export; null when it is missing or fails.
    kivObjClass* CreateObjClass() const;

private:
    void* handle_ = nullptr;
    std::string error_;
};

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
