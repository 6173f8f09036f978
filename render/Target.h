// The picture being drawn as the rasterisers see it: the colour and depth
// of the band of rows that one task fills. Internal to the renderer.
#ifndef RENDER_TARGET_H
#define RENDER_TARGET_H

#include <stddef.h>
#include <stdint.h>

#include "render/FloorCeil.h"
#include "render/PixelColour.h"

namespace render {

// Rows first..end-1 of the picture. Every pixel's value depends only on its
// own position and the frame's draws, never on the band it falls in, so any
// split into bands gives the same picture.
struct Band {
    int first;
    int end;
};

// Colour and view depth of one band's pixels, its rows top to bottom, in a
// picture `width` pixels wide. Colour is kept in floats while the picture is
// drawn, so blending rounds only once, when the finished picture is packed
// to 0xAARRGGBB.
struct Target {
    int width;
    Band band;
    Rgba* colour;  // row band.first first
    float* depth;

    Rgba* ColourRow(int y) const {
        return colour + static_cast<size_t>(y - band.first) * static_cast<size_t>(width);
    }
    float* DepthRow(int y) const {
        return depth + static_cast<size_t>(y - band.first) * static_cast<size_t>(width);
    }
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
