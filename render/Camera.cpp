// The view basis and lens of a camera.
#include "render/Camera.h"

#include <math.h>

#include <algorithm>

#include "math/kivScalar.h"

namespace render {
namespace {

const float DEFAULT_FOV = 60.0f;
const float RADIANS_PER_DEGREE = 0.017453292f;

void Cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Scales v to length 1; false (v untouched) when it has no usable direction.
bool Normalise(float v[3]) {
    const float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The negated comparison also refuses a NaN length; the second test refuses one that
    // overflowed to infinity.
    if (!(length > 1e-6f) || !isfinite(length)) {
        return false;
    }
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
    return true;
}

}  // namespace

View MakeView(const Camera& camera, int width, int height) {
    View view;
    for (int axis = 0; axis < 3; ++axis) {
        view.eye[axis] = camera.position[axis];
        view.forward[axis] = camera.target[axis] - camera.position[axis];
    }
    if (!Normalise(view.forward)) {
        view.forward[0] = 0.0f;
        view.forward[1] = 0.0f;
        view.forward[2] = -1.0f;
    }
    // Tried in turn until one is not parallel to forward, which cannot lie along both z and x. For
    // the default camera, (0, 1, 0) x (0, 0, -1) gives right = (-1, 0, 0).
    const float ups[3][3] = {
        {camera.up[0], camera.up[1], camera.up[2]}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}};
    for (const auto& up : ups) {
        Cross(up, view.forward, view.right);
        if (Normalise(view.right)) {
            break;
        }
    }
    // Both factors are perpendicular unit vectors, so the product needs no scaling.
    Cross(view.forward, view.right, view.up);
    float fov = camera.fovDegrees;
    // NaN fails this test too and takes the default; other values are clamped, keeping the half
    // angle well short of 90 degrees.
    if (!(fov >= 1.0f && fov <= 179.0f)) {
        fov = isnan(fov) ? DEFAULT_FOV : std::min(std::max(fov, 1.0f), 179.0f);
    }
    // For example, height 600 at 90 degrees gives 300 / tan 45 = 300 pixels.
    view.focal = 0.5f * static_cast<float>(height) / TanOf(0.5f * fov * RADIANS_PER_DEGREE);
    view.centreX = 0.5f * static_cast<float>(width);
    view.centreY = 0.5f * static_cast<float>(height);
    return view;
}

}  // namespace render
