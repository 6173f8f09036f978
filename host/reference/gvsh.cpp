// Reference shader module: shaders are plain heap objects, sprite draws are
// recorded (and handed to the renderer while it draws a frame), and the
// matrix stack is kept for the model module to read at each model draw.
#include "host/gvsh.h"

#include <string.h>

#include <array>
#include <new>
#include <unordered_set>

#include "host/reference/RefCallLog.h"
#include "host/reference/RefShader.h"
#include "host/reference/RenderDevice.h"

// Backs the kivQShader calls with one file-wide state: the live shaders, the shader time, the
// recorded draws, the matrix stack and a list of error texts. A handle is the object's own
// address, so it is looked up among the live shaders before it is read through or freed. Misuse
// such as an unknown handle or a pop of an empty stack adds an error text and the call returns.
// The functions in ref read this state back, clear the draws, force creation failures or reset
// everything.
struct kivQShaderObject {
    std::string name;
    int type;
};

namespace {

using Matrix = std::array<float, 16>;

const char* const KIND = "shader";
const float HOST_CLOCK = -1.0f;  // shader time meaning "the host's own clock"
const Matrix IDENTITY = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct ShaderState {
    // Owns the objects: each pointer stays here until kivQShader_DestroyShader or ShaderReset
    // deletes it.
    std::unordered_set<kivQShaderObject*> live;
    uint64_t destroyed = 0;
    bool failCreation = false;
    float time = HOST_CLOCK;
    std::vector<ref::SpriteDraw> draws;
    std::vector<Matrix> stack;
    std::vector<std::string> errors;
};

ShaderState state;

// Compares addresses only and never reads through the handle, so null and already deleted shaders
// can be asked about; both give false.
bool IsLive(kivQShaderHandle shader) {
    return state.live.count(shader) != 0;
}

// Callers test CallLogEnabled first, so no argument is formatted while the log is off.
void Log(const char* function, std::vector<std::string> args) {
    ref::CallLogAdd({function, std::move(args)});
}

}  // namespace

long kivQShader_CreateShader(const char* name, int reserved, DEFAULT_TYPE type,
                             kivQShaderHandle* handle, int flags) {
    if (ref::CallLogEnabled()) {
        Log("kivQShader_CreateShader",
            {ref::FormatText(name), std::to_string(reserved), std::to_string(type),
             ref::FormatAddress(handle), std::to_string(flags)});
    }
    if (handle == nullptr) {
        state.errors.push_back("kivQShader_CreateShader: null handle address");
        return -1;
    }
    *handle = nullptr;
    // The caller's handle is already null here, so a failed creation never leaves an old value in
    // it. These failures add no error text.
    if (state.failCreation || name == nullptr || name[0] == '\0') {
        return -1;
    }
    kivQShaderObject* shader = new (std::nothrow) kivQShaderObject{name, static_cast<int>(type)};
    if (shader == nullptr) {
        return -1;
    }
    state.live.insert(shader);
    ref::HandleNumberAssign(KIND, shader);
    *handle = shader;
    return 0;
}

long kivQShader_DestroyShader(kivQShaderHandle* handle) {
    if (ref::CallLogEnabled()) {
        Log("kivQShader_DestroyShader",
            {handle == nullptr ? "null" : ref::FormatHandle(KIND, *handle)});
    }
    if (handle == nullptr) {
        state.errors.push_back("kivQShader_DestroyShader: null handle address");
        return -1;
    }
    kivQShaderObject* shader = *handle;
    // The first destroy nulls the caller's variable, so a second one through the same variable
    // ends here with 0, while one through another copy of the handle gets -1 and an error.
    if (shader == nullptr) {
        return 0;
    }
    *handle = nullptr;
    if (!IsLive(shader)) {
        // Not ours, or destroyed before: never free what we did not make.
        state.errors.push_back("kivQShader_DestroyShader: unknown shader");
        return -1;
    }
    state.live.erase(shader);
    ref::HandleNumberForget(KIND, shader);
    delete shader;
    ++state.destroyed;
    return 0;
}

