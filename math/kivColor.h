// Colours: four floats in 0..1 (ColorF) or one packed word 0xAARRGGBB.
#ifndef KIV_COLOR_H
#define KIV_COLOR_H

#include <stdint.h>

struct ColorF {
    float r, g, b, a;
};

// Each byte times 0.003921569 (the float nearest 1/255).
ColorF ColorUnpack(uint32_t packed);
// out = a + s * (b - a) per channel, unclamped; out may be a or b.
ColorF* ColorLerp(ColorF* out, const ColorF* a, const ColorF* b, float s);
// Channels clamped to 0..1 and rounded to the nearest of 255 steps, halves up.
uint32_t ColorPack(const ColorF* c);

#endif
