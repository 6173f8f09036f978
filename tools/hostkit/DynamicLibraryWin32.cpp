// The dynamic loader on Windows. A module's own imports (the host modules
// beside the plug-in) are looked for in the module's folder first, then the
// program's and the system's, never the current folder.
#include <windows.h>

#include "tools/hostkit/DynamicLibrary.h"
#include "tools/hostkit/WideText.h"

namespace hostkit {

namespace {

std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, (wchar_t*)&text, 0, nullptr);
    std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : Narrow(message);
}

}  // namespace

void* OpenLibrary(const std::string& path, std::string* error) {
    // A path with a folder is the module named; a bare name is searched.
    bool hasFolder = path.find_first_of("/\\:") != std::string::npos;
    DWORD flags = hasFolder ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
                            : LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
    std::wstring wide = Widen(path);
    if (hasFolder) {
        // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR wants a full path.
        wchar_t full[MAX_PATH * 4];
        DWORD length = GetFullPathNameW(wide.c_str(), sizeof full / sizeof full[0], full, nullptr);
        if (length > 0 && length < sizeof full / sizeof full[0]) {
            wide.assign(full, length);
        }
    }
    // No dialog box for a module that fails to load: the reason is printed.
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryExW(wide.c_str(), nullptr, flags);
    DWORD code = GetLastError();
    SetErrorMode(oldMode);
    if (library == nullptr && error != nullptr) {
        *error = SystemMessage(code);
    }
    return (void*)library;
}

void* LibrarySymbol(void* library, const char* name) {
    return library != nullptr ? (void*)GetProcAddress((HMODULE)library, name) : nullptr;
}

void CloseLibrary(void* library) {
    if (library != nullptr) {
        FreeLibrary((HMODULE)library);
    }
}

std::string ExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, &path[0], (DWORD)path.size());
        if (length == 0) {
            return std::string();
        }
        if (length < path.size()) {
            path.resize(length);
            return Narrow(path);
        }
        path.resize(path.size() * 2);
    }
}

std::string ExecutableFolder() {
    std::string path = ExecutablePath();
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace hostkit
