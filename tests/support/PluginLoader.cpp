// dlopen-based loading of the plug-in, and a reading of its dynamic
// symbol table and dependencies through binutils.
#include "tests/support/PluginLoader.h"

#include <dlfcn.h>
#include <stdio.h>

#include <sstream>

namespace test {

PluginModule::PluginModule(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* message = dlerror();
        error_ = message != nullptr ? message : "dlopen failed";
    }
}

PluginModule::~PluginModule() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

void* PluginModule::Symbol(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

kivObjClass* PluginModule::CreateObjClass() const {
    using Entry = kivObjClass* (*)();
    void* entry = Symbol("CreateObjClass");
    if (entry == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Entry>(entry)();
}

namespace {

std::vector<std::string> CommandLines(const std::string& command) {
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return lines;
    }
    char buffer[1024];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        lines.push_back(line);
    }
    pclose(pipe);
    return lines;
}

}  // namespace

std::vector<std::string> ExportedSymbols(const std::string& path) {
    std::vector<std::string> names;
    for (const std::string& line : CommandLines("nm -D --defined-only '" + path + "'")) {
        // "<address> <type> <name>"
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name) {
            names.push_back(name);
        }
    }
    return names;
}

std::vector<std::string> NeededLibraries(const std::string& path) {
    std::vector<std::string> names;
    for (const std::string& line : CommandLines("readelf -d '" + path + "'")) {
        size_t open = line.find("(NEEDED)");
        size_t bracket = line.find('[');
        size_t close = line.find(']');
        if (open != std::string::npos && bracket != std::string::npos && close > bracket) {
            names.push_back(line.substr(bracket + 1, close - bracket - 1));
        }
    }
    return names;
}

}  // namespace test
