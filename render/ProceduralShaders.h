// The renderer's built-in shaders: procedural textures chosen by the
// shader's name, defined over a sprite's square (u, v in -1..1, v up) and
// animated by the shader time (0..1). They also give a model its tint.
#ifndef RENDER_PROCEDURAL_SHADERS_H
#define RENDER_PROCEDURAL_SHADERS_H

#include <string>
#include <vector>

#include "render/PixelColour.h"

namespace render {

enum class ShaderKind {
    WHITE,     // plain soft disc
    FIREBALL,  // hot core to orange to dark red rim, turbulence that expands and cools
    SMOKE,     // grey noisy puff that spreads and thins
    FLASH,     // bright core fading, with a ring running outwards
    RING,      // shockwave ring that widens and thins
    UV,        // opaque square showing u as red and v as green, for checking placement
};
constexpr int SHADER_KIND_COUNT = 6;

// Case-insensitive; an unknown or null name draws like "white".
ShaderKind ShaderKindFromName(const char* name);
std::vector<std::string> ShaderKindNames();

// Whether the texture changes with the shader time.
bool ShaderAnimates(ShaderKind kind);
// Whether the texture reaches the square's corners; the others stay within
// the inscribed disc.
bool ShaderFillsSquare(ShaderKind kind);

// Samples `count` texels of the row at `v`, from u0 in steps of du, at
// shader time `time` (clamped to 0..1). Colours are not premultiplied;
// outside the shape alpha is 0.
void ShadeRow(ShaderKind kind, float time, float v, float u0, float du, int count, Rgba* out);

// Colour a model drawn with this shader takes (opaque).
Rgba ShaderTint(ShaderKind kind);

}  // namespace render

#endif
