// The picture being drawn as the rasterisers see it: colour and depth
// buffers and the camera's view fixed at the start of the frame. Internal to
// the renderer library; the modules reach it through RenderDevice.h.
#ifndef REF_RENDER_FRAME_H
#define REF_RENDER_FRAME_H

#include <stdint.h>

#include "host/reference/FloorCeil.h"
#include "host/reference/PixelColour.h"

namespace ref {

struct Camera;

namespace render {

// Nearest view depth that is drawn, in world units; nearer geometry is cut.
constexpr float NEAR_DEPTH = 0.1f;

// Direct3D's left-handed look-at: view x runs to the right of the screen,
// y up it and z (the view depth) into it. Screen positions are in pixels
// from the top left corner; pixel (i, j) covers [i, i+1) x [j, j+1).
struct View {
    float eye[3];
    float right[3];
    float up[3];
    float forward[3];
    float focal;    // pixels covered by one world unit at view depth 1
    float centreX;  // screen centre, pixels
    float centreY;
};

// A degenerate camera (target on the eye, up along the view) still gets a
// basis: the view then looks down -z, or picks another up.
View MakeView(const Camera& camera, int width, int height);

inline void ToView(const View& view, const float world[3], float out[3]) {
    const float d[3] = {world[0] - view.eye[0], world[1] - view.eye[1], world[2] - view.eye[2]};
    out[0] = d[0] * view.right[0] + d[1] * view.right[1] + d[2] * view.right[2];
    out[1] = d[0] * view.up[0] + d[1] * view.up[1] + d[2] * view.up[2];
    out[2] = d[0] * view.forward[0] + d[1] * view.forward[1] + d[2] * view.forward[2];
}

// Screen position of a view-space point in front of the near depth.
inline void ToScreen(const View& view, const float point[3], float* x, float* y) {
    const float scale = view.focal / point[2];
    *x = view.centreX + point[0] * scale;
    *y = view.centreY - point[1] * scale;
}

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

// Colour and view depth per pixel, rows top to bottom. Colour is kept in
// floats while the picture is drawn, so blending rounds only once, when the
// finished picture is packed to 0xAARRGGBB.
struct Target {
    int width;
    int height;
    Rgba* colour;
    float* depth;
};

struct Frame {
    Target target;
    View view;
};

// The picture being drawn; null outside a frame or with rasterising off.
const Frame* ActiveFrame();

}  // namespace render
}  // namespace ref

#endif
