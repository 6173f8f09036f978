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

const uint64_t HOST_CLOCK_LOOP = 1000;  // ms; shaders on the host clock loop once a second

render::Renderer& Host() {
    static render::Renderer renderer;
    return renderer;
}

float ResolveShaderTime(float time) {
    if (time >= 0.0f) {
        return time;
    }
    return static_cast<float>(TimerNow() % HOST_CLOCK_LOOP) / static_cast<float>(HOST_CLOCK_LOOP);
}

}  // namespace

void RenderSetCamera(const Camera& camera) {
    Host().SetCamera(camera);
}

const Camera& RenderCamera() {
    return Host().GetCamera();
}

void RenderSetTarget(int width, int height) {
    Host().SetTarget(width, height);
}

int RenderWidth() {
    return Host().Width();
}

int RenderHeight() {
    return Host().Height();
}

void RenderSetBackground(uint32_t argb) {
    Host().SetBackground(argb);
}

void RenderSetBackgroundPicture(int width, int height, const std::vector<uint32_t>& argb) {
    Host().SetBackgroundPicture(width, height, argb);
}

void RenderSetStraightAlpha(bool straight) {
    Host().SetStraightAlpha(straight);
}

void RenderSetThreads(int count) {
    Host().SetThreads(count);
}

int RenderThreads() {
    return Host().Threads();
}

void RenderSetSceneLines(const std::vector<SceneLine>& lines) {
    Host().SetSceneLines(lines);
}

void RenderBeginFrame() {
    Host().BeginFrame();
}

void RenderEndFrame() {
    Host().EndFrame();
}

const std::vector<uint32_t>& RenderPixels() {
    return Host().Pixels();
}

bool RenderProject(const float world[3], float* x, float* y, float* depth) {
    return Host().Project(world, x, y, depth);
}

float RenderPixelsPerUnit(float depth) {
    return Host().PixelsPerUnit(depth);
}

std::vector<std::string> RenderShaderNames() {
    return render::ShaderKindNames();
}

std::vector<std::string> RenderModelNames() {
    return render::ProceduralModelNames();
}

void RenderReset() {
    Host().Reset();
}

bool RenderDrawing() {
    return Host().Drawing();
}

void RenderQueueSprite(const char* shaderName, const float position[3], float size, uint32_t color,
                       float rotation, float shaderTime) noexcept {
    render::Renderer& renderer = Host();
    if (renderer.Drawing()) {
        renderer.QueueSprite(render::ShaderKindFromName(shaderName), position, size, color,
                             rotation, ResolveShaderTime(shaderTime));
    }
}

RenderModel* RenderModelLoad(const char* name) noexcept {
    return render::Model::Load(name).release();
}

void RenderModelFree(RenderModel* model) noexcept {
    delete model;
}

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
    const render::Rgba tint = shaderName == nullptr
                                  ? render::UNSHADED_TINT
                                  : render::ShaderTint(render::ShaderKindFromName(shaderName));
    Host().DrawModel(*model, animationPosition, matrix, tint);
}

}  // namespace ref
