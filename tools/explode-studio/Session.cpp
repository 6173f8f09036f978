// A session's operations: each checks its input, asks the worker, and only
// on the worker's success takes the change into the session, so that a
// crash or a refusal leaves the last good settings to restart from.
#include "tools/explode-studio/Session.h"

#include <ctype.h>
#include <string.h>
#include <math.h>
#include <strings.h>

#include <algorithm>
#include <utility>

#include "code/_INCLUDE/kivQModule.h"
#include "tools/preview/drawing/BackgroundImage.h"
#include "render/ObjModel.h"
#include "tools/preview/formats/OptionValues.h"
#include "tools/preview/running/PreviewSettings.h"
#include "tools/hostkit/EffectFile.h"
#include "tools/hostkit/Files.h"
#include "tools/hostkit/NumberText.h"

namespace studio {

using nlohmann::json;

namespace {

using Overrides = std::vector<std::pair<std::string, std::string>>;

// Names match whatever their case: "Size" and "size" are one parameter.
bool SameName(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Each override becomes a two-element array, such as ["size","4"], and not an object's member, so
// the order is kept.
json OverridesJson(const Overrides& overrides) {
    json list = json::array();
    for (const auto& item : overrides) {
        list.push_back({item.first, item.second});
    }
    return list;
}

// Replaces an earlier edit in place, so that a name has one entry; TextOf stops at the first it
// finds.
void SetEdit(Overrides* edits, const std::string& name, const std::string& text) {
    for (auto& item : *edits) {
        if (SameName(item.first, name)) {
            item.second = text;
            return;
        }
    }
    edits->emplace_back(name, text);
}

// RFC 6266: a plain fallback name, and the name itself in UTF-8, encoded.
std::string ContentDisposition(const std::string& name) {
    // Two bytes C3 A9 (an accented letter in UTF-8) become "__" in the plain name and "%C3%A9" in
    // the encoded one. Quotes and backslashes turn into underscores too, since they would end or
    // alter the quoted string.
    static const char HEX[] = "0123456789ABCDEF";
    std::string plain, encoded;
    for (unsigned char c : name) {
        // The test for 0 is needed because strchr also finds the terminator of its string. The
        // byte is unsigned, as isalnum and the shift below require.
        const bool token = isalnum(c) || (c != 0 && strchr("!#$&+-.^_`|~", c) != nullptr);
        plain += c >= 0x20 && c < 0x7F && c != '"' && c != '\\' ? (char)c : '_';
        if (token) {
            encoded += (char)c;
        } else {
            encoded += '%';
            encoded += HEX[c >> 4];
            encoded += HEX[c & 15];
        }
    }
    return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}

// A frame as the worker is asked for it: one request that asks the same
// is the same JSON, which is how a frame drawn ahead is known.
json FrameRequest(int age, const std::string& format) {
    return {{"op", "frame"}, {"age", age}, {"format", format}};
}

}  // namespace

// Line breaks become spaces, so that a message put together from a worker's or parser's text stays
// one line. Presets builds its refusals with this too.
Reply ErrorReply(int status, const std::string& message) {
    std::string line = message;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    Reply reply;
    reply.status = status;
    reply.json = {{"error", line}};
    return reply;
}

Session::Session(std::string id, const SessionContext& context)
    : lastUsed(std::chrono::steady_clock::now()), id_(std::move(id)), context_(context) {}

Session::~Session() = default;

// Gives the side a new worker that knows nothing yet: a Configure has to follow before it can
// draw. On failure the pointer is null again, which Call reports as a worker that is not running.
bool Session::Launch(Side* side, Reply* failure) {
    // An answer still owed by the former worker will not come from the new one; a request left
    // here would make the next Call wait for it.
    side->ahead = nullptr;
    side->worker = std::make_unique<WorkerProcess>(
        context_.workerProgram,
        std::vector<std::string>{"--worker", "--module", context_.modulePath},
        context_.workspace->Folder());
    side->worker->SetMemoryLimit(context_.workerMemoryBytes);
    std::string error;
    if (!side->worker->Start(&error)) {
        *failure = ErrorReply(500, error);
        side->worker.reset();
        return false;
    }
    return true;
}

// Marks the whole session as failed, whichever side it was, so that Call refuses every request
// until Restart. Returns false so that callers can return its result directly. A worker that ran
// out of time gives 504, any other end 500.
bool Session::WorkerFailed(Side* side, const WorkerFailure& why, const std::string& doing,
                           Reply* failure) {
    failed_ = true;
    failedDoing_ = doing;
    failure_ = (side->worker == nullptr ? std::string("the worker is not running") : why.message) +
               " while " + doing;
    *failure = ErrorReply(why.timedOut ? 504 : 500, failure_);
    failure->json["doing"] = doing;
    return false;
}

// Tells two kinds of failure apart. A worker that does not answer goes through WorkerFailed and
// stops the session; an answer with "ok" false is only a refusal, gives 400 and leaves the session
// usable. An answer that does not parse gives 500, also without stopping the session.
bool Session::Receive(Side* side, const std::string& doing, json* answer, std::string* body,
                      Reply* failure) {
    Message reply;
    WorkerFailure why;
    if (!side->worker->Receive(&reply, context_.deadlineMs, &why)) {
        return WorkerFailed(side, why, doing, failure);
    }
    *answer = json::parse(reply.header, nullptr, false);
    if (answer->is_discarded() || !answer->is_object()) {
        *failure = ErrorReply(500, "the worker's answer was not understood while " + doing);
        return false;
    }
    if (!answer->value("ok", false)) {
        *failure = ErrorReply(400, answer->value("error", "refused"));
        return false;
    }
    // Callers that expect no bytes pass null, and the body is dropped.
    if (body != nullptr) {
        *body = std::move(reply.body);
    }
    return true;
}

// Sends one request and waits for its answer. The protocol carries no request numbers, so answers
// are matched by order alone: an answer still owed for a frame drawn ahead has to be read before
// anything else is sent.
bool Session::Call(Side* side, const json& request, const std::string& doing, json* answer,
                   std::string* body, Reply* failure) {
    if (failed_) {
        *failure = ErrorReply(409, failure_ + "; restart the session");
        failure->json["doing"] = failedDoing_;
        return false;
    }
    if (side->worker == nullptr) {
        return WorkerFailed(side, WorkerFailure(), doing, failure);
    }
    if (!side->ahead.is_null()) {
        // After FrameAhead asked for age 200 as rgba, a Frame for 200 and rgba builds equal JSON
        // and takes the early answer. A Frame for 250 reads that answer too, drops it and sends
        // its own request.
        const bool same = side->ahead == request;
        // Cleared before the read: whatever comes of it, no answer is owed any more.
        side->ahead = nullptr;
        json early;
        std::string bytes;
        if (Receive(side, doing, &early, &bytes, failure) && same) {
            *answer = std::move(early);
            if (body != nullptr) {
                *body = std::move(bytes);
            }
            return true;
        }
        // Another request's turn: the frame drawn ahead is not the one
        // asked for, or it was refused, which this request's answer says again.
        if (same || failed_) {
            return false;
        }
    }
    Message message;
    message.header = request.dump();
    WorkerFailure why;
    if (!side->worker->Send(message, &why)) {
        return WorkerFailed(side, why, doing, failure);
    }
    return Receive(side, doing, answer, body, failure);
}

// Sends the request without waiting and remembers it in `ahead`; the answer stays in the pipe for
// the next Call on this side. One at a time: while an answer is owed, a second request is not
// sent.
void Session::FrameAhead(Side* side, const json& request) {
    if (failed_ || side->worker == nullptr || !side->ahead.is_null()) {
        return;
    }
    Message message;
    message.header = request.dump();
    WorkerFailure why;
    if (side->worker->Send(message, &why)) {
        side->ahead = request;
    } else {
        // The next request reports the worker's end.
        Reply ignored;
        // The reply is dropped, but the session is marked as failed, so the state that SetParam
        // answers with right afterwards already says "error".
        WorkerFailed(side, why,
                     "drawing the frame at " + request.value("age", json(0)).dump() + " ms",
                     &ignored);
    }
}

// Takes what the worker says about its settings into the side. Parameters are replaced only when
// the answer carries them; the user's edits are left alone.
void Session::Absorb(Side* side, const json& answer) {
    if (answer.contains("params")) {
        side->params.clear();
        for (const json& item : answer["params"]) {
            side->params.push_back(
                {item.value("name", ""), item.value("type", 0), item.value("text", "")});
        }
    }
    side->warnings = answer.value("warnings", json::array());
    // Every answer absorbed follows a change of the class or the view.
    side->curves = nullptr;
    // Both sides draw their versions from one counter, so a version number does not stand for two
    // different sets of curves, even after a Swap.
    side->curvesVersion = ++lastCurvesVersion_;
    side->runEndMs = answer.value("runEndMs", 0);
    side->frameMs = answer.value("frameMs", 33);
}

// Has the side's worker take the effect file, the overrides and the view together. It uses effect_
// and view_ as they stand, so a caller that opens another file sets effect_ first and puts it back
// on failure.
bool Session::Configure(Side* side, const Overrides& overrides, const std::string& doing,
                        Reply* failure) {
    json request = {{"op", "configure"},
                    {"effectPath", EffectPath()},
                    {"overrides", OverridesJson(overrides)},
                    {"view", ViewToJson(view_)}};
    json answer;
    if (!Call(side, request, doing, &answer, nullptr, failure)) {
        return false;
    }
    // Has to come before the model's path is looked up, because TextOf finds the model's name
    // among the parameters stored here.
    Absorb(side, answer);
    // The worker read the model file again.
    modelStamp_ = StampOf(ModelAbsolute());
    modelError_ = FileError();
    return true;
}

// Relative: the worker, started in the workspace, opens it beneath its folder.
std::string Session::EffectPath() const {
    return effect_;
}

// A model file named by the effect: beside the effect file, else in the
// workspace's top folder, as the worker (started there) finds it.
std::string Session::ModelAbsolute() const {
    // A text that is not the name of an OBJ file gives an empty path, and so does a file found in
    // neither place.
    std::string model = TextOf(edited_, "model");
    if (!render::IsObjFileName(model.c_str())) {
        return "";
    }
    for (const std::string& candidate : {preview::ModelAssetRoot(effect_) + model, model}) {
        WorkspacePath path = context_.workspace->Resolve(candidate);
        if (path.status == 0 && StampOf(path.absolute).exists) {
            return path.absolute;
        }
    }
    return "";
}

// The edit wins over the text the worker reported, so a value reads back as it was typed. An
// unknown name gives an empty text, the same as a parameter that is empty.
std::string Session::TextOf(const Side& side, const std::string& name) const {
    for (const auto& edit : side.edits) {
        if (SameName(edit.first, name)) {
            return edit.second;
        }
    }
    for (const Param& param : side.params) {
        if (SameName(param.name, name)) {
            return param.text;
        }
    }
    return "";
}

// Lists the text of every parameter that has one, edited or not. With this list a new worker gets
// back to the present values even when the effect file has changed since. Parameters of the two
// types left out are not sent.
Overrides Session::FullOverrides(const Side& side) const {
    Overrides overrides;
    for (const Param& param : side.params) {
        if (param.type != PARAM_NOTEXT && param.type != PARAM_CUSTOM) {
            overrides.emplace_back(param.name, TextOf(side, param.name));
        }
    }
    return overrides;
}

// Reads and parses on the server's side, so that Start, Open and Reload can refuse a bad file
// before a worker is asked. The stamp belongs to the bytes that were parsed.
bool Session::ReadEffect(const std::string& path, hostkit::EffectFile* effect, FileStamp* stamp,
                         Reply* failure) {
    std::string text;
    WorkspacePath read = context_.workspace->Read(path, &text, stamp);
    if (read.status != 0) {
        *failure = ErrorReply(read.status, read.error);
        return false;
    }
    std::string error;
    if (!hostkit::ParseEffectText(text, path, effect, &error)) {
        *failure = ErrorReply(400, error);
        return false;
    }
    return true;
}

// Remembers the texts as the worker wrote them, because State compares them as text: "4.50000"
// equals "4.50000" but not "4.5".
void Session::MarkSaved() {
    saved_.clear();
    for (const Param& param : edited_.params) {
        saved_.emplace_back(param.name, param.text);
    }
}

// Kept by position, not by name: State pairs defaults_[i] with params[i] and falls back to the
// present text past the end.
void Session::TakeDefaults() {
    defaults_.clear();
    for (const Param& param : edited_.params) {
        defaults_.push_back(param.text);
    }
}

// The file is read before a worker is launched, so a wrong path costs no process. An empty name
// starts without a file.
Reply Session::Start(const std::string& effect) {
    Reply failure;
    hostkit::EffectFile parsed;
    FileStamp stamp;
    if (!effect.empty() && !ReadEffect(effect, &parsed, &stamp, &failure)) {
        return failure;
    }
    effect_ = effect;
    effectStamp_ = stamp;
    linesNotKept_ = parsed.linesNotKept;
    if (!Launch(&edited_, &failure) ||
        !Configure(&edited_, {}, effect.empty() ? "starting" : "opening " + effect, &failure)) {
        return failure;
    }
    // Both snapshots need the parameters that Configure has just brought in.
    MarkSaved();
    TakeDefaults();
    Reply created = State();
    created.status = 201;
    return created;
}

// Once set, diskChanged_ stays until Open, Save or Reload clears it, even if the file gets its old
// content back. A path that no longer resolves counts as changed.
void Session::NoticeEffectChange() {
    if (!effect_.empty() && !diskChanged_) {
        WorkspacePath path = context_.workspace->Resolve(effect_);
        if (path.status != 0 || StampOf(path.absolute) != effectStamp_) {
            diskChanged_ = true;
        }
    }
}

// True only when the path still resolves and no file is there; a path that is refused is not taken
// for a deleted file.
bool Session::EffectGone() const {
    if (effect_.empty()) {
        return false;
    }
    WorkspacePath path = context_.workspace->Resolve(effect_);
    return path.status == 0 && !StampOf(path.absolute).exists;
}

namespace {

// The same value in two texts: "4.5" in a file is the module's "4.50000".
bool SameValue(const std::string& a, const std::string& b) {
    double x = 0, y = 0;
    const bool numbers = hostkit::ReadNumber(a, &x) == hostkit::NumberRead::OK &&
                         hostkit::ReadNumber(b, &y) == hostkit::NumberRead::OK;
    return numbers ? x == y : a == b;
}

}  // namespace

// A sprite much wider than the view (twice, so that a soft-edged one that
// merely fills the frame is not meant) shows only a flat patch of its middle,
// or nothing at all: said beside the view, which the preview's own checks do
// not know. Models and a framed run (the camera moves back) are left to the
// picture.
json Session::Warnings() const {
    // Starts from the worker's own warnings, and each early return gives those alone.
    json warnings = edited_.warnings;
    if (!TextOf(edited_, "model").empty() || view_.frameAll || edited_.params.empty()) {
        return warnings;
    }
    double size = 0;
    if (hostkit::ReadNumber(TextOf(edited_, "size"), &size) != hostkit::NumberRead::OK) {
        return warnings;
    }
    // With size 20 a sprite is 1000 units across. A camera 200 units from its target with a 90
    // degree field sees 2 * 200 * tan(45 degrees) = 400 units there; 1000 is more than twice that,
    // so the warning is added. Size 10 gives 500 and no warning.
    const double across = size * 50;
    const ref::Camera& camera = view_.camera;
    const double dx = camera.position[0] - camera.target[0];
    const double dy = camera.position[1] - camera.target[1];
    const double dz = camera.position[2] - camera.target[2];
    // The height seen at the target's distance. Half the field's angle in radians is degrees * pi
    // / 360.
    const double tall = 2 * sqrt(dx * dx + dy * dy + dz * dz) * tan(camera.fovDegrees * M_PI / 360);
    // The shorter side counts: a view of 240 by 320 takes 0.75 of the height, a view wider than
    // tall the full height.
    const double view = tall * std::min(1.0, (double)view_.width / view_.height);
    if (isfinite(across) && across > 2 * view) {
        warnings.push_back("a sprite is " + preview::FormatNumber(across) +
                           " units across, more than twice the view's " +
                           preview::FormatNumber(view) +
                           " at the camera's target: only its middle shows");
    }
    return warnings;
}

// Names the parameters whose lines in the changed file hold another value than the session. A
// parameter without a line, or with only a commented-out one, is not named. The file is read only
// once a change was noticed, so an ordinary State does not pay for it.
json Session::DiskDiffers() {
    json names = json::array();
    hostkit::EffectFile parsed;
    FileStamp stamp;
    Reply ignored;
    // A file gone from disk fails to read: nothing differs.
    if (!diskChanged_ || !ReadEffect(effect_, &parsed, &stamp, &ignored)) {
        return names;
    }
    for (const Param& param : edited_.params) {
        for (const hostkit::EffectSetting& setting : parsed.settings) {
            if (!setting.commentedOut && SameName(setting.name, param.name) &&
                !SameValue(setting.value, param.text)) {
                names.push_back(param.name);
                // One differing line is enough, or a name set twice in the file could be listed
                // twice.
                break;
            }
        }
    }
    return names;
}

// A model file that changed or is gone since it was read; a reload that
// was refused is tried again only once the file changes again.
bool Session::ModelChanged() const {
    if (!render::IsObjFileName(TextOf(edited_, "model").c_str())) {
        return false;
    }
    const FileStamp stamp = StampOf(ModelAbsolute());
    return stamp != modelStamp_ && stamp != modelTried_;
}

// A path that does not resolve gives the empty stamp, so an image that becomes unreachable differs
// from the one last read.
FileStamp Session::ImageStamp() const {
    WorkspacePath image = context_.workspace->Resolve(view_.backgroundImage);
    return image.status == 0 ? StampOf(image.absolute) : FileStamp();
}

bool Session::ImageChanged() const {
    return !view_.backgroundImage.empty() && ImageStamp() != imageStamp_;
}

// State lists these as changes still to be taken in; TakeFileChanges does that on the next Frame
// or Pin.
std::vector<std::string> Session::ChangedFiles() const {
    std::vector<std::string> changed;
    if (ModelChanged()) {
        changed.push_back(TextOf(edited_, "model"));
    }
    if (ImageChanged()) {
        changed.push_back(view_.backgroundImage);
    }
    return changed;
}

// Called by Frame and Pin before they use a worker. A file that cannot be taken does not fail
// their request: the reason goes into imageError_ or modelError_, and State reports it.
void Session::TakeFileChanges() {
    if (failed_) {
        return;
    }
    // An image that changed and still decodes is read again; one that no
    // longer does (or is gone) keeps the picture last read.
    if (ImageChanged()) {
        // Taken before the check and stored whatever its result. A broken image is thus tried once
        // per change, not on every frame, and a change during the check is noticed next time.
        const FileStamp stamp = ImageStamp();
        Reply failure;
        // The view is the same as before; it is sent so that the workers read the image again. It
        // is not sent when the image does not decode.
        const bool read =
            CheckImage(view_.backgroundImage, &imageStamp_, &failure) && SendView(view_, &failure);
        imageStamp_ = stamp;
        imageError_ =
            read ? FileError() : FileError{view_.backgroundImage, failure.json.value("error", "")};
    }
    // A model file that changed is simply loaded again: it holds no edits.
    // One that is gone leaves the model last read in the workers.
    if (!failed_ && ModelChanged()) {
        const std::string model = ModelAbsolute();
        const std::string name = TextOf(edited_, "model");
        modelTried_ = StampOf(model);
        Reply failure;
        if (model.empty()) {
            modelError_ = {name, "not found in the workspace; the model last read is drawn"};
        } else if (!Configure(&edited_, FullOverrides(edited_), "loading the changed model again",
                              &failure) ||
                   (comparing_ &&
                    !Configure(&pinned_, FullOverrides(pinned_),
                               "loading the changed model again for side A", &failure))) {
            // Set after the Configure calls, because one that succeeds clears modelError_: side
            // A's failure would otherwise be lost behind the edited side's success.
            modelError_ = {name, failure.json.value("error", "")};
        }
    }
}

// Builds the full description of the session that most operations answer with. It asks no worker,
// so it works in a failed session too. The file is checked first, because several of the fields
// below depend on diskChanged_.
Reply Session::State() {
    NoticeEffectChange();
    json params = json::array();
    const bool drawsModel = !TextOf(edited_, "model").empty();
    for (size_t i = 0; i < edited_.params.size(); ++i) {
        const Param& param = edited_.params[i];
        params.push_back(DescribeParam(param.name, param.type, param.text,
                                       i < defaults_.size() ? defaults_[i] : param.text,
                                       context_.offers, drawsModel));
    }
    // Compares texts, not numbers. A parameter without a saved text makes the session dirty as
    // well.
    bool dirty = false;
    for (const Param& param : edited_.params) {
        auto saved = std::find_if(saved_.begin(), saved_.end(), [&](const auto& item) {
            return SameName(item.first, param.name);
        });
        dirty = dirty || saved == saved_.end() || saved->second != param.text;
    }
    json differs = json::array();
    json pinnedValues = json::object();
    // Goes through the edited side's parameters, so one that only side A has is not listed. One
    // that side A lacks is listed with null as its pinned value.
    if (comparing_) {
        for (const Param& param : edited_.params) {
            auto other = std::find_if(pinned_.params.begin(), pinned_.params.end(),
                                      [&](const Param& p) { return SameName(p.name, param.name); });
            if (other == pinned_.params.end() || other->text != param.text) {
                differs.push_back(param.name);
                pinnedValues[param.name] =
                    other == pinned_.params.end() ? json() : json(other->text);
            }
        }
    }
    json fileErrors = json::array();
    for (const FileError& failed : {modelError_, imageError_}) {
        // An empty file name stands for no error.
        if (!failed.file.empty()) {
            fileErrors.push_back({{"file", failed.file}, {"error", failed.error}});
        }
    }
    Reply reply;
    reply.json = {
        {"id", id_},
        {"state", failed_ ? "error" : "ready"},
        {"effect", effect_.empty() ? json(nullptr) : json(effect_)},
        {"dirty", dirty},
        {"params", params},
        {"view", ViewToJson(view_)},
        {"warnings", Warnings()},
        {"curvesVersion", edited_.curvesVersion},
        {"runEndMs", edited_.runEndMs},
        {"frameMs", edited_.frameMs},
        {"error", failed_ ? json{{"message", failure_}, {"doing", failedDoing_}} : json(nullptr)},
        {"diskChanged", diskChanged_},
        {"effectGone", diskChanged_ && EffectGone()},
        {"diskDiffers", DiskDiffers()},
        {"linesNotKept", effect_.empty() ? 0 : linesNotKept_},
        {"filesChanged", ChangedFiles()},
        {"fileErrors", fileErrors},
        {"pinned", comparing_},
        {"differs", differs},
        {"pinnedValues", pinnedValues}};
    return reply;
}

// Builds new workers from what the session remembers: the effect's path, the view and the full
// list of values. The parameters outlive the worker, because they are kept in the Side.
Reply Session::Restart() {
    // Cleared first, since Call refuses everything while it is set. If the new worker fails as
    // well, WorkerFailed sets it again.
    failed_ = false;
    Reply failure;
    edited_.worker.reset();
    if (!Launch(&edited_, &failure) ||
        !Configure(&edited_, FullOverrides(edited_), "restarting", &failure)) {
        return failure;
    }
    if (comparing_) {
        pinned_.worker.reset();
        if (!Launch(&pinned_, &failure) ||
            !Configure(&pinned_, FullOverrides(pinned_), "restarting side A", &failure)) {
            return failure;
        }
    }
    return State();
}

bool Session::WriteParam(const std::string& name, const std::string& text, Reply* failure) {
    json answer;
    if (!Call(&edited_, {{"op", "param"}, {"name", name}, {"text", text}},
              "setting " + name + " to " + text, &answer, nullptr, failure)) {
        return false;
    }
    Absorb(&edited_, answer);
    SetEdit(&edited_.edits, name, text);
    return true;
}

// Waits until SetParam has heard write number `write` or a later one, or until the bound is over;
// the caller is not told which. The lock is released during the wait, or the request that brings
// the write could not get in.
void Session::AwaitWrite(std::unique_lock<std::mutex>* lock, long long write,
                         std::chrono::milliseconds bound) {
    writeHeard_.wait_for(*lock, bound, [&] { return lastWrite_ >= write; });
}

Reply Session::SetParam(const json& body) {
    // Heard first, whatever becomes of the value: a frame waiting for this
    // write goes on once this request lets the session go.
    if (body.is_object() && body.contains("write")) {
        const json& write = body["write"];
        if (!write.is_number_integer() || write.get<long long>() < 1) {
            return ErrorReply(400, "write: expected a whole number, 1 or more");
        }
        // Requests may arrive out of order: after write 7, a late 6 leaves the number at 7, so
        // nobody who waited for 7 is held up again.
        lastWrite_ = std::max(lastWrite_, write.get<long long>());
        writeHeard_.notify_all();
    }
    if (!body.contains("name") || !body["name"].is_string()) {
        return ErrorReply(400, "name: expected the parameter's name as a string");
    }
    if (!body.contains("value")) {
        return ErrorReply(400, "value: missing");
    }
    const json& value = body["value"];
    std::string text;
    // Unsigned is tested before integer, because the integer test is true for both.
    // 18446744073709551615 read as a signed number would turn into -1; as unsigned its digits
    // reach the parser as they are.
    if (value.is_string()) {
        text = value.get<std::string>();
    } else if (value.is_number_unsigned()) {
        // Beyond the signed range too: the parameter's parser refuses it.
        text = std::to_string(value.get<unsigned long long>());
    } else if (value.is_number_integer()) {
        text = std::to_string(value.get<long long>());
    } else if (value.is_number()) {
        text = value.dump();
    } else {
        return ErrorReply(400, "value: expected the value's text form as a string or a number");
    }
    const std::string asked = body["name"].get<std::string>();
    // Found whatever the case of the name. An unknown one is refused here without asking the
    // worker.
    auto found = std::find_if(edited_.params.begin(), edited_.params.end(),
                              [&](const Param& p) { return SameName(p.name, asked); });
    if (found == edited_.params.end()) {
        return ErrorReply(400, "unknown parameter '" + asked + "'");
    }
    // The wish for a frame is checked before the parameter is written, so that a bad one is
    // refused with nothing changed.
    json ahead;
    if (body.contains("frame")) {
        const json& frame = body["frame"];
        const json age = frame.is_object() ? frame.value("age", json()) : json();
        const json format = frame.is_object() ? frame.value("format", json("rgba")) : json();
        // The range is tested on the wide type; only then does the age fit the int taken below.
        if (!age.is_number_integer() || age.get<long long>() < 0 ||
            age.get<long long>() > preview::STUDIO_MAX_LENGTH_MS) {
            return ErrorReply(400, "frame.age: expected whole milliseconds, 0 to " +
                                       std::to_string(preview::STUDIO_MAX_LENGTH_MS));
        }
        if (format != "rgba" && format != "deflate" && format != "png") {
            return ErrorReply(400, "frame.format: expected rgba, deflate or png");
        }
        // Built by the same function as the request in Frame, because Call recognises the early
        // frame by equal JSON.
        ahead = FrameRequest(age.get<int>(), format.get<std::string>());
    }
    Reply failure;
    if (!WriteParam(found->name, text, &failure)) {
        return failure;
    }
    // The frame the page asks for next, drawn while this answer travels to
    // it and the page takes it in.
    if (!ahead.is_null()) {
        FrameAhead(&edited_, ahead);
    }
    return State();
}

// Works on a copy and checks it in steps: the patch itself, the image, then the settings as a
// whole. view_ takes the copy only after SendView succeeded, so a refused change leaves the former
// view in the session.
Reply Session::SetView(const json& body) {
    View next = view_;
    std::string error;
    if (!PatchView(body, &next, &error)) {
        return ErrorReply(400, error);
    }
    Reply failure;
    FileStamp imageStamp;
    if (!next.backgroundImage.empty() && !CheckImage(next.backgroundImage, &imageStamp, &failure)) {
        return failure;
    }
    try {
        // Reports a bad setting by throwing; the names and lists left empty here are not part of
        // the view.
        preview::CheckSettings(PreviewSettingsOf(next, "", "", {}));
    } catch (const preview::InputError& e) {
        return ErrorReply(400, std::string("view: ") + e.what());
    }
    if (!SendView(next, &failure)) {
        return failure;
    }
    view_ = next;
    imageStamp_ = imageStamp;
    imageError_ = FileError();
    return State();
}

// Sends the view to the edited side and, while comparing, to side A, so that both are drawn alike.
// It does not store the view: SetView does that once this has succeeded.
bool Session::SendView(const View& view, Reply* failure) {
    json request = {{"op", "view"}, {"view", ViewToJson(view)}};
    json answer;
    if (!Call(&edited_, request, "changing the view", &answer, nullptr, failure)) {
        return false;
    }
    Absorb(&edited_, answer);
    if (comparing_) {
        if (!Call(&pinned_, request, "changing the view of side A", &answer, nullptr, failure)) {
            return false;
        }
        Absorb(&pinned_, answer);
    }
    return true;
}

// The background image as the worker (started in the workspace) will read
// it: a workspace file under the effect files' rules that decodes as a PNG
// of a size the preview takes.
bool Session::CheckImage(const std::string& path, FileStamp* stamp, Reply* failure) const {
    std::string bytes;
    WorkspacePath read = context_.workspace->Read(path, &bytes, stamp);
    if (read.status != 0) {
        *failure = ErrorReply(read.status, "view.backgroundImage: " + read.error);
        return false;
    }
    try {
        // Decoded only to learn whether it can be; the picture is dropped, since the worker reads
        // the file itself.
        preview::DecodePngPicture(bytes, path);
    } catch (const preview::InputError& e) {
        *failure = ErrorReply(400, std::string("view.backgroundImage: ") + e.what());
        return false;
    }
    return true;
}

// Draws one frame of the edited side, or of side A when something is pinned. `side` is compared
// with 'A' alone, so any other letter means the edited side.
Reply Session::Frame(int age, char side, const std::string& format) {
    if (side == 'A' && !comparing_) {
        return ErrorReply(409, "side A: nothing is pinned");
    }
    // Has to come before the request. If a file did change, the requests sent here make Call drop
    // a frame drawn ahead, so an early picture of the old file is not handed out.
    TakeFileChanges();
    Side* from = side == 'A' ? &pinned_ : &edited_;
    json answer;
    Reply reply;
    if (!Call(from, FrameRequest(age, format),
              "drawing the frame at " + std::to_string(age) + " ms", &answer, &reply.bytes,
              &reply)) {
        return reply;
    }
    reply.contentType = format == "png"       ? "image/png"
                        : format == "deflate" ? "application/zlib"
                                              : "application/octet-stream";
    reply.headers = {{"X-Age-Ms", std::to_string(answer.value("age", 0))},
                     {"X-Entities", std::to_string(answer.value("entities", 0))},
                     {"X-Frame-Cost-Us", std::to_string(answer.value("costUs", 0ll))},
                     {"X-Run-End-Ms", std::to_string(answer.value("runEndMs", 0))},
                     {"X-Width", std::to_string(answer.value("width", 0))},
                     {"X-Height", std::to_string(answer.value("height", 0))}};
    return reply;
}

// Asks the worker only for the first time after a change, since Absorb empties the stored curves.
// An answer without curves stores null, and the next call asks again.
Reply Session::Curves() {
    if (edited_.curves.is_null()) {
        json answer;
        Reply failure;
        if (!Call(&edited_, {{"op", "curves"}}, "sampling the curves", &answer, nullptr,
                  &failure)) {
            return failure;
        }
        // The worker's version is the one its last state named: the session's
        // lock keeps changes out in between.
        edited_.curves = answer.value("curves", json(nullptr));
    }
    Reply reply;
    reply.json = {{"version", edited_.curvesVersion}, {"curves", edited_.curves}};
    return reply;
}

// Makes side A a copy of the edited side with a worker of its own, replacing an earlier side A.
Reply Session::Pin() {
    // A's worker reads the files as they are now; so does B, first.
    TakeFileChanges();
    // Launched in a local first: if no worker starts, a side A pinned earlier stays as it was.
    Side pinned;
    Reply failure;
    if (!Launch(&pinned, &failure)) {
        return failure;
    }
    const Overrides overrides = FullOverrides(edited_);
    // The new side moves in, and the earlier side A goes to the local, whose worker is let go on
    // return. If Configure then fails, there is no side A any more.
    std::swap(pinned, pinned_);
    comparing_ = true;
    if (!Configure(&pinned_, overrides, "pinning side A", &failure)) {
        pinned_ = Side();
        comparing_ = false;
        return failure;
    }
    // Side A keeps the texts as they were typed, so TextOf gives the same for it as for the side
    // it was copied from.
    pinned_.edits = overrides;
    return State();
}

Reply Session::Swap() {
    if (!comparing_) {
        return ErrorReply(409, "nothing is pinned to swap with");
    }
    // Whole sides change places, with their workers, edits and curves, so no worker has to be
    // asked. saved_ stays where it is: whether the session is dirty is judged from now on by the
    // other side's values.
    std::swap(pinned_, edited_);
    return State();
}

Reply Session::Unpin() {
    if (!comparing_) {
        return ErrorReply(409, "nothing is pinned");
    }
    // Putting an empty Side in place also lets go of side A's worker.
    pinned_ = Side();
    comparing_ = false;
    return State();
}

// Opens another file in the running worker. The file is read and parsed first, so one that is
// missing or malformed leaves the session as it was.
Reply Session::Open(const json& body) {
    if (!body.contains("path") || !body["path"].is_string()) {
        return ErrorReply(400, "path: expected a workspace path as a string");
    }
    const std::string path = body["path"].get<std::string>();
    hostkit::EffectFile parsed;
    FileStamp stamp;
    Reply failure;
    if (!ReadEffect(path, &parsed, &stamp, &failure)) {
        return failure;
    }
    const std::string previous = effect_;
    // Configure sends effect_, so the new path has to be in place before it and is taken back when
    // the worker refuses.
    effect_ = path;
    if (!Configure(&edited_, {}, "opening " + path, &failure)) {
        effect_ = previous;
        return failure;
    }
    // This stamp is from before the worker read the file; a change in between shows up as a
    // changed file at the next State.
    effectStamp_ = stamp;
    linesNotKept_ = parsed.linesNotKept;
    diskChanged_ = false;
    edited_.edits.clear();
    MarkSaved();
    TakeDefaults();
    return State();
}

// Has the worker write the effect, puts the bytes into the workspace and then makes that file the
// open one. Without a path, or with null, it saves to the open file.
Reply Session::Save(const json& body) {
    if (!body.is_object()) {
        return ErrorReply(400, "the body must be a JSON object");
    }
    std::string path = effect_;
    const bool named = body.contains("path") && !body["path"].is_null();
    if (named) {
        if (!body["path"].is_string()) {
            return ErrorReply(400, "path: expected a workspace path as a string");
        }
        path = body["path"].get<std::string>();
    }
    if (path.empty()) {
        return ErrorReply(400, "path: no file is open; name one to save as");
    }
    if (body.contains("replace") && !body["replace"].is_boolean()) {
        return ErrorReply(400, "replace: expected true or false");
    }
    const bool replace = body.value("replace", false);
    // Looks at the disk now, because diskChanged_ may date from an earlier request.
    NoticeEffectChange();
    // A file gone from disk may be written again: nothing there is lost.
    if (!named && diskChanged_ && !EffectGone()) {
        return ErrorReply(409, effect_ +
                                   " changed on disk; reload it, or save with a path to "
                                   "overwrite it");
    }
    // The path is checked before the worker is asked, so a refused one costs no save.
    WorkspacePath target = context_.workspace->Resolve(path);
    if (target.status != 0) {
        return ErrorReply(target.status, target.error);
    }
    // Saving as another file that exists replaces it only when asked to, so
    // that the page can ask first.
    const bool openFile =
        !effect_.empty() && context_.workspace->Resolve(effect_).absolute == target.absolute;
    if (named && !replace && !openFile && hostkit::StatusOfName(target.absolute).exists) {
        Reply reply = ErrorReply(409, path + " exists; save with \"replace\": true to replace it");
        reply.json["exists"] = true;
        return reply;
    }
    // The module saves where only its worker can write; the server puts
    // the bytes in place beneath the workspace's folder.
    json answer;
    Reply failure;
    std::string bytes;
    // "fx/smoke.txt" gives "smoke.txt". Without a slash, find_last_of gives npos, and adding 1
    // wraps it to 0: the whole path is the name.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (!Call(&edited_, {{"op", "save"}, {"name", name}}, "saving " + path, &answer, &bytes,
              &failure)) {
        return failure;
    }
    WorkspacePath wrote = context_.workspace->Write(path, bytes);
    if (wrote.status != 0) {
        return ErrorReply(wrote.status, wrote.error);
    }
    hostkit::EffectFile parsed;
    FileStamp stamp;
    // Read back for the new file's stamp: with the former one, the next check would take the
    // session's own save for a change by someone else.
    if (!ReadEffect(path, &parsed, &stamp, &failure)) {
        return failure;
    }
    effect_ = path;
    effectStamp_ = stamp;
    linesNotKept_ = parsed.linesNotKept;
    diskChanged_ = false;
    // The edits stay in place, but the saved texts now equal the parameters, so the session is no
    // longer dirty.
    MarkSaved();
    return State();
}

