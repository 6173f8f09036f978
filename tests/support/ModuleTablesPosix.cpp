// A module's dynamic symbol table and dependencies, read through binutils.
#include <stdio.h>

#include <sstream>

#include "tests/support/ModuleTables.h"

namespace test {
namespace {

// Runs nm and readelf through the shell and picks names out of the text they print.
// ExportedSymbols and NeededLibraries each hand a command to CommandLines and parse the returned
// lines in their own way. A pipe that cannot be opened gives no lines, so the result is then an
// empty list, as for a command that prints nothing.
std::vector<std::string> CommandLines(const std::string& command) {
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return lines;
    }
    char buffer[1024];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::string line(buffer);
        // The last line may come without a newline, so this strips only the line-end characters
        // that are there.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        lines.push_back(line);
    }
    pclose(pipe);
    return lines;
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

}  // namespace

std::vector<std::string> ExportedSymbols(const std::string& path) {
    std::vector<std::string> names;
    for (const std::string& line : CommandLines("nm -D --defined-only '" + path + "'")) {
        // "<address> <type> <name>"
        std::istringstream fields(line);
        std::string address, type, name;
        // All three fields must be present, so a shorter line is dropped: "0000000000001130 T Foo"
        // gives Foo.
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
        // Other entries carry brackets too, such as the library's own name, so the tag must match
        // as well. "(NEEDED) Shared library: [libm.so.6]" gives libm.so.6.
        if (open != std::string::npos && bracket != std::string::npos && close > bracket) {
            names.push_back(line.substr(bracket + 1, close - bracket - 1));
        }
    }
    return names;
}

std::string HostModuleFile(const std::string& module) {
    return "lib" + module + ".so";
}

bool IsSystemLibrary(const std::string& name) {
    // Matching by prefix accepts whatever version follows, as in libc.so.6.
    return StartsWith(name, "libc.so") || StartsWith(name, "libm.so") ||
           // sanitizer builds bring their runtimes
           StartsWith(name, "libasan") || StartsWith(name, "libubsan");
}

}  // namespace test
