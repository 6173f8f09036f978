// A worker's scene: a preview session (PreviewSession.h) configured from
// the session's settings, run forward frame by frame, drawing only the
// frames asked for. Requests and answers are JSON headers (Protocol.h).
//
// Requests ("op"):
//   configure {effectPath, overrides: [[name, text]..], view}
//   param     {name, text}           view {view}
//   frame     {age, format: "rgba"|"deflate"|"png"} -> body: the pixels (FrameBytes.h) or the PNG
//   save      {path}                 export {kind, name, effectPath, overrides, view} -> body
//   thumbnail {effectPath, view, cell, frames} -> {layout}, body: the flipbook's PNG
//   state                            curves -> {curves}
// configure, param, view and state answer with the class's state; the
// curves are sampled only when asked for, off the path from a change to its
// frame.
// Every answer has "ok"; a refused request (a value that does not parse, a
// file that does not read) answers ok false with "error".
#include "tools/explode-studio/Worker.h"

#include <stdio.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "code/_INCLUDE/kivQObjClass.h"
#include "tools/preview/drawing/Curves.h"
#include "tools/preview/drawing/Flipbook.h"
#include "tools/preview/formats/PngFile.h"
#include "tools/preview/outputs/PreviewOutputs.h"
#include "tools/preview/running/PreviewRun.h"
#include "tools/preview/running/PreviewSession.h"
#include "tools/explode-studio/FrameBytes.h"
#include "tools/explode-studio/Pipes.h"
#include "tools/explode-studio/Protocol.h"
#include "tools/explode-studio/StudioSystem.h"
#include "tools/explode-studio/StudioView.h"
#include "tools/explode-studio/WorkerFiles.h"
#include "tools/explode-studio/WorkerProcess.h"
#include "tools/hostkit/ParamWriter.h"

namespace studio {

using nlohmann::json;

namespace {

struct Config {
    std::string effectPath;  // absolute; empty: the class's defaults
    std::vector<std::pair<std::string, std::string>> overrides;
    View view;
};

// Samples of every millisecond, thinned to a plot's worth; the last is kept.
const size_t MAX_CURVE_SAMPLES = 1000;
// Curves kept for the parameter states last sampled: undo, redo and a
// slider going back over its values find theirs again.
const size_t MAX_CACHED_CURVES = 16;

json CurvesJson(const preview::Curves& curves) {
    const size_t count = curves.samples.size();
    const size_t stride = std::max<size_t>(1, (count + MAX_CURVE_SAMPLES - 1) / MAX_CURVE_SAMPLES);
    json samples = json::array();
    for (size_t i = 0; i < count;
         i = i + stride < count || i + 1 == count ? i + stride : count - 1) {
        const preview::CurveSample& sample = curves.samples[i];
        samples.push_back({{"timeMs", sample.timeMs},
                           {"size", sample.size},
                           {"alpha", sample.alpha},
                           {"color", sample.color}});
    }
    return {{"model", curves.model}, {"stepMs", stride}, {"samples", samples}};
}

// The preview's settings for a configuration.
preview::PreviewSettings SettingsOf(const Config& config, const std::string& modulePath) {
    std::vector<std::string> overrides;
    for (const auto& item : config.overrides) {
        overrides.push_back(item.first + "=" + item.second);
    }
    preview::PreviewSettings settings =
        PreviewSettingsOf(config.view, modulePath, config.effectPath, overrides);
    // A run that would pass the worker's memory limit is refused up front.
    const uint64_t limit = OwnMemoryLimit();
    if (limit > 2 * WORKER_BASE_BYTES) {
        settings.maxMemory = std::min<uint64_t>(settings.maxMemory, limit - WORKER_BASE_BYTES);
    }
    return settings;
}

// The output files `options` ask of `run`, encoded, nothing written.
preview::OutputFiles Outputs(const preview::PreviewSettings& settings, const preview::Preview& run,
                             const preview::OutputOptions& options) {
    return preview::EncodeOutputs(run, options, preview::RunForOutputs(settings, run, options));
}

// The bytes of the output file `wanted`; empty when there is none.
std::string BytesOf(const preview::OutputFiles& files, const std::string& wanted) {
    const std::vector<std::string> paths = files.Paths();
    for (size_t i = 0; i < paths.size(); ++i) {
        if (paths[i] == wanted) {
            return std::string(files.Bytes(i).begin(), files.Bytes(i).end());
        }
    }
    return "";
}

class Scene {
public:
    explicit Scene(std::string modulePath) : modulePath_(std::move(modulePath)) {}

    json Configure(const Config& config) {
        if (session_ == nullptr) {
            session_ = std::make_unique<preview::PreviewSession>(modulePath_);
        }
        const preview::PreviewSettings settings = SettingsOf(config, modulePath_);
        // The settings and their image first: refused there, the class and
        // its last settings stay as they were.
        if (configured_) {
            session_->SetRunSettings(settings);
        }
        configured_ = false;
        warnings_ = session_->Configure(settings);
        warnings_ = WorkspaceModelWarnings(warnings_, ModelName());
        config_ = config;
        configured_ = true;
        // Files are read again, and a model file may have changed.
        curves_.clear();
        session_->Restart();
        return State();
    }

