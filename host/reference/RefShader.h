// Inspection and control of the reference shader module: live shaders,
// recorded sprite draws, the shader time and the matrix stack.
#ifndef REF_SHADER_H
#define REF_SHADER_H

#include <stdint.h>

#include <string>
#include <vector>

#include "host/gvsh.h"
#include "RefHostApi.h"

namespace ref {

struct SpriteDraw {
    kivQShaderHandle shader;
    float position[3];
    float size;
    uint32_t color;  // 0xAARRGGBB
    float rotation;  // degrees
    unsigned char blend;
    float depthBias;
    float shaderTime;  // in force at the draw; -1 = host clock
};

REFSHADER_API int ShaderLiveCount();
REFSHADER_API uint64_t ShaderDestroyedCount();
// Name and type a live shader was made with; empty / -1 for an unknown handle.
REFSHADER_API std::string ShaderName(kivQShaderHandle shader);
REFSHADER_API int ShaderType(kivQShaderHandle shader);
// While set, kivQShader_CreateShader leaves the handle null.
REFSHADER_API void ShaderFailCreation(bool fail);
REFSHADER_API const std::vector<SpriteDraw>& SpriteDraws();
REFSHADER_API void SpriteDrawsClear();
REFSHADER_API float ShaderTime();
REFSHADER_API int MatrixStackDepth();
// Top of the matrix stack (identity when empty), sixteen floats.
REFSHADER_API std::vector<float> MatrixTop();
// Misuse seen: an unknown shader destroyed or drawn with, a pop of an empty
// stack, a missing argument.
REFSHADER_API std::vector<std::string> ShaderErrors();
// Destroys every live shader, clears draws, stack, errors and counters.
REFSHADER_API void ShaderReset();

}  // namespace ref

#endif
