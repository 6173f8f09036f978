#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <stdio.h>

#include "tools/hostkit/ProgramStart.h"
#include "tools/hostkit/WideText.h"

namespace hostkit {

std::vector<std::string> StartProgram(int argc, char** argv) {
    SetConsoleOutputCP(CP_UTF8);
    // The bytes written are the bytes that arrive, as on POSIX systems: a
    // PNG to standard output stays a PNG, and lines end in "\n" alone.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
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
