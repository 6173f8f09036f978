// Loading a plug-in module and calling its export.
#include "tools/hostkit/PluginModule.h"

#include "tools/hostkit/DynamicLibrary.h"

namespace hostkit {

PluginModule::~PluginModule() {
    Close();
}

bool PluginModule::Open(const std::string& path, std::string* error) {
    // Closing first means a failed open leaves the object empty rather than still holding the
    // earlier module.
    Close();
    std::string reason;
    void* library = OpenLibrary(path, &reason);
    if (library == nullptr) {
        if (error != nullptr) {
            *error = "cannot load module " + path + ": " + reason;
        }
        return false;
    }
    void* entry = LibrarySymbol(library, "CreateObjClass");
    if (entry == nullptr) {
        CloseLibrary(library);
        if (error != nullptr) {
            *error = "module " + path + " has no CreateObjClass export";
        }
        return false;
    }
    // The members are set only after both steps succeeded, so entry_ is non-null only while its
    // library is loaded.
    library_ = library;
    entry_ = entry;
    path_ = path;
    return true;
}

void PluginModule::Close() {
    CloseLibrary(library_);
    // entry_ points into the module just unloaded; clearing it makes CreateObjClass return null
    // instead of calling code that is gone.
    library_ = nullptr;
    entry_ = nullptr;
    path_.clear();
}

kivObjClass* PluginModule::CreateObjClass() const {
    using Entry = kivObjClass* (*)();
    return entry_ != nullptr ? reinterpret_cast<Entry>(entry_)() : nullptr;
}

}  // namespace hostkit
