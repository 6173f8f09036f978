// Camera, framebuffer and frame of the reference host's software renderer.
// Models draw straight into the frame as they come; sprites are kept until
// the frame ends and then drawn back to front over them.
#include "host/reference/RefRender.h"

#include <float.h>
#include <math.h>

#include <algorithm>

#include "host/reference/ProceduralModels.h"
#include "host/reference/ProceduralShaders.h"
#include "host/reference/RefKernel.h"
#include "host/reference/RenderDevice.h"
#include "host/reference/RenderFrame.h"
#include "host/reference/ShaderTextures.h"
#include "host/reference/SpriteRaster.h"

namespace ref {
namespace {

const uint32_t DEFAULT_BACKGROUND = 0xFF000000u;  // opaque black
const int MAX_SIDE = 8192;              // so that a mistaken size cannot ask for gigabytes
const uint64_t HOST_CLOCK_LOOP = 1000;  // ms; shaders on the host clock loop once a second
const float DEFAULT_FOV = 60.0f;
const float RADIANS_PER_DEGREE = 0.017453292f;

struct RenderState {
    Camera camera;
    int width = 0;
    int height = 0;
    uint32_t background = DEFAULT_BACKGROUND;
    std::vector<render::Rgba> colour;  // the picture being drawn
    std::vector<float> depth;
    std::vector<uint32_t> finished;  // the last finished picture
    bool drawing = false;
    render::Frame frame{};
    std::vector<render::SpriteJob> sprites;
    render::ShaderTextureCache textures;  // kept from frame to frame until a reset
};

RenderState state;

void Cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Scales v to length 1; false (v untouched) when it has no usable direction.
bool Normalise(float v[3]) {
    const float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 1e-6f) || !isfinite(length)) {
        return false;
    }
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
    return true;
}

float ResolveShaderTime(float time) {
    if (time >= 0.0f) {
        return time;
    }
    return static_cast<float>(TimerNow() % HOST_CLOCK_LOOP) / static_cast<float>(HOST_CLOCK_LOOP);
}

}  // namespace

namespace render {

View MakeView(const Camera& camera, int width, int height) {
    View view;
    for (int axis = 0; axis < 3; ++axis) {
        view.eye[axis] = camera.position[axis];
        view.forward[axis] = camera.target[axis] - camera.position[axis];
    }
    if (!Normalise(view.forward)) {
        view.forward[0] = 0.0f;
        view.forward[1] = 0.0f;
        view.forward[2] = -1.0f;
    }
    const float ups[3][3] = {
        {camera.up[0], camera.up[1], camera.up[2]}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}};
    for (const auto& up : ups) {
        Cross(up, view.forward, view.right);
        if (Normalise(view.right)) {
            break;
        }
    }
    Cross(view.forward, view.right, view.up);
    float fov = camera.fovDegrees;
    if (!(fov >= 1.0f && fov <= 179.0f)) {
        fov = isnan(fov) ? DEFAULT_FOV : std::min(std::max(fov, 1.0f), 179.0f);
    }
    view.focal = 0.5f * static_cast<float>(height) / tanf(0.5f * fov * RADIANS_PER_DEGREE);
    view.centreX = 0.5f * static_cast<float>(width);
    view.centreY = 0.5f * static_cast<float>(height);
    return view;
}

const Frame* ActiveFrame() {
    return state.drawing ? &state.frame : nullptr;
}

}  // namespace render

void RenderSetCamera(const Camera& camera) {
    state.camera = camera;
}

const Camera& RenderCamera() {
    return state.camera;
}

void RenderSetTarget(int width, int height) {
    state.drawing = false;
    state.sprites.clear();
    if (width <= 0 || height <= 0) {
        width = 0;
        height = 0;
    }
    width = std::min(width, MAX_SIDE);
    height = std::min(height, MAX_SIDE);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    try {
        state.colour.assign(pixels, render::Unpack(state.background));
        state.depth.assign(pixels, FLT_MAX);
        state.finished.assign(pixels, state.background);
        state.width = width;
        state.height = height;
    } catch (...) {
        // No memory for the buffers: rasterising stays off.
        state.colour.clear();
        state.depth.clear();
        state.finished.clear();
        state.width = 0;
        state.height = 0;
    }
}

