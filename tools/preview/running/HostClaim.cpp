// The one claim on the process's reference host.
#include "tools/preview/running/HostClaim.h"

#include <atomic>
#include <stdexcept>

namespace preview {

namespace {

std::atomic<bool> claimed{false};

}  // namespace

HostClaim::HostClaim() {
    if (claimed.exchange(true)) {
        throw std::logic_error(
            "a preview session is already open: the reference host has one state per process");
    }
}

HostClaim::~HostClaim() {
    claimed = false;
}

}  // namespace preview
