// Listing, thumbnails and the copy of an example.
#include "tools/explode-studio/Presets.h"

#include <filesystem>
#include <system_error>

#include "tools/explode-studio/StudioView.h"
#include "tools/explode-studio/WorkerProcess.h"

namespace studio {

using nlohmann::json;

namespace {

// Requests waiting for a thumbnail while another is made.
const int MAX_WAITING = 8;
// Thumbnails kept; past this many the cache starts again.
const size_t MAX_CACHED = 512;
// Copies of one example: name.txt, name-2.txt .. name-99.txt.
const int MAX_COPIES = 99;

// The length test comes first: for a text shorter than the tail the subtraction would wrap around.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// The check reports through an error code instead of throwing. An empty or missing folder leaves
// examples_ null, which List shows as an empty array and the other methods answer with 404.
Presets::Presets(const SessionContext& context, const std::string& examples) : context_(context) {
    std::error_code code;
    if (!examples.empty() && std::filesystem::is_directory(examples, code)) {
        examples_ = std::make_unique<Workspace>(examples);
    }
}

Presets::~Presets() = default;

Reply Presets::List() const {
    Reply reply;
    reply.json = {{"workspace", context_.workspace->List(".txt")},
                  {"examples", examples_ ? json(examples_->List(".txt")) : json::array()}};
    return reply;
}

// An unknown `from` is a bad request (400), while a known one without a folder is 404. The pointer
// stays owned by the context or by examples_.
const Workspace* Presets::Folder(const std::string& from, Reply* failure) const {
    if (from == "workspace") {
        return context_.workspace;
    }
    if (from == "examples") {
        if (examples_ == nullptr) {
            *failure = ErrorReply(404, "no examples folder");
        }
        return examples_.get();
    }
    *failure = ErrorReply(400, "from: expected workspace or examples");
    return nullptr;
}

// Starts a worker for this one picture and lets it go on return. Thumbnail calls this with
// makeMutex_ held but not cacheMutex_, so that cached pictures are still answered during the slow
// part.
bool Presets::Make(const Workspace& folder, const std::string& name, Made* made, Reply* failure) {
    // The worker reads beneath the effect's folder, where its model files are found.
    WorkerProcess worker(context_.workerProgram, {"--worker", "--module", context_.modulePath},
                         folder.Folder());
    worker.SetMemoryLimit(context_.workerMemoryBytes);
    std::string error;
    if (!worker.Start(&error)) {
        *failure = ErrorReply(500, error);
        return false;
    }
    View view;
    view.width = THUMBNAIL_CELL;
    view.height = THUMBNAIL_CELL;
    Message request;
    request.header = json{{"op", "thumbnail"},
                          {"effectPath", name},
                          {"view", ViewToJson(view)},
                          {"cell", THUMBNAIL_CELL},
                          {"frames", THUMBNAIL_FRAMES}}
                         .dump();
    Message reply;
    WorkerFailure why;
    if (!worker.Call(request, &reply, context_.deadlineMs, &why)) {
        *failure = ErrorReply(why.timedOut ? 504 : 500, why.message + " while making a thumbnail");
        return false;
    }
    // Parsing without exceptions gives a discarded value for bad text, so a garbled answer becomes
    // an error reply like a refusal.
    json answer = json::parse(reply.header, nullptr, false);
    if (answer.is_discarded() || !answer.is_object() || !answer.value("ok", false)) {
        *failure = ErrorReply(400, answer.is_object() ? answer.value("error", "refused")
                                                      : "the worker's answer was not understood");
        return false;
    }
    made->picture = std::move(reply.body);
    made->layout = answer.value("layout", "");
    return true;
}

// Looks in the cache, takes a place in the queue, waits for its turn to make, looks again and only
// then makes. cacheMutex_ is let go before makeMutex_ is waited for; holding it there would block
// those who need it to finish.
Reply Presets::Thumbnail(const std::string& from, const std::string& name, bool layout) {
    Reply failure;
    const Workspace* folder = Folder(from, &failure);
    if (folder == nullptr) {
        return failure;
    }
    if (!EndsWith(name, ".txt")) {
        return ErrorReply(400, "name: expected an effect file (.txt)");
    }
    std::string bytes;
    FileStamp stamp;
    // The stamp is taken before the worker reads the file. If the file changes in between, its
    // next stamp differs from the stored one and the thumbnail is made again.
    WorkspacePath path = folder->Read(name, &bytes, &stamp);
    if (path.status != 0) {
        return ErrorReply(path.status, path.error);
    }
    // Folder has let through only two values of `from`, so the same name in both folders gets two
    // keys.
    const std::string key = from + "/" + name;
    auto answer = [layout](const Made& made, const char* how) {
        Reply reply;
        reply.bytes = layout ? made.layout : made.picture;
        reply.contentType = layout ? "application/json" : "image/png";
        reply.headers = {{"X-Thumbnail", how}};
        return reply;
    };
    {
        std::lock_guard<std::mutex> lock(cacheMutex_);
        auto found = cache_.find(key);
        if (found != cache_.end() && found->second.stamp == stamp) {
            return answer(found->second, "cached");
        }
        // The count includes the request whose thumbnail is being made: with 8 counted, one is
        // made and seven wait, and the ninth gets 429.
        if (waiting_ >= MAX_WAITING) {
            return ErrorReply(429, "thumbnails are being made for " + std::to_string(MAX_WAITING) +
                                       " requests; wait for their answers");
        }
        ++waiting_;
    }
    std::lock_guard<std::mutex> making(makeMutex_);
    Made made;
    bool ok = false;
    bool cached = false;
    {
        // Another request may have made it while this one waited.
        std::lock_guard<std::mutex> lock(cacheMutex_);
        auto found = cache_.find(key);
        if (found != cache_.end() && found->second.stamp == stamp) {
            made = found->second;
            ok = cached = true;
        }
    }
    if (!ok) {
        made.stamp = stamp;
        ok = Make(*folder, name, &made, &failure);
    }
    // The place in the queue is given back before the result is looked at, so that a failed
    // thumbnail frees it too.
    std::lock_guard<std::mutex> lock(cacheMutex_);
    --waiting_;
    if (!ok) {
        return failure;
    }
    if (!cached) {
        // At 512 entries the whole cache goes and the new picture becomes its first entry. The
        // answer below comes from the local copy, so clearing does not touch it.
        if (cache_.size() >= MAX_CACHED) {
            cache_.clear();
        }
        cache_[key] = made;
    }
    return answer(made, cached ? "cached" : "made");
}

// A body that is not an object contains no name either, so it gets the 400 here.
Reply Presets::CopyExample(const json& body) {
    if (!body.contains("name") || !body["name"].is_string()) {
        return ErrorReply(400, "name: expected an example's name as a string");
    }
    if (examples_ == nullptr) {
        return ErrorReply(404, "no examples folder");
    }
    const std::string name = body["name"].get<std::string>();
    // A slash is refused because the copy goes into the workspace's top folder under this same
    // name.
    if (!EndsWith(name, ".txt") || name.find('/') != std::string::npos) {
        return ErrorReply(400, "name: expected an example's file name (.txt)");
    }
    std::string bytes;
    WorkspacePath example = examples_->Read(name, &bytes, nullptr);
    if (example.status != 0) {
        return ErrorReply(example.status,
                          example.status == 404 ? "no example " + name : example.error);
    }
    // Takes off ".txt": "smoke.txt" has 9 characters, so 5 stay and "smoke" is the stem; its
    // second copy is then "smoke-2.txt".
    const std::string stem = name.substr(0, name.size() - 4);
    // Two copies at once must not pick the same free name.
    std::lock_guard<std::mutex> lock(copyMutex_);
    for (int copy = 1; copy <= MAX_COPIES; ++copy) {
        const std::string target = copy == 1 ? name : stem + "-" + std::to_string(copy) + ".txt";
        // Only a name reported as missing counts as free; whatever else the status says, the next
        // number is tried.
        if (StatusBeneath(context_.workspace->Folder(), target) != FileStatus::MISSING) {
            continue;
        }
        WorkspacePath written = context_.workspace->Write(target, bytes);
        if (written.status != 0) {
            return ErrorReply(written.status, written.error);
        }
        Reply reply;
        reply.status = 201;
        reply.json = {{"effect", target}};
        return reply;
    }
    return ErrorReply(409, "no free name for a copy of " + name + " in the workspace");
}

}  // namespace studio
