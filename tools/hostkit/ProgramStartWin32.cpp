#include <windows.h>

#include <shellapi.h>

#include "tools/hostkit/ProgramStart.h"
#include "tools/hostkit/WideText.h"

namespace hostkit {

std::vector<std::string> StartProgram(int argc, char** argv) {
    SetConsoleOutputCP(CP_UTF8);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(Narrow(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

}  // namespace hostkit
