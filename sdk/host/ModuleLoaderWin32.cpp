// Windows: LoadLibraryExW with LOAD_WITH_ALTERED_SEARCH_PATH and a full
// path, so that the plug-in's own imports (gvsh.dll, ...) are looked for in
// the plug-in's folder before anywhere else. LoadLibraryA("plugins\\...")
// would look for them beside the program instead, and fail with error 126
// when they are only in the plug-in folder.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "sdk/host/ModuleLoader.h"

namespace {

const int PATH_CAPACITY = MAX_PATH;

// The full path of `path` in UTF-16; 0 when it does not convert or fit.
int FullWidePath(const char* path, wchar_t* out, DWORD size) {
    wchar_t wide[PATH_CAPACITY];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, PATH_CAPACITY) == 0) {
        return 0;
    }
    DWORD length = GetFullPathNameW(wide, size, out, nullptr);
    return length > 0 && length < size;
}

}  // namespace

int kivModulePath(char* out, size_t size, const char* folder, const char* name) {
    int length = snprintf(out, size, "%s\\%s.dll", folder, name);
    return length > 0 && (size_t)length < size;
}

int kivPluginPath(char* out, size_t size, const char* folder) {
    return kivModulePath(out, size, folder, "cusExplode");
}

void* kivLoadModule(const char* path, char* error, size_t errorSize) {
    static wchar_t full[PATH_CAPACITY];
    if (!FullWidePath(path, full, PATH_CAPACITY)) {
        snprintf(error, errorSize, "%s: path too long", path);
        return nullptr;
    }
    HMODULE module = LoadLibraryExW(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        snprintf(error, errorSize, "%s: LoadLibraryExW failed with error %lu", path,
                 (unsigned long)GetLastError());
    }
    return (void*)module;
}

void* kivFindFunction(void* module, const char* name) {
    return (void*)GetProcAddress((HMODULE)module, name);
}

void kivUnloadModule(void* module) {
    FreeLibrary((HMODULE)module);
}

// GetFileVersionInfoW reads the resource without running the file, so a DLL
// of the other ABI can be refused before it is loaded.
int kivModuleDescription(const char* path, char* out, size_t size) {
    static wchar_t full[PATH_CAPACITY];
    static unsigned char info[4096];
    out[0] = '\0';
    if (!FullWidePath(path, full, PATH_CAPACITY)) {
        return 0;
    }
    DWORD infoSize = GetFileVersionInfoSizeW(full, nullptr);
    if (infoSize == 0 || infoSize > sizeof info || !GetFileVersionInfoW(full, 0, infoSize, info)) {
        return 0;
    }
    // The package's DLLs are U.S. English, Unicode (040904B0).
    void* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info, L"\\StringFileInfo\\040904B0\\FileDescription", &text, &length) ||
        length == 0) {
        return 0;
    }
    return WideCharToMultiByte(CP_ACP, 0, (const wchar_t*)text, -1, out, (int)size, nullptr,
                               nullptr) > 0;
}
