// The reference host keeps its state per process: one world, one model and
// shader module, one renderer, one clock and random source, each reset when
// a preview session opens. So one preview session at a time may hold it;
// whatever runs the plug-in (a run, a comparison's columns, sampled curves,
// a studio worker) does so through a session, one after another, and the
// studio gives each of its sessions a process of its own.
#ifndef PREVIEW_HOST_CLAIM_H
#define PREVIEW_HOST_CLAIM_H

namespace preview {

// Held by a session for its whole life.
class HostClaim {
public:
    // std::logic_error while another claim lives, which is left untouched.
    HostClaim();
    ~HostClaim();
    HostClaim(const HostClaim&) = delete;
    HostClaim& operator=(const HostClaim&) = delete;
};

}  // namespace preview

#endif
