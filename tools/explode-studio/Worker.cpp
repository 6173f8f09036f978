// A worker's scene: the class configured as the preview configures it, the
// events raised, and the world run forward frame by frame, drawing only the
// frames asked for. Requests and answers are JSON headers (Protocol.h).
//
// Requests ("op"):
//   configure {effectPath, effectText, overrides: [[name, text]..], view}
//   param     {name, text}           view {view}
//   frame     {age, format: "rgba"|"png"}   -> body: the pixels or the PNG
//   save      {path}                 export {kind, effectPath, overrides, view} -> body
// Every answer has "ok"; a refused request (a value that does not parse, a
// file that does not read) answers ok false with "error".
#include "tools/explode-studio/Worker.h"

#include <signal.h>
#include <stdio.h>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "code/customs/cusExplode/cusExplode.h"
#include "host/reference/RefHost.h"
#include "tools/explode-preview/EffectChecks.h"
#include "tools/explode-preview/PngFile.h"
#include "tools/explode-preview/PreviewOutputs.h"
#include "tools/explode-preview/PreviewRun.h"
#include "tools/explode-studio/Protocol.h"
#include "tools/explode-studio/StudioView.h"
#include "tools/explode-studio/WorkerProcess.h"
#include "tools/hostkit/EffectFile.h"
#include "tools/hostkit/Events.h"
#include "tools/hostkit/ParamWriter.h"
#include "tools/hostkit/PluginModule.h"

namespace studio {

using nlohmann::json;

namespace {

struct Config {
    std::string effectPath;  // absolute; empty: the class's defaults
    std::string effectText;  // the file's text as the server read it
    std::vector<std::pair<std::string, std::string>> overrides;
    View view;
};

// The explosion class's own fields are read by the preview's checks; other
// classes are driven through their parameter table alone.
bool IsExplosion(kivObjClass* objClass) {
    kivParam* model = objClass->GetParam("model");
    return objClass->Identify("custom") && model != nullptr &&
           model->data == static_cast<kivExplodeClass*>(objClass)->model;
}

class Scene {
public:
    explicit Scene(std::string modulePath) : modulePath_(std::move(modulePath)) {}
    ~Scene() { Teardown(); }

    json Configure(const Config& config) {
        Teardown();
        config_ = config;
        ref::ResetHost();
        ref::CallLogEnable(false);
        const View& view = config.view;
        ref::RandomSeed(view.seed);
        ref::RenderSetTarget(view.width, view.height);
        ref::RenderSetCamera(view.camera);
        ref::RenderSetBackground(view.background);
        ref::RenderSetThreads(PreviewSettingsOf(view, "", "", {}).threads);
        targetOn_ = true;
        std::string error;
        if (!module_.IsOpen() && !module_.Open(modulePath_, &error)) {
            throw preview::InputError(error);
        }
        objClass_ = module_.CreateObjClass();
        if (objClass_ == nullptr) {
            throw preview::InputError("module " + modulePath_ + " made no class object");
        }
        if (!objClass_->Identify("custom")) {
            throw preview::InputError("module " + modulePath_ + " does not make a custom class");
        }
        explosion_ = IsExplosion(objClass_);
        hostkit::EffectFile effect;
        if (!config.effectPath.empty() &&
            !hostkit::ParseEffectText(config.effectText, config.effectPath, &effect, &error)) {
            throw preview::InputError(error);
        }
        objClass_->Setup(preview::EffectName(config.effectPath).c_str(), config.effectPath.c_str(),
                         effect.module.c_str(), nullptr);
        if (!hostkit::ApplyEffect(objClass_, effect, &error)) {
            throw preview::InputError(error);
        }
        for (const auto& item : config.overrides) {
            hostkit::ParamWrite written = hostkit::WriteParam(objClass_, item.first, item.second);
            if (!written.ok) {
                throw preview::InputError(item.first + ": " + written.error);
            }
        }
        objClass_->Create();
        objClass_->AddRef();
        referenced_ = true;
        Restart();
        return State();
    }

    json SetParam(const std::string& name, const std::string& text) {
        hostkit::ParamWrite written = hostkit::WriteParam(objClass_, name, text);
        if (!written.ok) {
            return {{"ok", false}, {"error", name + ": " + written.error}};
        }
        Restart();
        return State();
    }

