// Rasterising of one camera-facing sprite into the frame: a square at a view
// position, textured by a baked procedural shader, tinted, alpha-blended and
// depth-tested against what the models drew, without writing depth.
#ifndef REF_SPRITE_RASTER_H
#define REF_SPRITE_RASTER_H

#include <stdint.h>

#include "host/reference/ProceduralShaders.h"
#include "host/reference/RenderFrame.h"
#include "host/reference/ShaderTextures.h"

namespace ref {
namespace render {

// A sprite as collected during the frame, in the frame's view.
struct SpriteJob {
    float view[3];   // centre in view space; view[2] is the depth
    float size;      // side length, world units
    uint32_t color;  // 0xAARRGGBB, multiplied with the texture
    float rotation;  // degrees, counter-clockwise on screen
    ShaderKind shader;
    float shaderTime;  // 0..1, already resolved from the host clock
};

// `texture` is the sprite's shader baked at its time.
void RasterSprite(const Frame& frame, const SpriteJob& sprite, const ShaderTexture& texture);

}  // namespace render
}  // namespace ref

#endif
