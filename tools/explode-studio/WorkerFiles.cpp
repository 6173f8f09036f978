// The worker's readers, installed for the host kit and the reference host.
#include "tools/explode-studio/WorkerFiles.h"

#include <errno.h>
#include <string.h>

#include <algorithm>

#include "code/_INCLUDE/kivQObjClass.h"
#include "host/reference/RefModel.h"
#include "render/ObjModel.h"
#include "tools/explode-studio/Workspace.h"
#include "tools/explode-studio/WorkspaceFiles.h"
#include "tools/hostkit/FileReader.h"
#include "tools/hostkit/Files.h"

namespace studio {

namespace {

// The folder the worker started in, for the rest of the process.
Folder root;

// OUTSIDE, NOT_REGULAR, TOO_LARGE and MISSING have fixed texts; any other status is described from
// errno, so call this before anything else can change errno.
std::string Why(FileStatus status) {
    switch (status) {
        case FileStatus::OUTSIDE:
            return "not in the workspace";
        case FileStatus::NOT_REGULAR:
            return "not a regular file";
        case FileStatus::TOO_LARGE:
            return "larger than its limit";
        case FileStatus::MISSING:
            return strerror(ENOENT);
        default:
            return strerror(errno);
    }
}

// Where a model name is read from: `folder` + `name` when that is there,
// else `name` (which may not be there either); empty for a name the rules
// refuse.
std::string ResolveModel(const std::string& folder, const std::string& name) {
    // No separator is added between the two parts: "models/" and "ship.obj" try "models/ship.obj"
    // first, then plain "ship.obj".
    for (const std::string& candidate : {folder + name, name}) {
        const FileStatus status = StatusBeneath(root, candidate);
        if (status == FileStatus::OK) {
            return candidate;
        }
        // Only a missing file moves the search on. A candidate that is there but refused ends it,
        // so the plain name is not tried in its place.
        if (status != FileStatus::MISSING) {
            return "";
        }
    }
    // Both were missing. The name itself is returned because an empty string would mean a refusal.
    return name;
}

// True for an OBJ name whose lookup fails for a reason other than absence. A missing file does not
// count, so the warnings about it stay as they were.
bool Refused(const std::string& model) {
    if (!render::IsObjFileName(model.c_str())) {
        return false;
    }
    const FileStatus status = StatusBeneath(root, model);
    return status != FileStatus::OK && status != FileStatus::MISSING;
}

}  // namespace

void KeepToWorkspace() {
    // Set before the readers are installed: they capture nothing and use `root` at each call.
    root = Folder::Open(".");
    hostkit::SetFileReader(
        [](const std::string& path, size_t cap, std::string* bytes, std::string* why) {
            // The caller's cap can lower the limit but not raise it above MAX_FILE_BYTES.
            const FileStatus status =
                ReadBeneath(root, path, std::min(cap, MAX_FILE_BYTES), bytes, nullptr);
            *why = status == FileStatus::TOO_LARGE
                       ? "larger than " + std::to_string(MAX_FILE_BYTES >> 20) + " MiB"
                       : Why(status);
            return status == FileStatus::OK;
        });
    ref::ModelFileSource source;
    source.resolve = ResolveModel;
    source.read = [](const std::string& file, std::string* text) {
        return ReadBeneath(root, file, MAX_MODEL_BYTES, text, nullptr) == FileStatus::OK;
    };
    ref::ModelSetFileSource(source);
}

bool SaveAside(kivObjClass* objClass, const std::string& name, std::string* bytes,
               std::string* error) {
    // The name is joined to the private folder's path below, so a slash or ".." in it could make
    // the module write outside that folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        !NameAllowed(name)) {
        *error = "cannot save as '" + name + "'";
        return false;
    }
    const std::string folder = hostkit::MakePrivateFolder("explode-studio-");
    if (folder.empty()) {
        *error = std::string("cannot make a folder to save in: ") + strerror(errno);
        return false;
    }
    const std::string path = folder + "/" + name;
    // Save reports success as exactly 1; any other result is taken as a failure.
    bool ok = objClass->Save(path.c_str()) == 1;
    if (!ok) {
        *error = std::string("the module could not save: ") + strerror(errno);
    } else {
        // Read beneath the private folder, not `root`, under the same size limit as workspace
        // files.
        const FileStatus read =
            ReadBeneath(Folder::Open(folder), name, MAX_FILE_BYTES, bytes, nullptr);
        ok = read == FileStatus::OK;
        if (!ok) {
            *error = "cannot read what the module saved: " + Why(read);
        }
    }
    // Reached whether the save and the read worked or not, since a failed save may leave a partial
    // file; the file goes before the folder that holds it.
    hostkit::RemoveFile(path);
    hostkit::RemoveFolder(folder);
    return ok;
}

std::vector<std::string> WorkspaceModelWarnings(const std::vector<std::string>& warnings,
                                                const std::string& model) {
    if (model.empty() || !Refused(model)) {
        return warnings;
    }
    std::vector<std::string> kept;
    for (const std::string& warning : warnings) {
        // Compares the first six characters, space included: "model 'a.obj' ..." is dropped, while
        // "models ..." and warnings shorter than that are kept.
        if (warning.compare(0, 6, "model ") != 0) {
            kept.push_back(warning);
        }
    }
    // Added once after the loop, however many warnings were dropped, even none.
    kept.push_back("model '" + model +
                   "' is not in the workspace: the explosions are drawn as sprites");
    return kept;
}

}  // namespace studio
