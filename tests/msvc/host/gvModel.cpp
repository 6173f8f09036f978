// The test host's model module: models are named slots with a fixed box
// from (-1, -2, -3) to (1, 2, 3), and every call is recorded.
#define GVMODEL_BUILD
#include "host/gvModel.h"

#include <string.h>

#include "tests/msvc/host/CallLog.h"

// A handle is the address of one of these, so the module can read the name and the live flag
// straight from it.
struct kivQModelObject {
    char name[64];
    int live;
};

namespace {

// Loading fails once this many models are live.
const int MODEL_CAPACITY = 4;
kivQModelObject models[MODEL_CAPACITY];

const char* NameOf(kivQModelHandle model) {
    return model != nullptr ? model->name : "null";
}

// The shader module's objects begin with their name, as this host makes them.
const char* ShaderName(kivQShaderHandle shader) {
    // Relies on the name being at offset 0 of the shader object; moving it there would garble the
    // record here.
    return shader != nullptr ? (const char*)shader : "null";
}

}  // namespace

long kivQModel_LoadModel(const char* name, kivQModelHandle* handle, int flags, int reserved) {
    kivCallLog_Add("kivQModel_LoadModel(%s, %d, %d)", name, flags, reserved);
    for (int i = 0; i < MODEL_CAPACITY; ++i) {
        if (!models[i].live) {
            // Copies at most 63 characters. The last byte is never written and stays 0 from static
            // initialisation, so the name is terminated even when a slot is used again.
            strncpy(models[i].name, name, sizeof models[i].name - 1);
            models[i].live = 1;
            *handle = &models[i];
            return 0;
        }
    }
    *handle = nullptr;
    // Reached when no slot is free; the handle is null by then.
    return -1;
}

long kivQModel_EnableAnimation(kivQModelHandle model, int enable) {
    kivCallLog_Add("kivQModel_EnableAnimation(%s, %d)", NameOf(model), enable);
    return 0;
}

long kivQModel_RewindAnimation(kivQModelHandle model, float position) {
    kivCallLog_Add("kivQModel_RewindAnimation(%s, %.3f)", NameOf(model), kivShown(position));
    return 0;
}

long kivQModel_Render(kivQModelHandle model, kivQShaderHandle shader, float time,
                      unsigned char pass, int lod) {
    kivCallLog_Add("kivQModel_Render(%s, %s, %.3f, %u, %d)", NameOf(model), ShaderName(shader),
                   kivShown(time), (unsigned)pass, lod);
    return 0;
}

long kivQModel_GetModelBox(kivQModelHandle model, struct D3DXVECTOR3* low,
                           struct D3DXVECTOR3* high) {
    kivCallLog_Add("kivQModel_GetModelBox(%s)", NameOf(model));
    // The vector type is only named here, so the corners are written as three floats each, x, y,
    // z.
    float* l = (float*)low;
    float* h = (float*)high;
    l[0] = -1.0f;
    l[1] = -2.0f;
    l[2] = -3.0f;
    h[0] = 1.0f;
    h[1] = 2.0f;
    h[2] = 3.0f;
    return 0;
}

// Takes the address of the handle so that the caller's copy is cleared too. The name is recorded
// before that, and a null handle is recorded as "null" and otherwise ignored. The freed slot can
// be taken by the next load.
long kivQModel_DestroyModel(kivQModelHandle* handle) {
    kivCallLog_Add("kivQModel_DestroyModel(%s)", NameOf(*handle));
    if (*handle != nullptr) {
        (*handle)->live = 0;
        *handle = nullptr;
    }
    return 0;
}
