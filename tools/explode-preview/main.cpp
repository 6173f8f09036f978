// explode-preview: what does this explosion look like? Renders an effect
// file with the reference host into a contact sheet and an animated GIF.
#include "tools/explode-preview/CommandLine.h"

int main(int argc, char** argv) {
    return preview::RunCommandLine(argc, argv);
}
