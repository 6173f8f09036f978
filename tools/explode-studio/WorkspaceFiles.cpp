// What the systems' file layers share: how a name splits into parts, and
// what a refusal says.
#include "tools/explode-studio/WorkspaceFiles.h"

#include <errno.h>
#include <string.h>

namespace studio {

// Splits a relative name into its parts and words a refusal for each FileStatus. The parts
// collected before a refusal stay in `parts`, so callers must drop them when SplitName returns
// false.
bool SplitName(const std::string& relative, std::vector<std::string>* parts) {
    if (relative.empty() || relative[0] == '/' || relative.find('\0') != std::string::npos) {
        return false;
    }
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) {
            end = relative.size();
        }
        const std::string part = relative.substr(start, end - start);
        if (part == "..") {
            return false;
        }
        if (!part.empty() && part != ".") {
            if (!NameAllowed(part)) {
                return false;
            }
            parts->push_back(part);
        }
        start = end + 1;
    }
    // A name such as `.` or `./` leaves no parts and is refused, so callers may take
    // `parts->back()` after true.
    return !parts->empty();
}

std::string FileStatusText(FileStatus status, const std::string& relative) {
    switch (status) {
        case FileStatus::OK:
            return "";
        case FileStatus::MISSING:
            return "no file " + relative + " in the workspace";
        case FileStatus::OUTSIDE:
            return relative + " is not in the workspace";
        case FileStatus::NOT_REGULAR:
            return "not a regular file: " + relative;
        case FileStatus::TOO_LARGE:
            return relative + " is larger than its limit";
        case FileStatus::LINKED:
            return relative + " has other hard links; writing it would change them too";
        case FileStatus::FAILED:
            break;
    }
    // FAILED reads errno here, so nothing between the failed call and this one may change it;
    // ReadBeneath and ReplaceBeneath restore it after closing their descriptors.
    return relative + ": " + strerror(errno);
}

}  // namespace studio
