// A DLL's export and import directories, read straight from its file.
#include <ctype.h>

#include "tests/support/ModuleTables.h"
#include "tests/support/PeImage.h"

namespace test {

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
