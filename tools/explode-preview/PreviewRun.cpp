// Running a preview: host reset and renderer set-up, the class configured
// and referenced, events raised, frames run and captured, and everything
// given back in reverse order however the run ends.
#include "tools/explode-preview/PreviewRun.h"

#include <string.h>

#include <algorithm>
#include <unordered_map>

#include "code/customs/cusExplode/cusExplode.h"
#include "host/reference/RefHost.h"
#include "host/reference/RefRender.h"
#include "tools/explode-preview/EffectChecks.h"
#include "tools/hostkit/EffectFile.h"
#include "tools/hostkit/Events.h"
#include "tools/hostkit/ParamWriter.h"
#include "tools/hostkit/PluginModule.h"

namespace preview {

namespace {

// Frames are all kept for the outputs; refuse runs that cannot fit.
const double MAX_FRAME_BYTES = 2.0 * 1024 * 1024 * 1024;

// The class outlives its entities and the module outlives the class: on
// any way out, entities go first, then the reference, the class, the module.
struct Session {
    hostkit::PluginModule module;
    kivObjClass* objClass = nullptr;
    bool referenced = false;

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        if (ref::WorldEntityCount() > 0) {
            ref::WorldReset();
        }
        if (objClass != nullptr) {
            if (referenced) {
                objClass->Release();
            }
            delete objClass;
        }
        module.Close();
    }
};

void PrepareHost(const PreviewSettings& settings) {
    ref::ResetHost();
    // The log turns every call into text; a preview reads the recorded draws.
    ref::CallLogEnable(false);
    ref::RandomSeed(settings.seed);
    ref::RenderSetTarget(settings.width, settings.height);
    // Also the camera the world reports to the effect, which turns to it.
    ref::RenderSetCamera(settings.camera);
    ref::RenderSetBackground(settings.background);
    ref::RenderSetThreads(settings.threads);
}

void LoadClass(const PreviewSettings& settings, Session* session) {
    std::string error;
    if (!session->module.Open(settings.modulePath, &error)) {
        throw InputError(error);
    }
    session->objClass = session->module.CreateObjClass();
    if (session->objClass == nullptr) {
        throw InputError("module " + settings.modulePath + " made no class object");
    }
    kivObjClass* objClass = session->objClass;
    // The preview reads the explosion class's own fields; make sure it is one.
    kivParam* model = objClass->GetParam("model");
    if (!objClass->Identify("custom") || model == nullptr ||
        model->data != static_cast<kivExplodeClass*>(objClass)->model) {
        throw InputError("module " + settings.modulePath + " does not make an explosion class");
    }
}

void Configure(const PreviewSettings& settings, kivObjClass* objClass) {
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
            throw InputError("--set " + line + ": expected name=value");
        }
        std::string name = line.substr(0, equals);
        while (!name.empty() && name.back() == ' ') {
            name.pop_back();
        }
        hostkit::ParamWrite written = hostkit::WriteParam(objClass, name, line.substr(equals + 1));
        if (!written.ok) {
            throw InputError("--set " + line + ": " + written.error);
        }
    }
}

std::vector<hostkit::EventTransform> Events(const PreviewSettings& settings) {
    if (settings.layout == EventLayout::Scatter) {
        return hostkit::EventScatter(settings.events, settings.box, settings.seed);
    }
    return hostkit::EventRow(settings.events, settings.spacing);
}

