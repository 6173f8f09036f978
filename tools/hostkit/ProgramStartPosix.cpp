/*
 * Copies argv into strings byte for byte, without any conversion.
 */
#include "tools/hostkit/ProgramStart.h"

namespace hostkit {

std::vector<std::string> StartProgram(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace hostkit
