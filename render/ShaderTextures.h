// The procedural shaders baked into small textures, kept for the life of the
// renderer: a texel costs dozens of operations and a sprite may cover
// thousands of pixels, so sprites sample a baked texture instead.
#ifndef RENDER_SHADER_TEXTURES_H
#define RENDER_SHADER_TEXTURES_H

#include <stdint.h>

#include <memory>
#include <vector>

#include "render/PixelColour.h"
#include "render/ProceduralShaders.h"

namespace render {

// Texels across the square u, v in -1..1.
constexpr int TEXTURE_SIDE = 64;
// Row length of a texture: the square framed by one texel on each side.
constexpr int TEXTURE_STRIDE = TEXTURE_SIDE + 2;
// Animated shaders are baked at TIME_STEPS + 1 times, 0, 1 / TIME_STEPS, ... 1;
// a sprite takes the nearest.
constexpr int TIME_STEPS = 32;

// TEXTURE_SIDE x TEXTURE_SIDE texels framed by one texel of transparency on
// each side, premultiplied by alpha, rows from v = -1 upwards. Texel (i, j)
// of the square is stored at (i + 1, j + 1) and sampled at
// u = -1 + (i + 0.5) * 2 / TEXTURE_SIDE, likewise v.
//
// What is kept is the bilinear patch of each cell between four texels:
// cell (i, j), between padded texels (i, j) and (i + 1, j + 1), at
// i + j * TEXTURE_STRIDE, gives base + alongS fs + alongT ft + cross fs ft
// at fractions (fs, ft) within it, so that a sprite sets up a cell with
// four loads and no differences. Cells in the last column and row are
// unused and transparent.
struct TextureCell {
    Rgba base, alongS, alongT, cross;
};

struct ShaderTexture {
    std::vector<TextureCell> cells;  // TEXTURE_STRIDE x TEXTURE_STRIDE
    std::vector<uint8_t> visible;    // 1 where a cell's corners are not all transparent
};

// Every texture is baked on first use and kept: there are at most
// TIME_STEPS + 1 per shader, so a running animation soon bakes nothing.
class ShaderTextureCache {
public:
    // The texture of `kind` at the step nearest `time` (0..1); null when
    // there is no memory for it.
    const ShaderTexture* Get(ShaderKind kind, float time);

private:
    std::vector<std::unique_ptr<ShaderTexture>> baked_;  // by kind, then step
};

}  // namespace render

#endif