// Settles a file that changed on disk: "disk" takes its values and drops the edits, "mine" reads
// the file again but lays all the session's values over it.
Reply Session::Reload(const json& body) {
    const std::string take = body.is_object() && body.contains("take") && body["take"].is_string()
                                 ? body["take"].get<std::string>()
                                 : "";
    if (take != "disk" && take != "mine") {
        return ErrorReply(400, "take: expected \"disk\" or \"mine\"");
    }
    if (effect_.empty()) {
        return ErrorReply(400, "no file is open");
    }
    hostkit::EffectFile parsed;
    FileStamp stamp;
    Reply failure;
    if (!ReadEffect(effect_, &parsed, &stamp, &failure)) {
        return failure;
    }
    // Collected before Configure, whose answer replaces the parameters this list is made from.
    const Overrides mine = FullOverrides(edited_);
    if (!Configure(&edited_, take == "mine" ? mine : Overrides(), "reading " + effect_ + " again",
                   &failure)) {
        return failure;
    }
    effectStamp_ = stamp;
    linesNotKept_ = parsed.linesNotKept;
    diskChanged_ = false;
    if (take == "disk") {
        edited_.edits.clear();
        MarkSaved();
        return State();
    }
    edited_.edits = mine;
    // What the file holds now is the saved state the edits differ from.
    for (auto& saved : saved_) {
        for (const hostkit::EffectSetting& setting : parsed.settings) {
            // The search goes on after a hit, so the last line for a name counts. A name without a
            // line keeps its earlier saved text.
            if (SameName(setting.name, saved.first)) {
                saved.second = setting.commentedOut ? "" : setting.value;
            }
        }
    }
    return State();
}