// Raises the events; the entities they made, with the index of their event.
std::unordered_map<kivQEntityRef*, int> RaiseEvents(const PreviewSettings& settings,
                                                    kivObjClass* objClass) {
    std::vector<int> makers;
    std::vector<hostkit::EventTransform> events = Events(settings);
    for (size_t i = 0; i < events.size(); ++i) {
        uint64_t before = ref::WorldCreatedCount();
        hostkit::RaiseEvent(objClass, events[i]);
        if (ref::WorldCreatedCount() > before) {
            makers.push_back((int)i);
        }
    }
    // Nothing dies while events are raised, so the world lists the new
    // entities in the order they were made.
    std::unordered_map<kivQEntityRef*, int> index;
    std::vector<kivQEntityRef*> entities = ref::WorldEntities();
    for (size_t k = 0; k < entities.size() && k < makers.size(); ++k) {
        index[entities[k]] = makers[k];
    }
    return index;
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
        return Image(settings.width, settings.height, settings.background | 0xFF000000u);
    }
    // The renderer's picture as it is, without filling a blank one first.
    Image picture;
    picture.width = settings.width;
    picture.height = settings.height;
    picture.pixels = pixels;
    return picture;
}

void CheckMemory(const PreviewSettings& settings, int frameMs) {
    int limit = settings.lengthMs > 0 ? settings.lengthMs : MAX_LENGTH_MS;
    double frames = (double)(limit / frameMs + 1);
    double bytes = frames * settings.width * settings.height * 4.0;
    if (bytes > MAX_FRAME_BYTES) {
        throw InputError("the frames would need " + std::to_string((long long)(bytes / 1048576)) +
                         " MiB; lower the resolution, fps or length");
    }
}

// Runs frames from the entities' birth until all are gone or the length
// is reached, keeping each frame that shows anything.
void RunFrames(const PreviewSettings& settings, kivObjClass* objClass,
               const std::unordered_map<kivQEntityRef*, int>& index,
               const ProgressFunction& progress, Preview* preview) {
    int duration = 0;
    hostkit::ReadParam(objClass, "duration", &duration);
    const int limit = settings.lengthMs > 0 ? settings.lengthMs : MAX_LENGTH_MS;
    const int expectedEnd =
        settings.lengthMs > 0 || duration <= 0 ? limit : std::min(limit, duration);
    // The first frame ages nothing, so the entities are also seen at birth.
    ref::TimerSetFrameTime(0);
    for (int timeMs = 0;; timeMs += preview->frameMs) {
        ref::SpriteDrawsClear();
        ref::ModelDrawsClear();
        ref::WorldRunFrame();
        ref::TimerSetFrameTime((uint32_t)preview->frameMs);
        if (ref::WorldEntityCount() == 0 && !preview->frames.empty()) {
            break;
        }
        PreviewFrame frame;
        frame.timeMs = timeMs;
        frame.picture = CapturePicture(settings);
        frame.draws = CaptureDraws(index);
        preview->frames.push_back(std::move(frame));
        if (progress) {
            progress(timeMs, expectedEnd);
        }
        if (ref::WorldEntityCount() == 0 || timeMs + preview->frameMs > limit) {
            break;
        }
    }
    // An entity lives one frame past its last drawing; that frame shows nothing.
    while (preview->frames.size() > 1 && preview->frames.back().draws.empty()) {
        preview->frames.pop_back();
    }
}

}  // namespace

Preview RunPreview(const PreviewSettings& settings, const ProgressFunction& progress) {
    CheckSettings(settings);
    Preview preview;
    preview.effectName = EffectName(settings.effectPath);
    preview.frameMs = 1000 / settings.fps;
    CheckMemory(settings, preview.frameMs);

    PrepareHost(settings);
    Session session;
    LoadClass(settings, &session);
    kivObjClass* objClass = session.objClass;
    Configure(settings, objClass);
    objClass->Create();
    objClass->AddRef();
    session.referenced = true;
    for (const std::string& warning : CheckEffect(objClass)) {
        preview.warnings.push_back(warning);
    }
    RunFrames(settings, objClass, RaiseEvents(settings, objClass), progress, &preview);
    preview.aliveAtEnd = ref::WorldEntityCount();
    if (settings.lengthMs == 0 && preview.aliveAtEnd > 0) {
        preview.warnings.push_back("stopped after " + std::to_string(MAX_LENGTH_MS) + " ms with " +
                                   std::to_string(preview.aliveAtEnd) +
                                   " explosions still alive; --length sets a longer run");
    }
    return preview;
}

}  // namespace preview
