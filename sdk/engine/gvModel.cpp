// Stand-in model module: models are named slots with a unit box; drawing
// does nothing. An engine loads and draws its models here.
#define GVMODEL_BUILD
#include "host/gvModel.h"

#include <string.h>

struct kivQModelObject {
    char name[64];
    float animation;  // the position of the next draw
    int live;
};

namespace {

const int MODEL_CAPACITY = 16;
kivQModelObject models[MODEL_CAPACITY];

}  // namespace

// The two zeros the plug-in passes carry nothing. The handle goes through
// `handle` before the call returns; null makes the class draw sprites.
long kivQModel_LoadModel(const char* name, kivQModelHandle* handle, int, int) {
    *handle = nullptr;
    for (kivQModelObject& model : models) {
        if (!model.live) {
            strncpy(model.name, name, sizeof model.name - 1);
            model.name[sizeof model.name - 1] = '\0';
            model.animation = 0.0f;
            model.live = 1;
            *handle = &model;
            return 0;
        }
    }
    return -1;
}

// 0: the model's own playback stops; only RewindAnimation moves it.
long kivQModel_EnableAnimation(kivQModelHandle, int) {
    return 0;
}

long kivQModel_RewindAnimation(kivQModelHandle model, float position) {
    if (model != nullptr) {
        model->animation = position;
    }
    return 0;
}

// Called between the shader module's push and pop, which place the model;
// the pass byte (0) and level of detail (-1) the plug-in passes are fixed.
long kivQModel_Render(kivQModelHandle, kivQShaderHandle, float, unsigned char, int) {
    return 0;
}

long kivQModel_GetModelBox(kivQModelHandle, struct D3DXVECTOR3* low, struct D3DXVECTOR3* high) {
    const float lowCorner[3] = {-1.0f, -1.0f, -1.0f};
    const float highCorner[3] = {1.0f, 1.0f, 1.0f};
    memcpy(low, lowCorner, sizeof lowCorner);  // three floats each
    memcpy(high, highCorner, sizeof highCorner);
    return 0;
}

long kivQModel_DestroyModel(kivQModelHandle* handle) {
    if (*handle != nullptr) {
        (*handle)->live = 0;
        *handle = nullptr;
    }
    return 0;
}
