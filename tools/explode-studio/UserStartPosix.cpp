// On POSIX systems the studio is started from a terminal, a script or a
// desktop entry that names its workspace: never alone, so it serves the
// folder it is given or the current one, as it always has.
#include "tools/explode-studio/UserStart.h"

namespace studio {

StartFacts SystemStartFacts() {
    return StartFacts();
}

bool OpenInBrowser(const std::string&) {
    return false;
}

}  // namespace studio
