// The reference host's one renderer and the control and drawing functions
// that forward to it. What is the host's alone lives here: shader times on
// the host clock, shaders and models known by name.
#include "host/reference/RefRender.h"

#include "host/reference/RefKernel.h"
#include "host/reference/RenderDevice.h"
#include "render/Model.h"
#include "render/ProceduralModels.h"
#include "render/ProceduralShaders.h"
#include "render/Renderer.h"

namespace ref {
namespace {

// Passes picture settings and draws on to a single Renderer, translating host terms on the way:
// shader names become kinds or tints, and negative shader times become times on the host clock.
// Sprites are queued only while the renderer is drawing a picture, which RenderBeginFrame starts
// and RenderEndFrame finishes. Models leave here as raw pointers owned by the caller and come back
// through RenderModelFree. The sprite and model functions are noexcept, so an exception in them
// ends the process instead of reaching the calling module.
const uint64_t HOST_CLOCK_LOOP = 1000;  // ms; shaders on the host clock loop once a second

// Built on first use, so a call made during another module's static initialisation still finds a
// constructed renderer.
render::Renderer& HostRenderer() {
    static render::Renderer renderer;
    return renderer;
}

// Times of 0 and up pass unchanged, even above 1; a negative one asks for the host clock. At 2250
// ms the remainder is 250 and the result 0.25. The remainder is taken before the conversion to
// float, so a long-running clock loses no precision, and the result stays below 1.
float ResolveShaderTime(float time) {
    if (time >= 0.0f) {
        return time;
    }
    return static_cast<float>(TimerNow() % HOST_CLOCK_LOOP) / static_cast<float>(HOST_CLOCK_LOOP);
}

}  // namespace

void RenderSetCamera(const Camera& camera) {
    HostRenderer().SetCamera(camera);
}

const Camera& RenderCamera() {
    return HostRenderer().GetCamera();
}

void RenderSetTarget(int width, int height) {
    HostRenderer().SetTarget(width, height);
}

int RenderWidth() {
    return HostRenderer().Width();
}

int RenderHeight() {
    return HostRenderer().Height();
}

void RenderSetBackground(uint32_t argb) {
    HostRenderer().SetBackground(argb);
}

void RenderSetBackgroundPicture(int width, int height, const std::vector<uint32_t>& argb) {
    HostRenderer().SetBackgroundPicture(width, height, argb);
}

void RenderSetStraightAlpha(bool straight) {
    HostRenderer().SetStraightAlpha(straight);
}

void RenderSetThreads(int count) {
    HostRenderer().SetThreads(count);
}

int RenderThreads() {
    return HostRenderer().Threads();
}

void RenderSetSceneLines(const std::vector<SceneLine>& lines) {
    HostRenderer().SetSceneLines(lines);
}

void RenderBeginFrame() {
    HostRenderer().BeginFrame();
}

void RenderEndFrame() {
    HostRenderer().EndFrame();
}

const std::vector<uint32_t>& RenderPixels() {
    return HostRenderer().Pixels();
}

bool RenderProject(const float world[3], float* x, float* y, float* depth) {
    return HostRenderer().Project(world, x, y, depth);
}

float RenderPixelsPerUnit(float depth) {
    return HostRenderer().PixelsPerUnit(depth);
}

std::vector<std::string> RenderShaderNames() {
    return render::ShaderKindNames();
}

std::vector<std::string> RenderModelNames() {
    return render::ProceduralModelNames();
}

void RenderReset() {
    HostRenderer().Reset();
}

bool RenderDrawing() {
    return HostRenderer().Drawing();
}

// Outside a picture this returns before the name lookup and the clock are touched. The time is
// resolved here, at queueing, so the sprite keeps the clock value of its own draw call.
void RenderQueueSprite(const char* shaderName, const float position[3], float size, uint32_t color,
                       float rotation, float shaderTime) noexcept {
    render::Renderer& renderer = HostRenderer();
    if (renderer.Drawing()) {
        renderer.QueueSprite(render::ShaderKindFromName(shaderName), position, size, color,
                             rotation, ResolveShaderTime(shaderTime));
    }
}

// release() hands ownership to the caller, who must give the model to RenderModelFree; an empty
// result comes out as null.
RenderModel* RenderModelLoad(const char* name) noexcept {
    return render::Model::Load(name).release();
}

RenderModel* RenderModelFromObjText(const std::string& text) noexcept {
    return render::Model::FromObjText(text).release();
}

// Null is allowed, as deleting it does nothing.
void RenderModelFree(RenderModel* model) noexcept {
    delete model;
}

// On false, for a null model or one without a report, the three outputs are left unwritten, so
// read them only after true. They must not be null themselves.
bool RenderModelFileReport(const RenderModel* model, size_t* faces, size_t* outOfRange,
                           size_t* nonFinite) noexcept {
    const render::ObjReport* report = model == nullptr ? nullptr : model->FileReport();
    if (report == nullptr) {
        return false;
    }
    *faces = report->faces;
    *outOfRange = report->outOfRange;
    *nonFinite = report->nonFinite;
    return true;
}

// With a null model low and high keep what the caller put there.
void RenderModelBox(const RenderModel* model, float low[3], float high[3]) noexcept {
    if (model == nullptr) {
        return;
    }
    const render::Box& box = model->GetBox();
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = box.low[axis];
        high[axis] = box.high[axis];
    }
}

void RenderDrawModel(const RenderModel* model, float animationPosition, const float matrix[16],
                     const char* shaderName) noexcept {
    if (model == nullptr) {
        return;
    }
    // Null has to be tested first, because ShaderKindFromName would turn it into white: no shader
    // gives UNSHADED_TINT, while an unknown name gives the white shader's tint.
    const render::Rgba tint = shaderName == nullptr
                                  ? render::UNSHADED_TINT
                                  : render::ShaderTint(render::ShaderKindFromName(shaderName));
    HostRenderer().DrawModel(*model, animationPosition, matrix, tint);
}

}  // namespace ref
