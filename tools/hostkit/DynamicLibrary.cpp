// Finding a module beside the program, the same on every system; the loader
// and the program's own path are in DynamicLibraryPosix.cpp and
// DynamicLibraryWin32.cpp.
#include "tools/hostkit/DynamicLibrary.h"

#include <sys/stat.h>

namespace hostkit {

std::string ModuleBesideProgram(const std::string& fileName) {
    std::string folder = ExecutableFolder();
    if (!folder.empty()) {
        std::string beside = folder + "/" + fileName;
        struct stat status;
        if (stat(beside.c_str(), &status) == 0) {
            return beside;
        }
    }
    return fileName;
}

}  // namespace hostkit
