// What the stand-in engine modules offer their host beyond the engine
// functions the plug-in imports: the frame length, a frame of the world,
// the sprites drawn and the blocks the leak tracker still holds. A real
// engine has its own ways; these let the sample host drive and check a
// plug-in. The host finds them by name in the loaded modules
// (kivStandIn*Function types), so it links none of the modules.
#ifndef KIV_STAND_IN_H
#define KIV_STAND_IN_H

#include "host/kivHostApi.h"

#ifdef GVKERNEL_BUILD
#define KIV_STAND_IN_KERNEL KIV_HOST_EXPORT
#else
#define KIV_STAND_IN_KERNEL
#endif
#ifdef GVMEMLEAK_BUILD
#define KIV_STAND_IN_MEMLEAK KIV_HOST_EXPORT
#else
#define KIV_STAND_IN_MEMLEAK
#endif
#ifdef GVSH_BUILD
#define KIV_STAND_IN_SHADER KIV_HOST_EXPORT
#else
#define KIV_STAND_IN_SHADER
#endif
#ifdef GVWORLD_BUILD
#define KIV_STAND_IN_WORLD KIV_HOST_EXPORT
#else
#define KIV_STAND_IN_WORLD
#endif

// One sprite as kivQShader_DrawSprite was given it.
struct kivStandInSprite {
    char shader[64];  // the shader's name; empty for a null shader
    float position[3];
    float size;
    uint32_t color;
    float rotation;
    unsigned char blend;
    float depthBias;
};

KIV_HOST_BEGIN

// gvKernel: the milliseconds kivTimer_GetDeltaTicks reports from now on.
KIV_STAND_IN_KERNEL void kivStandIn_SetFrameTime(uint32_t milliseconds);
// gvMemLeak: the number of blocks registered and not yet freed; it also
// prints "memory: still held, from FILE line LINE" to stderr for each.
KIV_STAND_IN_MEMLEAK int kivStandIn_LiveBlocks(void);
// gvsh: shaders made and not destroyed; the sprites drawn since the last
// clear, and one of them (0 when `index` is out of range).
KIV_STAND_IN_SHADER int kivStandIn_LiveShaders(void);
KIV_STAND_IN_SHADER int kivStandIn_SpriteCount(void);
KIV_STAND_IN_SHADER int kivStandIn_Sprite(int index, struct kivStandInSprite* out);
KIV_STAND_IN_SHADER void kivStandIn_ClearSprites(void);
// gvWorld: one frame (the update message to every entity, then the render
// message to every entity still there) and the entities alive.
KIV_STAND_IN_WORLD void kivStandIn_RunFrame(void);
KIV_STAND_IN_WORLD int kivStandIn_EntityCount(void);

KIV_HOST_END

typedef void (*kivStandInSetFrameTimeFunction)(uint32_t milliseconds);
typedef int (*kivStandInCountFunction)(void);
typedef int (*kivStandInSpriteFunction)(int index, struct kivStandInSprite* out);
typedef void (*kivStandInActionFunction)(void);

#endif
