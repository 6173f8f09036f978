// The loaded preview: class set-up like a host's, the run's host frames
// with events raised on their schedule, drawing captured on request, and
// the dry run that frames the camera.
#include "tools/preview/running/PreviewSession.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <stdexcept>

#include "code/_INCLUDE/kivQObjClass.h"
#include "host/gvModel.h"
#include "host/reference/RefHost.h"
#include "host/reference/RefModel.h"
#include "math/kivVector.h"
#include "render/Camera.h"
#include "tools/preview/drawing/BackgroundImage.h"
#include "tools/preview/running/EffectChecks.h"
#include "tools/preview/drawing/GroundGrid.h"
#include "tools/hostkit/EffectFile.h"
#include "tools/hostkit/ShownText.h"

namespace preview {

namespace {

bool sessionOpen = false;

// Fraction of the picture's half-width and half-height that framing fills.
const float FRAMING_FILL = 0.9f;
// A sprite's corner reaches this far from its centre, per unit of size,
// however it is turned.
const float SPRITE_REACH = 0.70710678f;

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

std::vector<hostkit::EventTransform> Events(const PreviewSettings& settings) {
    if (settings.layout == EventLayout::Scatter) {
        return hostkit::EventScatter(settings.events, settings.box, settings.seed);
    }
    return hostkit::EventRow(settings.events, settings.spacing);
}

// Entities draw in the world's order and never move, so each draw belongs
// to the next live entity at its position.
class EntityMatcher {
public:
    explicit EntityMatcher(const std::unordered_map<kivQEntityRef*, int>& index)
        : index_(index), live_(ref::WorldEntities()) {}

    int Next(const float position[3]) {
        for (size_t k = next_; k < live_.size(); ++k) {
            const float* at = live_[k]->position;
            if (at[0] == position[0] && at[1] == position[1] && at[2] == position[2]) {
                next_ = k + 1;
                auto found = index_.find(live_[k]);
                return found == index_.end() ? -1 : found->second;
            }
        }
        return -1;
    }

