// LoadLibrary-based loading of the plug-in, and a reading of its export
// and import directories straight from the DLL file.
#include <windows.h>

#include <ctype.h>

#include <algorithm>

#include "tests/support/PeImage.h"
#include "tests/support/PluginLoader.h"

namespace test {

PluginModule::PluginModule(const std::string& path) {
    // The loader wants backslashes; the build names files with forward ones.
    std::string native = path;
    std::replace(native.begin(), native.end(), '/', '\\');
    HMODULE module = LoadLibraryA(native.c_str());
    if (module == nullptr) {
        error_ = "LoadLibrary failed with error " + std::to_string(GetLastError());
    }
    handle_ = module;
}

PluginModule::~PluginModule() {
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
    }
}

void* PluginModule::Symbol(const char* name) const {
    if (handle_ == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::vector<std::string> ExportedSymbols(const std::string& path) {
    return ReadPeTables(path).exports;
}

std::vector<std::string> NeededLibraries(const std::string& path) {
    return ReadPeTables(path).imports;
}

std::string HostModuleFile(const std::string& module) {
    return module + ".dll";
}

bool IsSystemLibrary(const std::string& name) {
    // Windows compares library names without regard to case.
    std::string lower = name;
    for (char& c : lower) {
        c = (char)tolower((unsigned char)c);
    }
    return lower == "kernel32.dll" || lower == "msvcrt.dll" ||
           lower.compare(0, 15, "api-ms-win-crt-") == 0;
}

}  // namespace test
