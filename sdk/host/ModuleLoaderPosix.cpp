// Linux: dlopen by path. The plug-in finds the engine's modules in its own
// folder through its $ORIGIN run path (or takes those the host loaded).
#include <dlfcn.h>

#include <stdio.h>

#include "sdk/host/ModuleLoader.h"

int kivModulePath(char* out, size_t size, const char* folder, const char* name) {
    int length = snprintf(out, size, "%s/lib%s.so", folder, name);
    return length > 0 && (size_t)length < size;
}

int kivPluginPath(char* out, size_t size, const char* folder) {
    int length = snprintf(out, size, "%s/cusExplode.so", folder);
    return length > 0 && (size_t)length < size;
}

void* kivLoadModule(const char* path, char* error, size_t errorSize) {
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        snprintf(error, errorSize, "%s", dlerror());
    }
    return module;
}

void* kivFindFunction(void* module, const char* name) {
    return dlsym(module, name);
}

void kivUnloadModule(void* module) {
    dlclose(module);
}

int kivModuleDescription(const char*, char* out, size_t size) {
    if (size > 0) {
        out[0] = '\0';
    }
    return 0;
}
