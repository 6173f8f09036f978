// Colour as the rasterisers work with it: four floats 0..1, unpacked from and
// packed to the picture's 0xAARRGGBB.
#ifndef RENDER_PIXEL_COLOUR_H
#define RENDER_PIXEL_COLOUR_H

#include <stdint.h>

namespace render {

// Aligned so that a pixel loads and stores as one 16-byte vector.
struct alignas(16) Rgba {
    float r, g, b, a;
};

// NaN gives 0.
inline float Clamp01(float value) {
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

inline Rgba Unpack(uint32_t argb) {
    const float scale = 1.0f / 255.0f;
    return {static_cast<float>((argb >> 16) & 0xFFu) * scale,
            static_cast<float>((argb >> 8) & 0xFFu) * scale,
            static_cast<float>(argb & 0xFFu) * scale, static_cast<float>(argb >> 24) * scale};
}

// Clamps each channel to 0..1 and rounds to the nearest of 256 levels.
inline uint32_t Pack(const Rgba& c) {
    const auto level = [](float value) {
        return static_cast<uint32_t>(Clamp01(value) * 255.0f + 0.5f);
    };
    return level(c.a) << 24 | level(c.r) << 16 | level(c.g) << 8 | level(c.b);
}

}  // namespace render

#endif
