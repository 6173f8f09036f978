// The camera and the view it gives: Direct3D's left-handed look-at, so that
// seen from the default camera (on +z, looking at the origin, y up) world +x
// lies to the left. Screen positions are in pixels from the top left corner.
#ifndef RENDER_CAMERA_H
#define RENDER_CAMERA_H

namespace render {

struct Camera {
    float position[3] = {0.0f, 0.0f, 100.0f};
    float target[3] = {0.0f, 0.0f, 0.0f};
    float up[3] = {0.0f, 1.0f, 0.0f};
    float fovDegrees = 60.0f;  // vertical field of view
};

// Nearest view depth that is drawn, in world units; nearer geometry is cut.
constexpr float NEAR_DEPTH = 0.1f;

// View x runs to the right of the screen, y up it and z (the view depth)
// into it; pixel (i, j) covers [i, i+1) x [j, j+1).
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

}  // namespace render

#endif
