// The picture being drawn as the rasterisers see it: colour and depth per
// pixel, and the band of rows one task fills. Internal to the renderer.
#ifndef RENDER_TARGET_H
#define RENDER_TARGET_H

#include <stdint.h>

#include "render/FloorCeil.h"
#include "render/PixelColour.h"

namespace render {

// Colour and view depth per pixel, rows top to bottom. Colour is kept in
// floats while the picture is drawn, so blending rounds only once, when the
// finished picture is packed to 0xAARRGGBB.
struct Target {
    int width;
    int height;
    Rgba* colour;
    float* depth;
};

// Rows first..end-1 of the target. Every pixel's value depends only on its
// own position and the frame's draws, never on the band it falls in, so any
// split into bands gives the same picture.
struct Band {
    int first;
    int end;
};

// First and last pixel whose centre lies within [low, high], clipped to
// 0..size-1; false when there is none.
inline bool PixelSpan(float low, float high, int size, int* first, int* last) {
    const float from = low - 0.5f;
    const float to = high - 0.5f;
    const float end = static_cast<float>(size - 1);
    if (!(from <= to) || to < 0.0f || from > end) {
        return false;
    }
    *first = from <= 0.0f ? 0 : CeilToInt(from);
    *last = to >= end ? size - 1 : FloorToInt(to);
    return *first <= *last;
}

}  // namespace render

#endif