    json SetView(const View& view) {
        config_.view = view;
        ref::RenderSetCamera(view.camera);
        ref::RenderSetBackground(view.background);
        Restart();
        return State();
    }

    // The frame at `age` ms: the last one the host runs at or before it.
    json Frame(int age, bool png, std::string* body) {
        auto start = std::chrono::steady_clock::now();
        const int index = age / frameMs_;
        if (index < frameIndex_ || (index == frameIndex_ && !drawn_)) {
            Restart();
        }
        const View& view = config_.view;
        while (frameIndex_ < index) {
            // Only the frame asked for is drawn; the world runs the others.
            SetTarget(frameIndex_ + 1 == index);
            RunFrame();
        }
        auto cost = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
        const std::vector<uint32_t>& pixels = ref::RenderPixels();
        preview::Image picture(view.width, view.height, view.background | 0xFF000000u);
        if (pixels.size() == picture.pixels.size()) {
            picture.pixels = pixels;
        }
        if (png) {
            std::string error;
            std::vector<uint8_t> bytes = preview::EncodePng(picture, &error);
            if (bytes.empty()) {
                return {{"ok", false}, {"error", error}};
            }
            body->assign(bytes.begin(), bytes.end());
        } else {
            body->resize(picture.pixels.size() * 4);
            char* out = &(*body)[0];
            for (uint32_t argb : picture.pixels) {
                *out++ = (char)(argb >> 16);
                *out++ = (char)(argb >> 8);
                *out++ = (char)argb;
                *out++ = (char)(argb >> 24);
            }
        }
        return {{"ok", true},
                {"age", frameIndex_ * frameMs_},
                {"entities", entities_},
                {"costUs", (long long)cost.count()},
                {"runEndMs", RunEnd()},
                {"width", view.width},
                {"height", view.height}};
    }

    json Save(const std::string& path) {
        if (objClass_->Save(path.c_str()) != 1) {
            return {{"ok", false}, {"error", "the module could not save " + path}};
        }
        return {{"ok", true}};
    }

    json Export(const std::string& kind, const Config& config, std::string* body) {
        std::vector<std::string> overrides;
        for (const auto& item : config.overrides) {
            overrides.push_back(item.first + "=" + item.second);
        }
        preview::PreviewSettings settings =
            PreviewSettingsOf(config.view, modulePath_, config.effectPath, overrides);
        // The preview runs on the process's one host: this scene's own run
        // goes first and is set up again afterwards.
        Teardown();
        json answer = {{"ok", true}};
        try {
            preview::Preview run = preview::RunPreview(settings);
            preview::OutputOptions options;
            std::string* target = kind == "sheet" ? &options.sheetPath
                                  : kind == "gif" ? &options.gifPath
                                                  : &options.tracePath;
            *target = "export";
            preview::OutputFiles files = preview::EncodeOutputs(run, options);
            const std::vector<uint8_t>& bytes = files.Bytes(0);
            body->assign(bytes.begin(), bytes.end());
        } catch (const std::exception& e) {
            answer = {{"ok", false}, {"error", e.what()}};
        }
        Config restored = config_;
        restored.overrides = config.overrides;
        Configure(restored);
        return answer;
    }

    json State() {
        json params = json::array();
        for (int i = 0; i < objClass_->paramCount; ++i) {
            kivParam* record = objClass_->GetParam(i);
            if (record == nullptr) {
                continue;
            }
            params.push_back({{"name", record->name},
                              {"type", record->type},
                              {"text", hostkit::ParamText(record)}});
        }
        json warnings = json::array();
        if (explosion_) {
            for (const std::string& warning : preview::CheckEffect(objClass_)) {
                warnings.push_back(warning);
            }
        }
        return {{"ok", true},           {"params", params},    {"warnings", warnings},
                {"runEndMs", RunEnd()}, {"frameMs", frameMs_}, {"explosion", explosion_}};
    }

private:
    void Teardown() {
        if (ref::WorldEntityCount() > 0) {
            ref::WorldReset();
        }
        if (objClass_ != nullptr) {
            if (referenced_) {
                objClass_->Release();
            }
            delete objClass_;
        }
        objClass_ = nullptr;
        referenced_ = false;
    }

