// A worker's files. Everything the preview, the reference host and the
// module read for it (the effect file, the background image, model files)
// is opened beneath the workspace's folder under its rules (WorkspaceFiles.h),
// and the module saves into a folder only this process can reach, so that
// no link or swapped folder can lead a read or a write elsewhere.
#ifndef STUDIO_WORKER_FILES_H
#define STUDIO_WORKER_FILES_H

#include <stddef.h>

#include <string>
#include <vector>

class kivObjClass;

namespace studio {

// OBJ model files are read whole; none is larger than this.
const size_t MAX_MODEL_BYTES = 32 << 20;

// Takes the folder the worker was started in (the workspace) as the one
// every file is read beneath, for the rest of the process.
void KeepToWorkspace();

// `objClass`'s own Save into a private folder, under the file name `name`:
// the bytes it wrote, or false with why.
bool SaveAside(kivObjClass* objClass, const std::string& name, std::string* bytes,
               std::string* error);

// The warnings with what they say of `model` replaced by "not in the
// workspace" when the name is one the workspace's rules refuse, so that
// no warning tells what lies outside.
std::vector<std::string> WorkspaceModelWarnings(const std::vector<std::string>& warnings,
                                                const std::string& model);

}  // namespace studio

#endif