    bool Configured() const { return configured_; }

    json SetParam(const std::string& name, const std::string& text) {
        hostkit::ParamWrite written = session_->SetParam(name, text);
        if (!written.ok) {
            return {{"ok", false}, {"error", name + ": " + written.error}};
        }
        warnings_ = WorkspaceModelWarnings(session_->Warnings(), ModelName());
        session_->Restart();
        return State();
    }

    json SetView(const View& view) {
        Config next = config_;
        next.view = view;
        session_->SetRunSettings(SettingsOf(next, modulePath_));
        config_ = next;
        session_->Restart();
        return State();
    }

    // The frame at `age` ms: the last one the host runs at or before it;
    // past the end of the run, the empty picture.
    json Frame(int age, const std::string& format, std::string* body) {
        auto start = std::chrono::steady_clock::now();
        preview::PreviewFrame frame;
        if (!session_->FrameAt(age, &frame)) {
            frame.timeMs = age / session_->FrameMs() * session_->FrameMs();
            frame.picture = session_->Backdrop();
        }
        const int entities = session_->LiveCount();
        auto cost = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
        const preview::Image& picture = frame.picture;
        if (format == "png") {
            std::string error;
            std::vector<uint8_t> bytes = preview::EncodePng(picture, &error);
            if (bytes.empty()) {
                return {{"ok", false}, {"error", error}};
            }
            body->assign(bytes.begin(), bytes.end());
        } else if (format == "deflate") {
            if (!deflater_.Deflate(picture, body)) {
                return {{"ok", false}, {"error", "the frame could not be compressed"}};
            }
        } else {
            *body = RgbaBytes(picture);
        }
        return {{"ok", true},
                {"age", frame.timeMs},
                {"entities", entities},
                {"costUs", (long long)cost.count()},
                {"runEndMs", RunEnd()},
                {"width", picture.width},
                {"height", picture.height}};
    }

    // The module's own Save, into a folder only this process can reach, so
    // that no link can be put in its way; the bytes go back in `body`.
    json Save(const std::string& name, std::string* body) {
        std::string error;
        if (!SaveAside(session_->Class(), name, body, &error)) {
            return {{"ok", false}, {"error", error}};
        }
        return {{"ok", true}};
    }

    // The export is a preview run of its own, in a session of its own
    // (HostClaim.h): this scene's session goes first and is set up again
    // afterwards, with the settings the export ran.
    // `name` is the file's name, which a flipbook's description names.
    json Export(const std::string& kind, const std::string& name, const Config& config,
                int flipbookCell, int flipbookFrames, std::string* body) {
        session_.reset();
        configured_ = false;
        json answer = {{"ok", true}};
        try {
            const preview::PreviewSettings settings = SettingsOf(config, modulePath_);
            const preview::Preview run = preview::RunPreview(settings);
            preview::OutputOptions options;
            std::string wanted = name;
            if (kind == "sheet") {
                options.sheetPath = name;
            } else if (kind == "gif") {
                options.gifPath = name;
            } else if (kind == "trace") {
                options.tracePath = name;
            } else {
                // The description goes with its picture, whose name it holds.
                options.flipbookPath = name;
                options.flipbookCell = flipbookCell > 0 ? flipbookCell : options.flipbookCell;
                options.flipbookFrames = flipbookFrames;
                if (kind == "flipbook.json") {
                    options.flipbookPath = name.substr(0, name.size() - 5) + ".png";
                    wanted = preview::FlipbookJsonPath(options.flipbookPath);
                }
            }
            preview::CheckOutputOptions(options);
            *body = BytesOf(Outputs(settings, run, options), wanted);
        } catch (const std::exception& e) {
            answer = {{"ok", false}, {"error", e.what()}};
        }
        Config restored = config_;
        restored.overrides = config.overrides;
        Configure(restored);
        return answer;
    }

    // A flipbook of the effect file alone, in a session of its own as an
    // export's; the scene is left unconfigured.
    json Thumbnail(const Config& config, int cell, int frames, std::string* body) {
        session_.reset();
        configured_ = false;
        try {
            const preview::PreviewSettings settings = SettingsOf(config, modulePath_);
            const preview::Preview run = preview::RunPreview(settings);
            preview::OutputOptions options;
            options.flipbookPath = "thumbnail.png";
            options.flipbookCell = cell;
            options.flipbookFrames = frames;
            preview::CheckOutputOptions(options);
            const preview::OutputFiles files = Outputs(settings, run, options);
            *body = BytesOf(files, options.flipbookPath);
            return {{"ok", true},
                    {"layout", BytesOf(files, preview::FlipbookJsonPath(options.flipbookPath))}};
        } catch (const std::exception& e) {
            return {{"ok", false}, {"error", e.what()}};
        }
    }

