// Inspection and control of the reference model module: live models, their
// boxes and animation state, and recorded model draws.
#ifndef REF_MODEL_H
#define REF_MODEL_H

#include <stdint.h>

#include <string>
#include <vector>

#include "host/gvModel.h"
#include "RefHostApi.h"

namespace ref {

struct ModelDraw {
    kivQModelHandle model;
    kivQShaderHandle shader;
    float matrix[16];         // top of the shader module's matrix stack at the draw
    float animationPosition;  // as last set by kivQModel_RewindAnimation
    float time;
    unsigned char pass;
    int lod;
};

REFMODEL_API int ModelLiveCount();
REFMODEL_API uint64_t ModelLoadedCount();
REFMODEL_API uint64_t ModelDestroyedCount();
REFMODEL_API std::string ModelName(kivQModelHandle model);
// Box reported for models of this name, in place of the model's own box
// (-1..1 on each axis for the cube that plain names load as; see RefRender.h
// for the built-in models and OBJ files).
REFMODEL_API void ModelSetBox(const std::string& name, const float low[3], const float high[3]);
// While set, kivQModel_LoadModel leaves the handle null. Names starting with
// "missing" never load, nor do ".obj" files that cannot be read.
REFMODEL_API void ModelFailLoading(bool fail);
REFMODEL_API bool ModelAnimationEnabled(kivQModelHandle model);
REFMODEL_API float ModelAnimationPosition(kivQModelHandle model);
REFMODEL_API const std::vector<ModelDraw>& ModelDraws();
REFMODEL_API void ModelDrawsClear();
// Misuse seen: an unknown model destroyed or drawn, a missing argument.
REFMODEL_API std::vector<std::string> ModelErrors();
// Destroys every live model, clears draws, boxes, errors and counters.
REFMODEL_API void ModelReset();

}  // namespace ref

#endif
