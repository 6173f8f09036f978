// The worker's side: one process per session that loads the plug-in like a
// host, owns the reference host and its renderer, and answers the server's
// requests (configure, set a parameter, a frame at an age, save, export)
// one at a time until the server closes the pipe.
#ifndef STUDIO_WORKER_H
#define STUDIO_WORKER_H

#include <string>

namespace studio {

// Serves requests on the worker's pipes (Pipes.h: `pipes` names them where
// the system needs it) and answers on them; the process's exit status.
int RunWorker(const std::string& modulePath, const std::string& pipes);

}  // namespace studio

#endif
