// Model module: loads animated models and draws them under the shader
// module's matrix stack.
#ifndef GVMODEL_H
#define GVMODEL_H

#include "kivHostApi.h"

#ifdef GVMODEL_BUILD
#define GVMODEL_API KIV_HOST_EXPORT
#else
#define GVMODEL_API KIV_HOST_IMPORT
#endif

KIV_HOST_BEGIN

// Writes the handle through `handle` before returning; null when the model
// cannot be loaded.
GVMODEL_API long kivQModel_LoadModel(const char* name, kivQModelHandle* handle, int flags,
                                     int reserved);
// 0 switches the model's own playback off; a null model is accepted.
GVMODEL_API long kivQModel_EnableAnimation(kivQModelHandle model, int enable);
// The next draw shows the animation at `position`.
GVMODEL_API long kivQModel_RewindAnimation(kivQModelHandle model, float position);
// Draws the model with `shader` (which may be null) under the pushed matrix;
// `time` in seconds.
GVMODEL_API long kivQModel_Render(kivQModelHandle model, kivQShaderHandle shader, float time,
                                  unsigned char pass, int lod);
// The model's box in its own coordinates.
GVMODEL_API long kivQModel_GetModelBox(kivQModelHandle model, struct D3DXVECTOR3* low,
                                       struct D3DXVECTOR3* high);
// Releases a non-null model and sets *handle to null; a null handle is accepted.
GVMODEL_API long kivQModel_DestroyModel(kivQModelHandle* handle);

KIV_HOST_END

#endif