    void Restart() { next_ = 0; }

private:
    const std::unordered_map<kivQEntityRef*, int>& index_;
    std::vector<kivQEntityRef*> live_;
    size_t next_ = 0;
};

std::vector<DrawCall> CaptureDraws(const std::unordered_map<kivQEntityRef*, int>& index) {
    std::vector<DrawCall> draws;
    EntityMatcher matcher(index);
    for (const ref::SpriteDraw& sprite : ref::SpriteDraws()) {
        DrawCall draw;
        draw.kind = DrawCall::SPRITE;
        memcpy(draw.position, sprite.position, sizeof draw.position);
        draw.entity = matcher.Next(draw.position);
        draw.shader = ref::ShaderName(sprite.shader);
        draw.size = sprite.size;
        draw.color = sprite.color;
        draw.rotation = sprite.rotation;
        draw.blend = sprite.blend;
        draw.depthBias = sprite.depthBias;
        draw.shaderTime = sprite.shaderTime;
        draws.push_back(draw);
    }
    matcher.Restart();
    for (const ref::ModelDraw& model : ref::ModelDraws()) {
        DrawCall draw;
        draw.kind = DrawCall::MODEL;
        memcpy(draw.matrix, model.matrix, sizeof draw.matrix);
        memcpy(draw.position, model.matrix + 12, sizeof draw.position);
        draw.entity = matcher.Next(draw.position);
        draw.shader = ref::ShaderName(model.shader);
        draw.model = ref::ModelName(model.model);
        draw.animationPosition = model.animationPosition;
        draw.time = model.time;
        draw.pass = model.pass;
        draw.lod = model.lod;
        draws.push_back(draw);
    }
    return draws;
}

Image CapturePicture(const PreviewSettings& settings) {
    const std::vector<uint32_t>& pixels = ref::RenderPixels();
    if (pixels.size() != (size_t)settings.width * (size_t)settings.height) {
        return Image(settings.width, settings.height,
                     settings.transparent ? 0u : settings.background | 0xFF000000u);
    }
    // The renderer's picture as it is, without filling a blank one first.
    Image picture;
    picture.width = settings.width;
    picture.height = settings.height;
    picture.pixels = pixels;
    return picture;
}

// A ball of world space the framed camera must see.
struct Extent {
    float centre[3];
    float radius;
};

bool Finite(const Extent& e) {
    return isfinite(e.centre[0]) && isfinite(e.centre[1]) && isfinite(e.centre[2]) &&
           isfinite(e.radius);
}

// The ball around a model's box as placed by a row-vector matrix.
Extent ModelExtent(const ref::ModelDraw& draw) {
    D3DXVECTOR3 low(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 high(0.0f, 0.0f, 0.0f);
    kivQModel_GetModelBox(draw.model, &low, &high);
    const float mid[3] = {0.5f * (low.x + high.x), 0.5f * (low.y + high.y),
                          0.5f * (low.z + high.z)};
    const float half[3] = {0.5f * (high.x - low.x), 0.5f * (high.y - low.y),
                           0.5f * (high.z - low.z)};
    const float* m = draw.matrix;
    Extent e;
    float scale = 0.0f;
    for (int c = 0; c < 3; ++c) {
        e.centre[c] = mid[0] * m[c] + mid[1] * m[4 + c] + mid[2] * m[8 + c] + m[12 + c];
        const float* row = m + 4 * c;
        scale = std::max(scale, sqrtf(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]));
    }
    e.radius = scale * sqrtf(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
    return e;
}

}  // namespace

PreviewSession::OpenFlag::OpenFlag() {
    if (sessionOpen) {
        throw std::logic_error(
            "a preview session is already open: the reference host has one state per process");
    }
    sessionOpen = true;
}

PreviewSession::OpenFlag::~OpenFlag() {
    sessionOpen = false;
}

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
    ref::WorldReset();
    CloseClass();
    module_.Close();
}

void PreviewSession::CloseClass() {
    if (objClass_ != nullptr) {
        if (referenced_) {
            objClass_->Release();
        }
        delete objClass_;
    }
    objClass_ = nullptr;
    referenced_ = false;
    configured_ = false;
}

std::vector<std::string> PreviewSession::Configure(const PreviewSettings& settings) {
    if (!settings.modulePath.empty() && settings.modulePath != module_.Path()) {
        throw InputError("the preview has module " + module_.Path() + " open, not " +
                         settings.modulePath);
    }
    SetRunSettings(settings);
    started_ = false;
    ref::WorldReset();
    CloseClass();
    objClass_ = MakeClass(module_);
    ApplySettings(settings_, objClass_);
    // Model files beside the effect file are found wherever the tool runs.
    ref::ModelSetAssetRoot(ModelAssetRoot(settings_.effectPath));
    objClass_->Create();
    objClass_->AddRef();
    referenced_ = true;
    configured_ = true;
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
    started_ = false;
}

hostkit::ParamWrite PreviewSession::SetParam(const std::string& name, const std::string& text) {
    if (!configured_) {
        hostkit::ParamWrite refused;
        refused.error = "the preview has no configured class";
        return refused;
    }
    return hostkit::WriteParam(objClass_, name, text);
}

std::vector<std::string> PreviewSession::Warnings() const {
    return configured_ ? CheckEffect(objClass_, settings_.effectPath) : std::vector<std::string>();
}

int PreviewSession::LiveCount() const {
    return ref::WorldEntityCount();
}

void PreviewSession::ResetRun(const ref::Camera& camera) {
    if (!configured_) {
        throw std::logic_error("a preview session runs only once configured");
    }
    // The class's shader and model stay: only the world and the kernel's
    // clock and random source go back to their start.
    ref::WorldReset();
    ref::KernelReset();
    ref::RandomSeed(settings_.seed);
    ref::SpriteDrawsClear();
    ref::ModelDrawsClear();
    camera_ = camera;
    ref::RenderSetCamera(camera_);
    ref::RenderSetBackground(settings_.transparent ? 0u : settings_.background);
    ref::RenderSetStraightAlpha(settings_.transparent);
    ref::RenderSetBackgroundPicture(backdrop_.width, backdrop_.height, backdrop_.pixels);
    if (threads_ != settings_.threads) {
        ref::RenderSetThreads(settings_.threads);
        threads_ = settings_.threads;
    }
    events_ = Events(settings_);
    makers_.clear();
    raised_ = 0;
    next_ = 0;
    current_ = -1;
    currentInRun_ = false;
    ended_ = false;
    started_ = true;
}

void PreviewSession::Restart() {
    ref::Camera camera = settings_.frameAll ? FramingCamera() : settings_.camera;
    // Setting the target allocates the picture; keep it when the size stays.
    if (ref::RenderWidth() != settings_.width || ref::RenderHeight() != settings_.height) {
        ref::RenderSetTarget(settings_.width, settings_.height);
    }
    ResetRun(camera);
    GroundGrid grid;
    // A transparent picture is the effect alone, to be laid over others.
    if (settings_.grid && !settings_.transparent) {
        grid = MakeGroundGrid(camera_, settings_.width, settings_.height, settings_.background);
    }
    ref::RenderSetSceneLines(grid.lines);
    gridLabel_ = grid.label;
}

Image PreviewSession::Backdrop() const {
    if (!backdrop_.pixels.empty()) {
        return backdrop_;
    }
    return Image(settings_.width, settings_.height,
                 settings_.transparent ? 0u : settings_.background | 0xFF000000u);
}

void PreviewSession::Capture(int timeMs, PreviewFrame* frame) const {
    frame->timeMs = timeMs;
    frame->picture = CapturePicture(settings_);
    if (!gridLabel_.empty()) {
        DrawGridLabel(frame->picture, gridLabel_);
    }
    frame->draws = CaptureDraws(makers_);
}

bool PreviewSession::Pending() const {
    if (raised_ >= events_.size()) {
        return false;
    }
    return settings_.scheduleMs.empty() || settings_.scheduleMs[raised_] <= RunLimitMs(settings_);
}

void PreviewSession::RaiseDue(int timeMs) {
    std::vector<int> made;
    while (raised_ < events_.size() &&
           (settings_.scheduleMs.empty() || settings_.scheduleMs[raised_] <= timeMs)) {
        uint64_t before = ref::WorldCreatedCount();
        hostkit::RaiseEvent(objClass_, events_[raised_]);
        if (ref::WorldCreatedCount() > before) {
            made.push_back((int)raised_);
        }
        ++raised_;
    }
    if (made.empty()) {
        return;
    }
    // The world lists entities in the order they were made, so the new
    // ones are its last; an address of a dead entity may come back.
    std::vector<kivQEntityRef*> entities = ref::WorldEntities();
    const size_t first = entities.size() - std::min(entities.size(), made.size());
    for (size_t k = first; k < entities.size(); ++k) {
        makers_[entities[k]] = made[k - first];
    }
}

bool PreviewSession::Step(PreviewFrame* frame) {
    return StepRun(frame != nullptr, frame);
}

// The events of time 0 are raised before the first frame, whose update
// ages nothing; later ones after their frame's update, so that each is
// drawn at age 0 in the frame it is raised in.
bool PreviewSession::StepRun(bool render, PreviewFrame* frame) {
    if (!started_) {
        Restart();
    }
    if (ended_) {
        return false;
    }
    const int timeMs = next_ * frameMs_;
    if (next_ == 0) {
        RaiseDue(0);
        ref::TimerSetFrameTime(0);
    }
    // The world's frame taken apart (TimerBeginFrame, updates, renders) so
    // that a frame can go undrawn: the effect's drawing changes no state.
    ref::TimerBeginFrame();
    ref::WorldUpdate();
    if (next_ > 0) {
        RaiseDue(timeMs);
    }
    if (render) {
        ref::SpriteDrawsClear();
        ref::ModelDrawsClear();
        ref::WorldRender();
    }
    ref::TimerSetFrameTime((uint32_t)frameMs_);
    current_ = next_++;
    // With a schedule and a length the run lasts exactly that long.
    const bool emptyEnds = settings_.scheduleMs.empty() || settings_.lengthMs == 0;
    const bool gone = emptyEnds && ref::WorldEntityCount() == 0 && !Pending();
    if (gone && current_ > 0) {
        ended_ = true;
        currentInRun_ = false;
        return false;
    }
    currentInRun_ = true;
    ended_ = gone || timeMs + frameMs_ > RunLimitMs(settings_);
    if (frame != nullptr) {
        Capture(timeMs, frame);
    }
    return true;
}

bool PreviewSession::FrameAt(int ageMs, PreviewFrame* frame) {
    if (ageMs < 0) {
        return false;
    }
    const int index = ageMs / frameMs_;
    if (!started_ || current_ > index || (current_ == index && !currentInRun_)) {
        Restart();
    }
    if (current_ == index) {
        // Drawing again changes nothing, so the frame stepped is drawn anew.
        ref::SpriteDrawsClear();
        ref::ModelDrawsClear();
        ref::WorldRender();
        if (frame != nullptr) {
            Capture(current_ * frameMs_, frame);
        }
        return true;
    }
    while (current_ < index - 1) {
        if (!StepRun(false, nullptr) || ended_) {
            return false;
        }
    }
    return StepRun(true, frame);
}

// A dry run with the picture off, reading every draw it records: each
// event's place, each sprite's reach and each model's box must be seen.
// The camera keeps its target and direction and only moves back.
ref::Camera PreviewSession::FramingCamera() {
    ref::RenderSetTarget(0, 0);
    ResetRun(settings_.camera);
    std::vector<Extent> extents;
    for (const hostkit::EventTransform& event : events_) {
        extents.push_back({{event.m[12], event.m[13], event.m[14]}, 0.0f});
    }
    while (StepRun(true, nullptr)) {
        for (const ref::SpriteDraw& sprite : ref::SpriteDraws()) {
            Extent e = {{sprite.position[0], sprite.position[1], sprite.position[2]},
                        fabsf(sprite.size) * SPRITE_REACH};
            extents.push_back(e);
        }
        for (const ref::ModelDraw& model : ref::ModelDraws()) {
            extents.push_back(ModelExtent(model));
        }
        if (ended_) {
            break;
        }
    }
    ref::Camera camera = settings_.camera;
    const render::View view = render::MakeView(camera, settings_.width, settings_.height);
    const float across = FRAMING_FILL * view.centreX / view.focal;  // tangent of half the view
    const float upward = FRAMING_FILL * view.centreY / view.focal;
    float back = 0.0f;
    for (const Extent& e : extents) {
        if (!Finite(e)) {
            continue;
        }
        float at[3];
        render::ToView(view, e.centre, at);
        back = std::max(back, (fabsf(at[0]) + e.radius) / across - at[2]);
        back = std::max(back, (fabsf(at[1]) + e.radius) / upward - at[2]);
        back = std::max(back, e.radius + 1.0f - at[2]);
    }
    if (!isfinite(back)) {
        return camera;
    }
    for (int c = 0; c < 3; ++c) {
        camera.position[c] -= view.forward[c] * back;
    }
    return camera;
}

}  // namespace preview