    // The run from the events again: the world emptied, the host's clock and
    // random numbers as a fresh preview has them, the events raised.
    void Restart() {
        const View& view = config_.view;
        ref::WorldReset();
        ref::KernelReset();
        ref::RandomSeed(view.seed);
        ref::SpriteDrawsClear();
        ref::ModelDrawsClear();
        frameMs_ = 1000 / view.fps;
        std::vector<hostkit::EventTransform> events =
            view.layout == preview::EventLayout::Scatter
                ? hostkit::EventScatter(view.events, view.box, view.seed)
                : hostkit::EventRow(view.events, view.spacing);
        for (const hostkit::EventTransform& event : events) {
            hostkit::RaiseEvent(objClass_, event);
        }
        frameIndex_ = -1;
        drawn_ = false;
        entities_ = ref::WorldEntityCount();
    }

    void SetTarget(bool on) {
        if (on != targetOn_) {
            const View& view = config_.view;
            ref::RenderSetTarget(on ? view.width : 0, on ? view.height : 0);
            targetOn_ = on;
        }
    }

    // The first frame ages nothing, so the entities are also seen at birth.
    void RunFrame() {
        ref::SpriteDrawsClear();
        ref::ModelDrawsClear();
        ref::TimerSetFrameTime(frameIndex_ < 0 ? 0 : (uint32_t)frameMs_);
        ref::WorldRunFrame();
        ++frameIndex_;
        drawn_ = targetOn_;
        entities_ = ref::WorldEntityCount();
    }

    int RunEnd() const {
        const View& view = config_.view;
        int duration = 0;
        if (explosion_) {
            hostkit::ReadParam(objClass_, "duration", &duration);
        }
        const int limit = view.lengthMs > 0 ? view.lengthMs : preview::MAX_LENGTH_MS;
        return view.lengthMs > 0 || duration <= 0 ? limit : std::min(limit, duration);
    }

    std::string modulePath_;
    hostkit::PluginModule module_;
    kivObjClass* objClass_ = nullptr;
    bool referenced_ = false;
    bool explosion_ = false;
    Config config_;
    int frameMs_ = 33;
    int frameIndex_ = -1;  // frames run since the events; -1: none yet
    bool drawn_ = false;   // the last frame run has its picture
    bool targetOn_ = true;
    int entities_ = 0;
};

Config ConfigOf(const json& request) {
    Config config;
    config.effectPath = request.value("effectPath", "");
    config.effectText = request.value("effectText", "");
    for (const json& item : request.value("overrides", json::array())) {
        config.overrides.emplace_back(item.at(0).get<std::string>(), item.at(1).get<std::string>());
    }
    std::string error;
    if (!PatchView(request.value("view", json::object()), &config.view, &error)) {
        throw preview::InputError(error);
    }
    return config;
}

json Answer(Scene& scene, bool& configured, const json& request, std::string* body) {
    const std::string op = request.at("op").get<std::string>();
    if (op == "configure") {
        configured = false;
        json answer = scene.Configure(ConfigOf(request));
        configured = true;
        return answer;
    }
    if (!configured) {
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
        return scene.Frame(request.at("age").get<int>(), request.value("format", "rgba") == "png",
                           body);
    }
    if (op == "save") {
        return scene.Save(request.at("path").get<std::string>());
    }
    if (op == "export") {
        return scene.Export(request.at("kind").get<std::string>(), ConfigOf(request), body);
    }
    if (op == "state") {
        return scene.State();
    }
    return {{"ok", false}, {"error", "unknown request " + op}};
}

}  // namespace

int RunWorker(const std::string& modulePath) {
    // A server that goes away closes the pipe; the write then fails quietly.
    signal(SIGPIPE, SIG_IGN);
    Scene scene(modulePath);
    bool configured = false;
    for (;;) {
        Message request;
        if (ReadMessage(WORKER_REQUEST_FD, &request, -1) != ReadStatus::OK) {
            return 0;
        }
        Message reply;
        json answer;
        try {
            answer = Answer(scene, configured, json::parse(request.header), &reply.body);
        } catch (const std::exception& e) {
            answer = {{"ok", false}, {"error", e.what()}};
            reply.body.clear();
        }
        reply.header = answer.dump();
        if (!WriteMessage(WORKER_REPLY_FD, reply)) {
            return 0;
        }
    }
}

}  // namespace studio
