// The test host's shader module: shaders are named slots that record their
// name, and every call is recorded with its arguments.
#define GVSH_BUILD
#include "host/gvsh.h"

#include <string.h>

#include "tests/msvc/host/CallLog.h"

struct kivQShaderObject {
    char name[64];
    int live;
};

namespace {

const int SHADER_CAPACITY = 4;
kivQShaderObject shaders[SHADER_CAPACITY];

// A destroyed shader keeps its name until its slot is reused; only a null handle is logged as
// null.
const char* NameOf(kivQShaderHandle shader) {
    return shader != nullptr ? shader->name : "null";
}

}  // namespace

// Takes the first free slot, so two shaders of the same name get two slots. With all four live it
// returns -1 and a null handle. The call is logged before the outcome is known.
long kivQShader_CreateShader(const char* name, int reserved, DEFAULT_TYPE type,
                             kivQShaderHandle* handle, int flags) {
    kivCallLog_Add("kivQShader_CreateShader(%s, %d, %d, %d)", name, reserved, (int)type, flags);
    for (int i = 0; i < SHADER_CAPACITY; ++i) {
        if (!shaders[i].live) {
            // Copies at most 63 characters. The last byte is never written and stays zero from
            // static storage, so a longer name is cut but still terminated.
            strncpy(shaders[i].name, name, sizeof shaders[i].name - 1);
            shaders[i].live = 1;
            *handle = &shaders[i];
            return 0;
        }
    }
    *handle = nullptr;
    return -1;
}

// Logs the name first, while the handle still leads to it, then nulls the caller's handle. A
// second call with the same variable is therefore logged as null and frees nothing.
long kivQShader_DestroyShader(kivQShaderHandle* handle) {
    kivCallLog_Add("kivQShader_DestroyShader(%s)", NameOf(*handle));
    if (*handle != nullptr) {
        (*handle)->live = 0;
        *handle = nullptr;
    }
    return 0;
}

long kivQShader_DrawSprite(kivQShaderHandle shader, const struct D3DXVECTOR3* position, float size,
                           uint32_t color, float rotation, unsigned char blend, float depthBias) {
    const float* p = (const float*)position;
    kivCallLog_Add("kivQShader_DrawSprite(%s, (%.3f, %.3f, %.3f), %.3f, 0x%08X, %.3f, %u, %.3f)",
                   NameOf(shader), kivShown(p[0]), kivShown(p[1]), kivShown(p[2]), kivShown(size),
                   (unsigned)color, kivShown(rotation), (unsigned)blend, kivShown(depthBias));
    return 0;
}

void kivQShader_SetTime(float time) {
    kivCallLog_Add("kivQShader_SetTime(%.3f)", kivShown(time));
}

// The sixteen floats are logged in rows of four and not kept, so a test has to judge from the log
// whether pushes and pops balance.
long kivQShader_PushMatrix(const struct Matrix4* matrix) {
    const float* m = (const float*)matrix;
    kivCallLog_Add(
        "kivQShader_PushMatrix((%.3f %.3f %.3f %.3f) (%.3f %.3f %.3f %.3f) (%.3f %.3f %.3f %.3f) "
        "(%.3f %.3f %.3f %.3f))",
        kivShown(m[0]), kivShown(m[1]), kivShown(m[2]), kivShown(m[3]), kivShown(m[4]),
        kivShown(m[5]), kivShown(m[6]), kivShown(m[7]), kivShown(m[8]), kivShown(m[9]),
        kivShown(m[10]), kivShown(m[11]), kivShown(m[12]), kivShown(m[13]), kivShown(m[14]),
        kivShown(m[15]));
    return 0;
}

long kivQShader_PopMatrix(void) {
    kivCallLog_Add("kivQShader_PopMatrix()");
    return 0;
}
