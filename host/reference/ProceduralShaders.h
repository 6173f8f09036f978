// The reference host's built-in shaders: procedural textures chosen by the
// shader's name, sampled over a sprite's square (u, v in -1..1, v up) and
// animated by the shader time (0..1). They also give a model its tint.
#ifndef REF_PROCEDURAL_SHADERS_H
#define REF_PROCEDURAL_SHADERS_H

#include <string>
#include <vector>

#include "host/reference/PixelColour.h"

namespace ref {
namespace render {

enum class ShaderKind {
    WHITE,     // plain soft disc
    FIREBALL,  // hot core to orange to dark red rim, turbulence that expands and cools
    SMOKE,     // grey noisy puff that spreads and thins
    FLASH,     // bright core fading, with a ring running outwards
    RING,      // shockwave ring that widens and thins
    UV,        // opaque square showing u as red and v as green, for checking placement
};

// Case-insensitive; an unknown or null name draws like "white".
ShaderKind ShaderKindFromName(const char* name);
std::vector<std::string> ShaderKindNames();

// Samples `count` texels along a line starting at (u0, v0) and stepping
// (du, dv) per texel, at shader time `time` (clamped to 0..1). Colours are
// not premultiplied; outside the shape alpha is 0.
void ShadeRow(ShaderKind kind, float time, float u0, float v0, float du, float dv, int count,
              Rgba* out);

// Colour a model drawn with this shader takes (opaque).
Rgba ShaderTint(ShaderKind kind);

}  // namespace render
}  // namespace ref

#endif
