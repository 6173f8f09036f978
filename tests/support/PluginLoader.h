// Loads the built plug-in module the way a host does and hands out its
// one export.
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

}  // namespace test

#endif
