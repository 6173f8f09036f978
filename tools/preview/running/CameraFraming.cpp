// The framing distance: for each ball, how far back the camera must be for
// its view's tangents to take the ball in, with some room at the edges.
#include "tools/preview/running/CameraFraming.h"

#include <math.h>

#include <algorithm>

#include "host/gvModel.h"
#include "host/reference/RefModel.h"
#include "host/reference/RefShader.h"
#include "math/kivVector.h"
#include "render/Camera.h"

namespace preview {

namespace {

// Fraction of the picture's half-width and half-height that framing fills.
const float FRAMING_FILL = 0.9f;
// A sprite's corner reaches this far from its centre, per unit of size,
// however it is turned.
const float SPRITE_REACH = 0.70710678f;

bool Finite(const float centre[3], float radius) {
    return isfinite(centre[0]) && isfinite(centre[1]) && isfinite(centre[2]) && isfinite(radius);
}

}  // namespace

void FramingBounds::AddPoint(const float at[3]) {
    extents_.push_back({{at[0], at[1], at[2]}, 0.0f});
}

void FramingBounds::AddRecordedDraws() {
    for (const ref::SpriteDraw& sprite : ref::SpriteDraws()) {
        extents_.push_back({{sprite.position[0], sprite.position[1], sprite.position[2]},
                            fabsf(sprite.size) * SPRITE_REACH});
    }
    // The ball around a model's box as placed by its row-vector matrix.
    for (const ref::ModelDraw& draw : ref::ModelDraws()) {
        D3DXVECTOR3 low(0.0f, 0.0f, 0.0f);
        D3DXVECTOR3 high(0.0f, 0.0f, 0.0f);
        kivQModel_GetModelBox(draw.model, &low, &high);
        const float mid[3] = {0.5f * (low.x + high.x), 0.5f * (low.y + high.y),
                              0.5f * (low.z + high.z)};
        const float half[3] = {0.5f * (high.x - low.x), 0.5f * (high.y - low.y),
                               0.5f * (high.z - low.z)};
        const float* m = draw.matrix;
        Extent e;
        float scale = 0.0f;
        for (int c = 0; c < 3; ++c) {
            e.centre[c] = mid[0] * m[c] + mid[1] * m[4 + c] + mid[2] * m[8 + c] + m[12 + c];
            const float* row = m + 4 * c;
            scale = std::max(scale, sqrtf(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]));
        }
        e.radius = scale * sqrtf(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
        extents_.push_back(e);
    }
}

ref::Camera FramingBounds::Frame(const ref::Camera& camera, int width, int height) const {
    ref::Camera framed = camera;
    const render::View view = render::MakeView(framed, width, height);
    const float across = FRAMING_FILL * view.centreX / view.focal;  // tangent of half the view
    const float upward = FRAMING_FILL * view.centreY / view.focal;
    float back = 0.0f;
    for (const Extent& e : extents_) {
        if (!Finite(e.centre, e.radius)) {
            continue;
        }
        float at[3];
        render::ToView(view, e.centre, at);
        back = std::max(back, (fabsf(at[0]) + e.radius) / across - at[2]);
        back = std::max(back, (fabsf(at[1]) + e.radius) / upward - at[2]);
        back = std::max(back, e.radius + 1.0f - at[2]);
    }
    if (!isfinite(back)) {
        return framed;
    }
    for (int c = 0; c < 3; ++c) {
        framed.position[c] -= view.forward[c] * back;
    }
    return framed;
}

}  // namespace preview