    json State() {
        json params = Params();
        return {{"ok", true},
                {"params", params},
                {"warnings", warnings_},
                {"runEndMs", RunEnd()},
                {"frameMs", session_->FrameMs()}};
    }

    // The curves of the class and view as they are now, sampled once for
    // each parameter state.
    json CurvesNow() {
        const std::string key = Params().dump() + ViewToJson(config_.view).dump();
        auto found = curves_.find(key);
        if (found == curves_.end()) {
            if (curves_.size() >= MAX_CACHED_CURVES) {
                curves_.clear();
            }
            found = curves_.emplace(key, CurvesJson(preview::SampleCurves(*session_))).first;
        }
        return {{"ok", true}, {"curves", found->second}};
    }

private:
    std::string ModelName() const {
        kivObjClass* objClass = session_->Class();
        for (int i = 0; i < objClass->paramCount; ++i) {
            kivParam* record = objClass->GetParam(i);
            if (record != nullptr && strcasecmp(record->name, "model") == 0) {
                return hostkit::ParamText(record);
            }
        }
        return "";
    }

    json Params() const {
        kivObjClass* objClass = session_->Class();
        json params = json::array();
        for (int i = 0; i < objClass->paramCount; ++i) {
            kivParam* record = objClass->GetParam(i);
            if (record == nullptr) {
                continue;
            }
            params.push_back({{"name", record->name},
                              {"type", record->type},
                              {"text", hostkit::ParamText(record)}});
        }
        return params;
    }

    // When the run is expected to end: its length, else the last event's
    // time plus the life of an explosion, within the run's limit.
    int RunEnd() const {
        const preview::PreviewSettings& settings = session_->Settings();
        const int limit = preview::RunLimitMs(settings);
        int duration = 0;
        hostkit::ReadParam(session_->Class(), "duration", &duration);
        if (settings.lengthMs > 0 || duration <= 0) {
            return limit;
        }
        return std::min(limit, preview::LastEventMs(settings) + duration);
    }

    std::string modulePath_;
    std::unique_ptr<preview::PreviewSession> session_;
    bool configured_ = false;
    Config config_;
    std::vector<std::string> warnings_;
    std::map<std::string, json> curves_;  // by the parameters' texts and the view
    FrameDeflater deflater_;
};

Config ConfigOf(const json& request) {
    Config config;
    config.effectPath = request.value("effectPath", "");
    for (const json& item : request.value("overrides", json::array())) {
        config.overrides.emplace_back(item.at(0).get<std::string>(), item.at(1).get<std::string>());
    }
    std::string error;
    if (!PatchView(request.value("view", json::object()), &config.view, &error)) {
        throw preview::InputError(error);
    }
    return config;
}

json Answer(Scene& scene, const json& request, std::string* body) {
    const std::string op = request.at("op").get<std::string>();
    if (op == "configure") {
        return scene.Configure(ConfigOf(request));
    }
    if (op == "thumbnail") {
        return scene.Thumbnail(ConfigOf(request), request.at("cell").get<int>(),
                               request.at("frames").get<int>(), body);
    }
    if (!scene.Configured()) {
        return {{"ok", false}, {"error", "the worker has no configuration"}};
    }
    if (op == "param") {
        return scene.SetParam(request.at("name").get<std::string>(),
                              request.at("text").get<std::string>());
    }
    if (op == "view") {
        return scene.SetView(ConfigOf(request).view);
    }
    if (op == "frame") {
        return scene.Frame(request.at("age").get<int>(), request.value("format", "rgba"), body);
    }
    if (op == "save") {
        return scene.Save(request.at("name").get<std::string>(), body);
    }
    if (op == "export") {
        return scene.Export(request.at("kind").get<std::string>(),
                            request.at("name").get<std::string>(), ConfigOf(request),
                            request.value("flipbookCell", 0), request.value("flipbookFrames", 0),
                            body);
    }
    if (op == "state") {
        return scene.State();
    }
    if (op == "curves") {
        return scene.CurvesNow();
    }
    return {{"ok", false}, {"error", "unknown request " + op}};
}

}  // namespace

int RunWorker(const std::string& modulePath, const std::string& pipes) {
    SetUpWorkerProcess();
    int requests = -1;
    int replies = -1;
    if (!WorkerPipeEnds(pipes, &requests, &replies)) {
        fprintf(stderr, "explode-studio: a worker needs the pipes of a server\n");
        return 2;
    }
    KeepToWorkspace();
    Scene scene(modulePath);
    for (;;) {
        Message request;
        if (ReadMessage(requests, &request, -1) != ReadStatus::OK) {
            return 0;
        }
        Message reply;
        json answer;
        try {
            answer = Answer(scene, json::parse(request.header), &reply.body);
        } catch (const std::exception& e) {
            answer = {{"ok", false}, {"error", e.what()}};
            reply.body.clear();
        }
        reply.header = answer.dump(-1, ' ', false, json::error_handler_t::replace);
        if (!WriteMessage(replies, reply)) {
            return 0;
        }
    }
}

}  // namespace studio
