// explode-preview: what does this explosion look like? Renders an effect
// file with the reference host into a contact sheet and an animated GIF.
#include "tools/explode-preview/CommandLine.h"
#include "tools/hostkit/ProgramStart.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments = hostkit::StartProgram(argc, argv);
    std::vector<char*> pointers = hostkit::ArgumentPointers(arguments);
    return preview::RunCommandLine((int)arguments.size(), pointers.data());
}
