// The presets panel's side of the server: the effect files of the workspace
// and the built-in examples, each with a small flipbook made once by a
// worker of its own and kept in memory by the file's stamp, and the copy of
// an example into the workspace, which is how an example gets edited: the
// examples' folder is only ever read.
#ifndef STUDIO_PRESETS_H
#define STUDIO_PRESETS_H

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/explode-studio/Session.h"
#include "tools/explode-studio/Workspace.h"

namespace studio {

// A thumbnail's flipbook: cells of this side, this many frames.
const int THUMBNAIL_CELL = 64;
const int THUMBNAIL_FRAMES = 16;

class Presets {
public:
    // `examples`: the examples' folder; one that is missing offers none.
    Presets(const SessionContext& context, const std::string& examples);
    ~Presets();
    Presets(const Presets&) = delete;
    Presets& operator=(const Presets&) = delete;

    // {workspace: [names], examples: [names]}.
    Reply List() const;
    // The flipbook of `name` in `from` ("workspace" or "examples"): its
    // picture, or with `layout` its JSON description. Made when the file's
    // stamp differs from the one it was made at; the header X-Thumbnail says
    // "made" or "cached".
    Reply Thumbnail(const std::string& from, const std::string& name, bool layout);
    // Copies the example body["name"] into the workspace's top folder under
    // its own name, or the first of name-2, name-3.. that is free: 201 with
    // {effect}.
    Reply CopyExample(const nlohmann::json& body);

private:
    struct Made {
        FileStamp stamp;
        std::string picture;
        std::string layout;
    };
    // The folder `from` names, or null with the reply to send.
    const Workspace* Folder(const std::string& from, Reply* failure) const;
    bool Make(const Workspace& folder, const std::string& name, Made* made, Reply* failure);

    const SessionContext& context_;
    std::unique_ptr<Workspace> examples_;
    std::mutex cacheMutex_;
    std::map<std::string, Made> cache_;  // by "from/name"
    // One thumbnail is made at a time; a few requests wait, more get 429.
    std::mutex makeMutex_;
    int waiting_ = 0;  // under cacheMutex_
    std::mutex copyMutex_;
};

}  // namespace studio

#endif
