// The loaded preview: the class set up like a host's, the run restarted
// with the picture and camera of the settings, frames stepped and drawn on
// request, and the dry run that frames the camera.
#include "tools/preview/running/PreviewSession.h"

#include <memory>
#include <stdexcept>

#include "code/_INCLUDE/kivQObjClass.h"
#include "host/reference/RefHost.h"
#include "tools/hostkit/EffectFile.h"
#include "tools/hostkit/ShownText.h"
#include "tools/preview/drawing/BackgroundImage.h"
#include "tools/preview/drawing/GroundGrid.h"
#include "tools/preview/running/CameraFraming.h"
#include "tools/preview/running/DrawCapture.h"
#include "tools/preview/running/EffectChecks.h"

namespace preview {

namespace {

kivObjClass* MakeClass(const hostkit::PluginModule& module) {
    kivObjClass* objClass = module.CreateObjClass();
    if (objClass == nullptr) {
        throw InputError("module " + module.Path() + " made no class object");
    }
    // The preview raises events, which only a custom-entity class takes;
    // all else it reads through the parameter records, by name.
    if (!objClass->Identify("custom")) {
        delete objClass;
        throw InputError("module " + module.Path() + " does not make a custom-entity class");
    }
    return objClass;
}

void ApplySettings(const PreviewSettings& settings, kivObjClass* objClass) {
    hostkit::EffectFile effect;
    std::string error;
    if (!settings.effectPath.empty() &&
        !hostkit::ReadEffectFile(settings.effectPath, &effect, &error)) {
        throw InputError(error);
    }
    objClass->Setup(EffectName(settings.effectPath).c_str(), settings.effectPath.c_str(),
                    effect.module.c_str(), nullptr);
    if (!hostkit::ApplyEffect(objClass, effect, &error)) {
        throw InputError(error);
    }
    for (const std::string& line : settings.overrides) {
        size_t equals = line.find('=');
        if (equals == std::string::npos) {
            throw InputError("--set " + hostkit::ShownText(line) + ": expected name=value");
        }
        std::string name = line.substr(0, equals);
        while (!name.empty() && name.back() == ' ') {
            name.pop_back();
        }
        hostkit::ParamWrite written = hostkit::WriteParam(objClass, name, line.substr(equals + 1));
        if (!written.ok) {
            throw InputError("--set " + hostkit::ShownText(line) + ": " + written.error);
        }
    }
}

}  // namespace

PreviewSession::PreviewSession(const std::string& modulePath) {
    ref::ResetHost();
    // The log turns every call into text; a preview reads the recorded draws.
    ref::CallLogEnable(false);
    std::string error;
    if (!module_.Open(modulePath, &error)) {
        throw InputError(error);
    }
    // Made once here to check the module; each Configure starts a fresh one.
    delete MakeClass(module_);
    settings_.modulePath = modulePath;
}

// The class outlives its entities and the module outlives the class:
// entities go first, then the reference, the class, the module.
PreviewSession::~PreviewSession() {
    // The renderer's worker threads end with the session, not at the
    // process's exit: Windows stops them wherever they are first, and the
    // renderer's own end would then wait on locks they held.
    ref::RenderSetThreads(1);
    threads_ = -1;
    ref::WorldReset();
    CloseClass();
    module_.Close();
}

void PreviewSession::CloseClass() {
    if (objClass_ != nullptr) {
        objClass_->Release();
        delete objClass_;
    }
    objClass_ = nullptr;
}

std::vector<std::string> PreviewSession::Configure(const PreviewSettings& settings) {
    if (!settings.modulePath.empty() && settings.modulePath != module_.Path()) {
        throw InputError("the preview has module " + module_.Path() + " open, not " +
                         settings.modulePath);
    }
    SetRunSettings(settings);
    ref::WorldReset();
    CloseClass();
    // Kept only once it is configured; a class the settings could not be
    // applied to goes with the error.
    std::unique_ptr<kivObjClass> made(MakeClass(module_));
    ApplySettings(settings_, made.get());
    // Model files beside the effect file are found wherever the tool runs.
    ref::ModelSetAssetRoot(ModelAssetRoot(settings_.effectPath));
    made->Create();
    made->AddRef();
    objClass_ = made.release();
    return Warnings();
}

void PreviewSession::SetRunSettings(const PreviewSettings& settings) {
    CheckSettings(settings);
    Image backdrop;
    if (!settings.backgroundImage.empty() && !settings.transparent) {
        // Read again only when the file is another or changed.
        const FileStamp stamp = StampFile(settings.backgroundImage);
        if (settings.backgroundImage != imagePath_ || stamp != imageStamp_ || !stamp.exists) {
            image_ = Image();
            imagePath_.clear();
            image_ = ReadPngPicture(settings.backgroundImage);
            imagePath_ = settings.backgroundImage;
            imageStamp_ = stamp;
        }
        backdrop = FitBackground(image_, settings.width, settings.height, settings.background);
    }
    backdrop_ = std::move(backdrop);
    const std::string modulePath = module_.Path();
    settings_ = settings;
    settings_.modulePath = modulePath;
    frameMs_ = 1000 / settings_.fps;
    // The run stepped so far was made with the old settings.
    run_.Forget();
}

hostkit::ParamWrite PreviewSession::SetParam(const std::string& name, const std::string& text) {
    if (objClass_ == nullptr) {
        hostkit::ParamWrite refused;
        refused.error = "the preview has no configured class";
        return refused;
    }
    return hostkit::WriteParam(objClass_, name, text);
}

std::vector<std::string> PreviewSession::Warnings() const {
    return objClass_ != nullptr ? CheckEffect(objClass_, settings_.effectPath)
                                : std::vector<std::string>();
}

int PreviewSession::LiveCount() const {
    return ref::WorldEntityCount();
}

void PreviewSession::StartRun(const ref::Camera& camera) {
    if (objClass_ == nullptr) {
        throw std::logic_error("a preview session runs only once configured");
    }
    run_.Start(objClass_, settings_, frameMs_);
    camera_ = camera;
    ref::RenderSetCamera(camera_);
    ref::RenderSetBackground(settings_.transparent ? 0u : settings_.background);
    ref::RenderSetStraightAlpha(settings_.transparent);
    ref::RenderSetBackgroundPicture(backdrop_.width, backdrop_.height, backdrop_.pixels);
    if (threads_ != settings_.threads) {
        ref::RenderSetThreads(settings_.threads);
        threads_ = settings_.threads;
    }
}

void PreviewSession::Restart() {
    ref::Camera camera = settings_.frameAll ? FramingCamera() : settings_.camera;
    // Setting the target allocates the picture; keep it when the size stays.
    if (ref::RenderWidth() != settings_.width || ref::RenderHeight() != settings_.height) {
        ref::RenderSetTarget(settings_.width, settings_.height);
    }
    StartRun(camera);
    GroundGrid grid;
    // A transparent picture is the effect alone, to be laid over others.
    if (settings_.grid && !settings_.transparent) {
        grid = MakeGroundGrid(camera_, settings_.width, settings_.height, settings_.background);
    }
    ref::RenderSetSceneLines(grid.lines);
    gridLabel_ = grid.label;
}

Image PreviewSession::Backdrop() const {
    return backdrop_.pixels.empty() ? BlankPicture(settings_) : backdrop_;
}

void PreviewSession::Capture(PreviewFrame* frame) const {
    frame->timeMs = run_.Current() * frameMs_;
    frame->picture = CapturePicture(settings_);
    if (!gridLabel_.empty()) {
        DrawGridLabel(frame->picture, gridLabel_);
    }
    frame->draws = run_.Draws();
}

bool PreviewSession::Step(PreviewFrame* frame) {
    if (run_.Now() == HostRun::State::STALE) {
        Restart();
    }
    if (!run_.Step(frame != nullptr)) {
        return false;
    }
    if (frame != nullptr) {
        Capture(frame);
    }
    return true;
}

bool PreviewSession::FrameAt(int ageMs, PreviewFrame* frame) {
    if (ageMs < 0) {
        return false;
    }
    const int index = ageMs / frameMs_;
    // Behind the world, or past the end of a run that had that frame: again
    // from the start.
    if (run_.Now() == HostRun::State::STALE || run_.Current() > index ||
        (run_.Current() == index && !run_.Holds(index))) {
        Restart();
    }
    if (run_.Holds(index)) {
        run_.Redraw();
    } else {
        while (run_.Current() < index - 1) {
            if (!run_.Step(false) || run_.Ended()) {
                return false;
            }
        }
        if (!run_.Step(true)) {
            return false;
        }
    }
    if (frame != nullptr) {
        Capture(frame);
    }
    return true;
}

// A dry run with the picture off, reading every draw it records: each
// event's place, each sprite's reach and each model's box must be seen.
ref::Camera PreviewSession::FramingCamera() {
    ref::RenderSetTarget(0, 0);
    StartRun(settings_.camera);
    FramingBounds bounds;
    for (const hostkit::EventTransform& event : run_.Events()) {
        bounds.AddPoint(event.m + 12);
    }
    while (run_.Step(true)) {
        bounds.AddRecordedDraws();
    }
    return bounds.Frame(settings_.camera, settings_.width, settings_.height);
}

}  // namespace preview