long kivQShader_DrawSprite(kivQShaderHandle shader, const D3DXVECTOR3* position, float size,
                           uint32_t color, float rotation, unsigned char blend, float depthBias) {
    const float* xyz = reinterpret_cast<const float*>(position);
    if (ref::CallLogEnabled()) {
        Log("kivQShader_DrawSprite",
            {ref::FormatHandle(KIND, shader), ref::FormatVector(xyz), ref::FormatFloat(size),
             ref::FormatHex(color), ref::FormatFloat(rotation), std::to_string(blend),
             ref::FormatFloat(depthBias)});
    }
    // The draw is still recorded after this error; a null shader is accepted without one.
    if (shader != nullptr && !IsLive(shader)) {
        state.errors.push_back("kivQShader_DrawSprite: unknown shader");
    }
    // The braces initialise every field, as position is not written below when the caller passes
    // null.
    ref::SpriteDraw draw{};
    draw.shader = shader;
    draw.size = size;
    draw.color = color;
    draw.rotation = rotation;
    draw.blend = blend;
    draw.depthBias = depthBias;
    draw.shaderTime = state.time;
    if (xyz == nullptr) {
        state.errors.push_back("kivQShader_DrawSprite: null position");
    } else {
        memcpy(draw.position, xyz, sizeof draw.position);
    }
    state.draws.push_back(draw);
    // The liveness test guards the read of the name: a null or unknown shader is queued with a
    // null name. Blend and depth bias go only into the record.
    if (xyz != nullptr && ref::RenderDrawing()) {
        ref::RenderQueueSprite(IsLive(shader) ? shader->name.c_str() : nullptr, xyz, size, color,
                               rotation, state.time);
    }
    return 0;
}

void kivQShader_SetTime(float time) {
    if (ref::CallLogEnabled()) {
        Log("kivQShader_SetTime", {ref::FormatFloat(time)});
    }
    // Each draw copies the time when it is made, so a change affects later draws only.
    state.time = time;
}

long kivQShader_PushMatrix(const Matrix4* matrix) {
    const float* m = reinterpret_cast<const float*>(matrix);
    if (ref::CallLogEnabled()) {
        Log("kivQShader_PushMatrix", {ref::FormatMatrix(m)});
    }
    if (m == nullptr) {
        state.errors.push_back("kivQShader_PushMatrix: null matrix");
        return -1;
    }
    // Sixteen floats are copied, so the caller may reuse its matrix at once.
    Matrix copy;
    memcpy(copy.data(), m, sizeof(float) * copy.size());
    state.stack.push_back(copy);
    return 0;
}

long kivQShader_PopMatrix(void) {
    if (ref::CallLogEnabled()) {
        Log("kivQShader_PopMatrix", {});
    }
    if (state.stack.empty()) {
        state.errors.push_back("kivQShader_PopMatrix: empty matrix stack");
        return -1;
    }
    state.stack.pop_back();
    return 0;
}

namespace ref {

int ShaderLiveCount() {
    return static_cast<int>(state.live.size());
}

uint64_t ShaderDestroyedCount() {
    return state.destroyed;
}

std::string ShaderName(kivQShaderHandle shader) {
    return IsLive(shader) ? shader->name : std::string();
}

int ShaderType(kivQShaderHandle shader) {
    return IsLive(shader) ? shader->type : -1;
}

// Stays in force for every creation until switched off or reset.
void ShaderFailCreation(bool fail) {
    state.failCreation = fail;
}

// Refers to the list itself, so later draws, a clear or a reset show through it.
const std::vector<SpriteDraw>& SpriteDraws() {
    return state.draws;
}

void SpriteDrawsClear() {
    state.draws.clear();
}

float ShaderTime() {
    return state.time;
}

int MatrixStackDepth() {
    return static_cast<int>(state.stack.size());
}

// After pushes of A and B and one pop this gives A; after a second pop, the identity.
std::vector<float> MatrixTop() {
    const Matrix& top = state.stack.empty() ? IDENTITY : state.stack.back();
    return std::vector<float>(top.begin(), top.end());
}

std::vector<std::string> ShaderErrors() {
    return state.errors;
}

void ShaderReset() {
    // The set holds raw pointers, so the objects must be deleted before the assignment below drops
    // them. That assignment also puts the time back to -1 and the destroyed count to 0.
    for (kivQShaderObject* shader : state.live) {
        delete shader;
    }
    state = ShaderState();
    HandleNumberReset(KIND);
}

}  // namespace ref
