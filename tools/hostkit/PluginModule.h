// A plug-in module loaded the way a host loads one: by path, then its one
// plain export CreateObjClass, which hands out the module's class object.
#ifndef HOSTKIT_PLUGIN_MODULE_H
#define HOSTKIT_PLUGIN_MODULE_H

#include <string>

class kivObjClass;

namespace hostkit {

class PluginModule {
public:
    PluginModule() = default;
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // Loads the module and finds its export; false with the reason in
    // `error` when either fails. An open module is closed first.
    bool Open(const std::string& path, std::string* error);
    // Unloads the module. Every object it made must be deleted before.
    void Close();
    const std::string& Path() const { return path_; }

    // A new class object from the export, or null.
    kivObjClass* CreateObjClass() const;

private:
    void* library_ = nullptr;
    void* entry_ = nullptr;
    std::string path_;
};

}  // namespace hostkit

#endif