// Has the edited side's worker produce a file and sends it as a download. The request carries the
// effect, all values and the view, so the result does not depend on frames drawn before.
Reply Session::Export(const std::string& kind, const ExportOptions& options) {
    static const char* const TYPES[][3] = {{"sheet", "image/png", ".png"},
                                           {"gif", "image/gif", ".gif"},
                                           {"trace", "text/csv", ".csv"},
                                           {"flipbook", "image/png", "-flipbook.png"},
                                           {"flipbook.json", "application/json", "-flipbook.json"}};
    const char* const* type = nullptr;
    for (const auto& candidate : TYPES) {
        // A hit is kept through the remaining rounds; an unknown kind leaves the pointer null.
        type = kind == candidate[0] ? candidate : type;
    }
    if (type == nullptr) {
        return ErrorReply(404,
                          "no export '" + kind + "' (sheet, gif, trace, flipbook, flipbook.json)");
    }
    // Sheet and flipbook are both PNG files; the longer suffix keeps their downloads from sharing
    // a name.
    const std::string name = preview::EffectName(effect_) + type[2];
    NoticeEffectChange();
    // A file that is gone counts as changed too, so it also stops the export.
    if (diskChanged_) {
        return ErrorReply(409, effect_ + " changed on disk; reload it before exporting");
    }
    json request = {{"op", "export"},
                    {"kind", kind},
                    {"name", name},
                    {"effectPath", EffectPath()},
                    {"overrides", OverridesJson(FullOverrides(edited_))},
                    {"view", ViewToJson(view_)},
                    {"flipbookCell", options.flipbookCell},
                    {"flipbookFrames", options.flipbookFrames}};
    json answer;
    Reply reply;
    if (!Call(&edited_, request, "exporting the " + kind, &answer, &reply.bytes, &reply)) {
        return reply;
    }
    reply.contentType = type[1];
    reply.headers = {{"Content-Disposition", ContentDisposition(name)}};
    return reply;
}

}  // namespace studio