int RenderWidth() {
    return state.width;
}

int RenderHeight() {
    return state.height;
}

void RenderSetBackground(uint32_t argb) {
    state.background = argb;
}

void RenderBeginFrame() {
    if (state.width == 0) {
        return;
    }
    std::fill(state.colour.begin(), state.colour.end(), render::Unpack(state.background));
    std::fill(state.depth.begin(), state.depth.end(), FLT_MAX);
    state.frame.target = {state.width, state.height, state.colour.data(), state.depth.data()};
    state.frame.view = render::MakeView(state.camera, state.width, state.height);
    state.sprites.clear();
    state.drawing = true;
}

void RenderEndFrame() {
    if (!state.drawing) {
        return;
    }
    // Stable, so sprites at one depth keep the order they were drawn in.
    std::stable_sort(state.sprites.begin(), state.sprites.end(),
                     [](const render::SpriteJob& a, const render::SpriteJob& b) {
                         return a.view[2] > b.view[2];
                     });
    for (const render::SpriteJob& sprite : state.sprites) {
        const render::ShaderTexture* texture = state.textures.Get(sprite.shader, sprite.shaderTime);
        if (texture != nullptr) {
            render::RasterSprite(state.frame, sprite, *texture);
        }
    }
    state.sprites.clear();
    std::transform(state.colour.begin(), state.colour.end(), state.finished.begin(),
                   [](const render::Rgba& colour) { return render::Pack(colour); });
    state.drawing = false;
}

const std::vector<uint32_t>& RenderPixels() {
    return state.finished;
}

bool RenderProject(const float world[3], float* x, float* y, float* depth) {
    if (state.width == 0 || world == nullptr) {
        return false;
    }
    const render::View view = render::MakeView(state.camera, state.width, state.height);
    float point[3];
    render::ToView(view, world, point);
    if (!(point[2] >= render::NEAR_DEPTH) || !isfinite(point[2])) {
        return false;
    }
    float screenX;
    float screenY;
    render::ToScreen(view, point, &screenX, &screenY);
    if (x != nullptr) {
        *x = screenX;
    }
    if (y != nullptr) {
        *y = screenY;
    }
    if (depth != nullptr) {
        *depth = point[2];
    }
    return true;
}

float RenderPixelsPerUnit(float depth) {
    if (state.width == 0 || !(depth > 0.0f)) {
        return 0.0f;
    }
    return render::MakeView(state.camera, state.width, state.height).focal / depth;
}

std::vector<std::string> RenderShaderNames() {
    return render::ShaderKindNames();
}

std::vector<std::string> RenderModelNames() {
    return render::ProceduralModelNames();
}

void RenderReset() {
    state = RenderState();
}

bool RenderDrawing() {
    return state.drawing;
}

void RenderQueueSprite(const char* shaderName, const float position[3], float size, uint32_t color,
                       float rotation, float shaderTime) noexcept {
    if (!state.drawing || position == nullptr) {
        return;
    }
    render::SpriteJob sprite;
    render::ToView(state.frame.view, position, sprite.view);
    // Sorting needs finite depths; what is behind the eye is never drawn anyway.
    if (!(sprite.view[2] >= render::NEAR_DEPTH) || !isfinite(sprite.view[2])) {
        return;
    }
    sprite.size = size;
    sprite.color = color;
    sprite.rotation = rotation;
    sprite.shader = render::ShaderKindFromName(shaderName);
    sprite.shaderTime = ResolveShaderTime(shaderTime);
    try {
        state.sprites.push_back(sprite);
    } catch (...) {
        // Out of memory: this sprite is not drawn.
    }
}

}  // namespace ref
