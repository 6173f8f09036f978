// Rasterising of camera-facing sprites: a square at a view position,
// textured by a baked procedural shader, tinted, alpha-blended and
// depth-tested against what the models drew, without writing depth. Each
// sprite is set up once per frame and then filled band by band.
#ifndef RENDER_SPRITE_RASTER_H
#define RENDER_SPRITE_RASTER_H

#include <stdint.h>

#include "render/Camera.h"
#include "render/ProceduralShaders.h"
#include "render/ShaderTextures.h"
#include "render/Target.h"

namespace render {

// A sprite as queued during the frame, in the frame's view.
struct SpriteJob {
    float view[3];   // centre in view space; view[2] is the depth
    float size;      // side length, world units
    uint32_t color;  // 0xAARRGGBB, multiplied with the texture
    float rotation;  // degrees, counter-clockwise on screen
    ShaderKind shader;
    float shaderTime;  // 0..1
};

// What a sprite's pixels are given.
enum class SpriteFill {
    TEXTURED,  // its shader's texture times its colour
    FLAT,      // its colour alone: the cost of blending without the texture, as a yardstick
};

// A sprite's square on the screen and its texture, ready to fill.
struct SpriteSetup {
    Rgba tint;  // colour with its alpha folded in: r a, g a, b a, a
    const TextureCell* cells;
    const uint8_t* visible;
    float depth;
    float centreX, centreY;  // pixels
    float half;              // half side, pixels
    float c, s;              // cosine and sine of the turn
    float reach;             // half the side of the turned square's box
    float scale;             // padded texels per pixel
    float ds, dt;            // texel coordinates' steps per pixel to the right
    float cellS, cellT;      // pixels per texel along s and t: 1 / |ds|, 1 / |dt|; FLT_MAX for 0
    bool perCell;            // magnified enough to be filled a texel cell at a time
    bool disc;               // the texture stays within the inscribed disc
    int y0, y1;              // rows, within the target
};

// False when the sprite shows nowhere on a width x height screen.
bool SetUpSprite(const View& view, int width, int height, const SpriteJob& sprite,
                 const ShaderTexture& texture, SpriteSetup* out);

// Blends the sprite's rows within the target's band over it. `rowDepth[i]`
// is the nearest depth in the band's row i: rows the sprite lies in front
// of skip the per-pixel depth test. Gives the number of pixels covered.
uint64_t FillSprite(const Target& target, const SpriteSetup& sprite, const float* rowDepth,
                    SpriteFill fill);

}  // namespace render

#endif
