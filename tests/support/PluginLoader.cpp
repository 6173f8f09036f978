// What loading the plug-in means on every system; the loader itself and
// the reading of a module's tables are in PluginLoaderPosix.cpp and
// PluginLoaderWin32.cpp.
#include "tests/support/PluginLoader.h"

namespace test {

kivObjClass* PluginModule::CreateObjClass() const {
    using Entry = kivObjClass* (*)();
    void* entry = Symbol("CreateObjClass");
    if (entry == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Entry>(entry)();
}

}  // namespace test
