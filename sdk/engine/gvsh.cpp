// Stand-in shader module: shaders are named slots, sprites are recorded as
// they are drawn, and the matrix stack is counted. An engine draws here.
#define GVSH_BUILD
#include "host/gvsh.h"

#include <string.h>

#include "sdk/engine/StandIn.h"

struct kivQShaderObject {
    char name[64];
    DEFAULT_TYPE type;
    int live;
};

namespace {

const int SHADER_CAPACITY = 16;
const int SPRITE_CAPACITY = 256;
const int STACK_CAPACITY = 8;

kivQShaderObject shaders[SHADER_CAPACITY];
kivStandInSprite sprites[SPRITE_CAPACITY];
int spriteCount = 0;
const struct Matrix4* stack[STACK_CAPACITY];
int stackDepth = 0;
float shaderTime = -1.0f;  // -1: the engine's own clock

}  // namespace

// The handle goes through `handle` before the call returns, null when no
// slot is free. The two zeros the plug-in passes carry nothing.
long kivQShader_CreateShader(const char* name, int, DEFAULT_TYPE type, kivQShaderHandle* handle,
                             int) {
    *handle = nullptr;
    for (kivQShaderObject& shader : shaders) {
        if (!shader.live) {
            strncpy(shader.name, name, sizeof shader.name - 1);
            shader.name[sizeof shader.name - 1] = '\0';
            shader.type = type;
            shader.live = 1;
            *handle = &shader;
            return 0;
        }
    }
    return -1;
}

// A null handle is accepted; the variable is cleared here, not by the plug-in.
long kivQShader_DestroyShader(kivQShaderHandle* handle) {
    if (*handle != nullptr) {
        (*handle)->live = 0;
        *handle = nullptr;
    }
    return 0;
}

long kivQShader_DrawSprite(kivQShaderHandle shader, const struct D3DXVECTOR3* position, float size,
                           uint32_t color, float rotation, unsigned char blend, float depthBias) {
    if (spriteCount == SPRITE_CAPACITY) {
        return -1;
    }
    kivStandInSprite& sprite = sprites[spriteCount++];
    memset(&sprite, 0, sizeof sprite);
    if (shader != nullptr) {
        memcpy(sprite.shader, shader->name, sizeof sprite.shader);
    }
    memcpy(sprite.position, position, sizeof sprite.position);  // three floats
    sprite.size = size;
    sprite.color = color;
    sprite.rotation = rotation;
    sprite.blend = blend;
    sprite.depthBias = depthBias;
    return 0;
}

void kivQShader_SetTime(float time) {
    shaderTime = time;
}

// The plug-in keeps the matrix alive until the pop.
long kivQShader_PushMatrix(const struct Matrix4* matrix) {
    if (stackDepth == STACK_CAPACITY) {
        return -1;
    }
    stack[stackDepth++] = matrix;
    return 0;
}

long kivQShader_PopMatrix(void) {
    if (stackDepth == 0) {
        return -1;
    }
    --stackDepth;
    return 0;
}

int kivStandIn_LiveShaders(void) {
    int live = 0;
    for (const kivQShaderObject& shader : shaders) {
        live += shader.live;
    }
    return live;
}

int kivStandIn_SpriteCount(void) {
    return spriteCount;
}

int kivStandIn_Sprite(int index, struct kivStandInSprite* out) {
    if (index < 0 || index >= spriteCount) {
        return 0;
    }
    *out = sprites[index];
    return 1;
}

void kivStandIn_ClearSprites(void) {
    spriteCount = 0;
}
