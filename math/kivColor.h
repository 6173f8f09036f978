// Colours: four floats in 0..1 (ColorF) or one packed word 0xAARRGGBB. The
// operations are defined here, so that the sprite fade, run for every entity
// and frame, can inline them: the toolkit is a static library.
#ifndef KIV_COLOR_H
#define KIV_COLOR_H

#include <stdint.h>

struct ColorF {
    float r, g, b, a;
};

// Each byte times 0.003921569 (the float nearest 1/255).
inline ColorF ColorUnpack(uint32_t packed) {
    const float byteToUnit = 0.003921569f;
    ColorF c;
    c.r = (float)((packed >> 16) & 0xFFu) * byteToUnit;
    c.g = (float)((packed >> 8) & 0xFFu) * byteToUnit;
    c.b = (float)(packed & 0xFFu) * byteToUnit;
    c.a = (float)(packed >> 24) * byteToUnit;
    return c;
}

// out = a + s * (b - a) per channel, unclamped; out may be a or b.
inline ColorF* ColorLerp(ColorF* out, const ColorF* a, const ColorF* b, float s) {
    out->r = a->r + s * (b->r - a->r);
    out->g = a->g + s * (b->g - a->g);
    out->b = a->b + s * (b->b - a->b);
    out->a = a->a + s * (b->a - a->a);
    return out;
}

// One channel of ColorPack: clamped to 0..1, rounded to the nearest of 255
// steps, halves up.
inline uint32_t ColorChannelToByte(float x) {
    if (x >= 1.0f) {
        return 255u;
    }
    // Also catches NaN, which compares false above and here, so no
    // out-of-range float reaches the integer conversion.
    if (!(x > 0.0f)) {
        return 0u;
    }
    return (uint32_t)(x * 255.0f + 0.5f);
}

// Channels clamped to 0..1 and rounded to the nearest of 255 steps, halves up.
inline uint32_t ColorPack(const ColorF* c) {
    return ColorChannelToByte(c->a) << 24 | ColorChannelToByte(c->r) << 16 |
           ColorChannelToByte(c->g) << 8 | ColorChannelToByte(c->b);
}

#endif
