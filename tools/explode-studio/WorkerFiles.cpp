// The worker's readers, installed for the host kit and the reference host.
#include "tools/explode-studio/WorkerFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "code/_INCLUDE/kivQObjClass.h"
#include "host/reference/RefModel.h"
#include "render/ObjModel.h"
#include "tools/explode-studio/Workspace.h"
#include "tools/explode-studio/WorkspaceFiles.h"
#include "tools/hostkit/FileReader.h"

namespace studio {

namespace {

int root = -1;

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
    for (const std::string& candidate : {folder + name, name}) {
        const int fd = OpenBeneath(root, candidate, O_PATH);
        if (fd >= 0) {
            close(fd);
            return candidate;
        }
        if (errno != ENOENT) {
            return "";
        }
    }
    return name;
}

bool Refused(const std::string& model) {
    if (!render::IsObjFileName(model.c_str())) {
        return false;
    }
    const int fd = OpenBeneath(root, model, O_PATH);
    const int error = errno;
    if (fd >= 0) {
        close(fd);
        return false;
    }
    return error != ENOENT;
}

}  // namespace

void KeepToWorkspace() {
    root = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    hostkit::SetFileReader(
        [](const std::string& path, size_t cap, std::string* bytes, std::string* why) {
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
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        *error = "cannot save as '" + name + "'";
        return false;
    }
    const char* temp = getenv("TMPDIR");
    std::string folder =
        std::string(temp != nullptr && temp[0] == '/' ? temp : "/tmp") + "/explode-studio-XXXXXX";
    // mkdtemp makes it 0700 and new: nobody else can put anything in it.
    if (mkdtemp(&folder[0]) == nullptr) {
        *error = std::string("cannot make a folder to save in: ") + strerror(errno);
        return false;
    }
    const std::string path = folder + "/" + name;
    bool ok = objClass->Save(path.c_str()) == 1;
    if (!ok) {
        *error = std::string("the module could not save: ") + strerror(errno);
    } else {
        const int own = open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const FileStatus read = ReadBeneath(own, name, MAX_FILE_BYTES, bytes, nullptr);
        ok = read == FileStatus::OK;
        if (!ok) {
            *error = "cannot read what the module saved: " + Why(read);
        }
        if (own >= 0) {
            close(own);
        }
    }
    unlink(path.c_str());
    rmdir(folder.c_str());
    return ok;
}

std::vector<std::string> WorkspaceModelWarnings(const std::vector<std::string>& warnings,
                                                const std::string& model) {
    if (model.empty() || !Refused(model)) {
        return warnings;
    }
    std::vector<std::string> kept;
    for (const std::string& warning : warnings) {
        if (warning.compare(0, 6, "model ") != 0) {
            kept.push_back(warning);
        }
    }
    kept.push_back("model '" + model +
                   "' is not in the workspace: the explosions are drawn as sprites");
    return kept;
}

}  // namespace studio
