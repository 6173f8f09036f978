// Colour as the rasterisers work with it: four floats 0..1, unpacked from and
// packed to the framebuffer's 0xAARRGGBB, and the "over" blend that sprites use.
#ifndef REF_PIXEL_COLOUR_H
#define REF_PIXEL_COLOUR_H

#include <stdint.h>

namespace ref {
namespace render {

struct Rgba {
    float r, g, b, a;
};

inline float Clamp01(float value) {
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

inline Rgba Unpack(uint32_t argb) {
    const float scale = 1.0f / 255.0f;
    return {static_cast<float>((argb >> 16) & 0xFFu) * scale,
            static_cast<float>((argb >> 8) & 0xFFu) * scale, static_cast<float>(argb & 0xFFu) * scale,
            static_cast<float>(argb >> 24) * scale};
}

// Clamps each channel to 0..1 and rounds to the nearest of 256 levels.
inline uint32_t Pack(const Rgba& c) {
    const auto level = [](float value) {
        return static_cast<uint32_t>(Clamp01(value) * 255.0f + 0.5f);
    };
    return level(c.a) << 24 | level(c.r) << 16 | level(c.g) << 8 | level(c.b);
}

// Source over destination with source alpha `a` (src-alpha, one-minus-src-alpha).
inline uint32_t BlendOver(uint32_t destination, float r, float g, float b, float a) {
    const Rgba d = Unpack(destination);
    const float keep = 1.0f - a;
    return Pack({r * a + d.r * keep, g * a + d.g * keep, b * a + d.b * keep, a + d.a * keep});
}

}  // namespace render
}  // namespace ref

#endif
