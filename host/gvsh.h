// Shader module: creates shaders and draws sprites; also holds the matrix
// stack under which models are drawn.
#ifndef GVSH_H
#define GVSH_H

#include "kivHostApi.h"

#ifdef GVSH_BUILD
#define GVSH_API KIV_HOST_EXPORT
#else
#define GVSH_API KIV_HOST_IMPORT
#endif

// Kind of shader to make.
typedef enum DEFAULT_TYPE {
    DEFAULT_TYPE_MODEL = 0,   // for models and fixed geometry
    DEFAULT_TYPE_SPRITE = 4,  // for camera-facing sprites
} DEFAULT_TYPE;

KIV_HOST_BEGIN

// Writes the new shader's handle through `handle` before returning; leaves it
// null when no shader can be made.
GVSH_API long kivQShader_CreateShader(const char* name, int reserved, DEFAULT_TYPE type,
                                      kivQShaderHandle* handle, int flags);
// Releases a non-null shader and sets *handle to null; a null handle is accepted.
GVSH_API long kivQShader_DestroyShader(kivQShaderHandle* handle);
// Draws one camera-facing sprite at a world position. `size` is in world units,
// `color` 0xAARRGGBB, `rotation` in degrees.
GVSH_API long kivQShader_DrawSprite(kivQShaderHandle shader, const struct D3DXVECTOR3* position,
                                    float size, uint32_t color, float rotation,
                                    unsigned char blend, float depthBias);
// Shader animation time for the next draws, 0..1; -1 returns to the host's clock.
GVSH_API void kivQShader_SetTime(float time);
// Models drawn until the matching pop are placed by `matrix` (row vectors,
// model space to world). The caller keeps the matrix alive until the pop.
GVSH_API long kivQShader_PushMatrix(const struct Matrix4* matrix);
GVSH_API long kivQShader_PopMatrix(void);

KIV_HOST_END

#endif
