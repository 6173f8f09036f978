// What a tool's main does first on every system: its arguments as UTF-8,
// the text every path inside the tools is in. One source file per system.
#ifndef HOSTKIT_PROGRAM_START_H
#define HOSTKIT_PROGRAM_START_H

#include <string>
#include <vector>

namespace hostkit {

// The program's arguments, argv[0] first, as UTF-8: argv as it is on POSIX
// systems; on Windows those of the wide command line (argv has them in the
// ANSI code page, which cannot hold every name), with the console set to
// show UTF-8 output and the standard output and error in binary mode.
std::vector<std::string> StartProgram(int argc, char** argv);

// argv-style pointers into `arguments`, which must outlive them.
inline std::vector<char*> ArgumentPointers(std::vector<std::string>& arguments) {
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(&argument[0]);
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace hostkit

#endif
