// The dynamic loader on Windows: LoadLibrary, which resolves a module's
// imports as it loads it, so a broken module fails here, not mid-frame.
#include "tools/hostkit/DynamicLibrary.h"

#include <windows.h>

#include <algorithm>

namespace hostkit {

void* OpenLibrary(const std::string& path, std::string* error) {
    // The loader wants backslashes; the build names files with forward ones.
    std::string native = path;
    std::replace(native.begin(), native.end(), '/', '\\');
    HMODULE library = LoadLibraryA(native.c_str());
    if (library == nullptr && error != nullptr) {
        *error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    }
    return library;
}

void* LibrarySymbol(void* library, const char* name) {
    if (library == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) {
    if (library != nullptr) {
        FreeLibrary(static_cast<HMODULE>(library));
    }
}

std::string ExecutablePath() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return length == 0 || length >= sizeof path ? std::string() : std::string(path, length);
}

std::string ExecutableFolder() {
    std::string path = ExecutablePath();
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace hostkit
