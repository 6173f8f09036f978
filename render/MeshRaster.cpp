// Triangle rasterising with edge functions over each triangle's pixel box.
// Depth is the view depth, interpolated through its reciprocal, which is
// linear on the screen. A row's pixels depend only on the triangle and the
// row, so bands may fill a triangle in any order.
#include "render/MeshRaster.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <utility>

namespace render {
namespace {

// Light from above, slightly towards the default camera (unit vector to the light).
const float LIGHT[3] = {-0.3522f, 0.7547f, 0.5535f};
const float AMBIENT = 0.35f;
const float DIFFUSE = 0.65f;

// Four floats, or four lane masks (all bits set or none), worked on at once
// (GCC's and Clang's vector extension).
typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t Mask __attribute__((vector_size(16)));

Lanes Select(const Mask& take, const Lanes& yes, const Lanes& no) {
    Mask a, b;
    memcpy(&a, &yes, sizeof a);
    memcpy(&b, &no, sizeof b);
    const Mask chosen = (a & take) | (b & ~take);
    Lanes out;
    memcpy(&out, &chosen, sizeof out);
    return out;
}

struct ScreenVertex {
    float x;
    float y;
    float invDepth;
};

struct ViewVertex {
    float p[3];
};

// Narrows the pixel offsets [*low, *high] of a row to those where the edge
// value e + offset * step is not negative.
inline void NarrowToEdge(float e, float step, float inverse, int* low, int* high) {
    if (step == 0.0f) {
        if (e < 0.0f) {
            *high = -1;
        }
        return;
    }
    // Clamped in floats first, so that the conversion stays in range.
    const float limit = static_cast<float>(*high) + 1.0f;
    const float bound = std::min(std::max(-e * inverse, -1.0f), limit);  // NaN stays NaN
    if (!(bound == bound)) {
        *high = -1;
    } else if (step > 0.0f) {
        *low = std::max(*low, CeilToInt(bound));
    } else {
        *high = std::min(*high, FloorToInt(bound));
    }
}

// The triangle's set-up; false when it has no area or no pixel on the screen.
bool SetUpTriangle(int width, int height, ScreenVertex a, ScreenVertex b, ScreenVertex c,
                   const Rgba& colour, ScreenTriangle* out) {
    float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (!(fabsf(area) > 1e-9f)) {
        return false;
    }
    if (area < 0.0f) {
        std::swap(b, c);
        area = -area;
    }
    if (!PixelSpan(std::min(a.x, std::min(b.x, c.x)), std::max(a.x, std::max(b.x, c.x)), width,
                   &out->x0, &out->x1) ||
        !PixelSpan(std::min(a.y, std::min(b.y, c.y)), std::max(a.y, std::max(b.y, c.y)), height,
                   &out->y0, &out->y1)) {
        return false;
    }
    out->colour = colour;
    const ScreenVertex corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        out->x[k] = corners[k].x;
        out->y[k] = corners[k].y;
        out->invDepth[k] = corners[k].invDepth;
    }
    out->invArea = 1.0f / area;
    // Each edge function is positive inside and is the weight of the opposite
    // corner; along a row all three, and so the reciprocal depth, are linear.
    out->step[0] = -(c.y - b.y);
    out->step[1] = -(a.y - c.y);
    out->step[2] = -(b.y - a.y);
    for (int k = 0; k < 3; ++k) {
        out->stepInverse[k] = out->step[k] != 0.0f ? 1.0f / out->step[k] : 0.0f;
    }
    out->stepInvDepth =
        (out->step[0] * a.invDepth + out->step[1] * b.invDepth + out->step[2] * c.invDepth) *
        out->invArea;
    return true;
}

ScreenVertex Project(const View& view, const ViewVertex& v) {
    ScreenVertex s;
    ToScreen(view, v.p, &s.x, &s.y);
    s.invDepth = 1.0f / v.p[2];
    return s;
}

// Cuts the triangle at the near depth (at most four corners remain) and
// keeps what is left as a fan.
void ClipAndProject(const View& view, int width, int height, const ViewVertex corners[3],
                    const Rgba& colour, std::vector<ScreenTriangle>* out) {
    ViewVertex kept[4];
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        const ViewVertex& from = corners[i];
        const ViewVertex& to = corners[(i + 1) % 3];
        const bool fromIn = from.p[2] >= NEAR_DEPTH;
        const bool toIn = to.p[2] >= NEAR_DEPTH;
        if (fromIn) {
            kept[count++] = from;
        }
        if (fromIn != toIn) {
            const float t = (NEAR_DEPTH - from.p[2]) / (to.p[2] - from.p[2]);
            ViewVertex cut;
            for (int axis = 0; axis < 3; ++axis) {
                cut.p[axis] = from.p[axis] + (to.p[axis] - from.p[axis]) * t;
            }
            cut.p[2] = NEAR_DEPTH;
            kept[count++] = cut;
        }
    }
    if (count < 3) {
        return;
    }
    ScreenVertex screen[4];
    for (int i = 0; i < count; ++i) {
        screen[i] = Project(view, kept[i]);
    }
    for (int i = 1; i + 1 < count; ++i) {
        ScreenTriangle triangle;
        if (SetUpTriangle(width, height, screen[0], screen[i], screen[i + 1], colour, &triangle)) {
            out->push_back(triangle);
        }
    }
}

// Lit colour of a triangle from its world corners; false for a triangle
// without area. The normal is turned towards the eye, so both sides are lit.
bool ShadeTriangle(const View& view, const float* p0, const float* p1, const float* p2,
                   const Rgba& tint, Rgba* colour) {
    const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                  e1[0] * e2[1] - e1[1] * e2[0]};
    const float length = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 1e-12f) || !isfinite(length)) {
        return false;
    }
    const float toEye =
        n[0] * (view.eye[0] - p0[0]) + n[1] * (view.eye[1] - p0[1]) + n[2] * (view.eye[2] - p0[2]);
    const float facing = toEye < 0.0f ? -1.0f / length : 1.0f / length;
    const float lambert = (n[0] * LIGHT[0] + n[1] * LIGHT[1] + n[2] * LIGHT[2]) * facing;
    const float light = AMBIENT + DIFFUSE * (lambert > 0.0f ? lambert : 0.0f);
    *colour = {Clamp01(tint.r * light), Clamp01(tint.g * light), Clamp01(tint.b * light), 1.0f};
    return true;
}

// The pixels of one row of a triangle: pixel i at reciprocal depth
// start + i * step, kept where it is nearer than what the row holds. Four
// at a time, without a branch on the depth test, whose outcome changes
// wherever the model overlaps itself; the lanes past the end are read and
// written back as they were (the buffers are padded for them). Gives the
// nearest depth kept, FLT_MAX for none.
float FillSpan(Rgba* colour, float* depth, int count, float start, float step, const Rgba& value) {
    const Lanes offsets = {0.0f, 1.0f, 2.0f, 3.0f};
    const Lanes colourLanes = {value.r, value.g, value.b, value.a};
    Lanes nearest = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
    for (int i = 0; i < count; i += 4) {
        const Lanes at = offsets + static_cast<float>(i);
        const Lanes invDepth = start + at * step;
        const Lanes near = 1.0f / invDepth;
        Lanes held;
        memcpy(&held, depth + i, sizeof held);
        const Mask take = (at < static_cast<float>(count)) & (invDepth > 0.0f) & (near < held);
        const Lanes kept = Select(take, near, held);
        memcpy(depth + i, &kept, sizeof kept);
        nearest = Select(take & (near < nearest), near, nearest);
        for (int k = 0; k < 4; ++k) {
            Lanes pixel;
            memcpy(&pixel, &colour[i + k], sizeof pixel);
            pixel = Select(Mask{take[k], take[k], take[k], take[k]}, colourLanes, pixel);
            memcpy(&colour[i + k], &pixel, sizeof pixel);
        }
    }
    return std::min(std::min(nearest[0], nearest[1]), std::min(nearest[2], nearest[3]));
}

}  // namespace

void ProjectMesh(const View& view, int width, int height, const Mesh& mesh, const float matrix[16],
                 const Rgba& tint, MeshScratch* scratch, std::vector<ScreenTriangle>* out) {
    const float* m = matrix;
    const size_t vertexCount = mesh.VertexCount();
    scratch->world.resize(3 * vertexCount);
    scratch->view.resize(3 * vertexCount);
    for (size_t i = 0; i < vertexCount; ++i) {
        const float x = mesh.positions[3 * i];
        const float y = mesh.positions[3 * i + 1];
        const float z = mesh.positions[3 * i + 2];
        float* world = &scratch->world[3 * i];
        world[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
        world[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
        world[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
        // Projective placements are divided out; affine ones (w = 1) and
        // degenerate ones (w = 0) are taken as they are.
        const float w = x * m[3] + y * m[7] + z * m[11] + m[15];
        if (w != 1.0f && fabsf(w) > 1e-20f) {
            world[0] /= w;
            world[1] /= w;
            world[2] /= w;
        }
        ToView(view, world, &scratch->view[3 * i]);
    }
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const uint32_t i0 = mesh.indices[t];
        const uint32_t i1 = mesh.indices[t + 1];
        const uint32_t i2 = mesh.indices[t + 2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) {
            continue;
        }
        Rgba colour;
        if (!ShadeTriangle(view, &scratch->world[3 * i0], &scratch->world[3 * i1],
                           &scratch->world[3 * i2], tint, &colour)) {
            continue;
        }
        ViewVertex corners[3];
        const uint32_t index[3] = {i0, i1, i2};
        for (int k = 0; k < 3; ++k) {
            for (int axis = 0; axis < 3; ++axis) {
                corners[k].p[axis] = scratch->view[3 * index[k] + axis];
            }
        }
        if (corners[0].p[2] < NEAR_DEPTH && corners[1].p[2] < NEAR_DEPTH &&
            corners[2].p[2] < NEAR_DEPTH) {
            continue;
        }
        ClipAndProject(view, width, height, corners, colour, out);
    }
}

uint64_t FillTriangle(const Target& target, const ScreenTriangle& triangle, float* rowDepth) {
    const ScreenTriangle& t = triangle;
    const int first = std::max(t.y0, target.band.first);
    const int last = std::min(t.y1, target.band.end - 1);
    const float px = static_cast<float>(t.x0) + 0.5f;
    uint64_t tested = 0;
    for (int y = first; y <= last; ++y) {
        const float py = static_cast<float>(y) + 0.5f;
        const float ea = (t.x[2] - t.x[1]) * (py - t.y[1]) - (t.y[2] - t.y[1]) * (px - t.x[1]);
        const float eb = (t.x[0] - t.x[2]) * (py - t.y[2]) - (t.y[0] - t.y[2]) * (px - t.x[2]);
        const float ec = (t.x[1] - t.x[0]) * (py - t.y[0]) - (t.y[1] - t.y[0]) * (px - t.x[0]);
        int low = 0;
        int high = t.x1 - t.x0;
        NarrowToEdge(ea, t.step[0], t.stepInverse[0], &low, &high);
        NarrowToEdge(eb, t.step[1], t.stepInverse[1], &low, &high);
        NarrowToEdge(ec, t.step[2], t.stepInverse[2], &low, &high);
        if (low > high) {
            continue;
        }
        tested += static_cast<uint64_t>(high - low + 1);
        Rgba* colourRow = target.ColourRow(y) + t.x0;
        float* depthRow = target.DepthRow(y) + t.x0;
        const float from = static_cast<float>(low);
        const float invDepth =
            ((ea + from * t.step[0]) * t.invDepth[0] + (eb + from * t.step[1]) * t.invDepth[1] +
             (ec + from * t.step[2]) * t.invDepth[2]) *
            t.invArea;
        const float nearest = FillSpan(colourRow + low, depthRow + low, high - low + 1, invDepth,
                                       t.stepInvDepth, t.colour);
        float& row = rowDepth[y - target.band.first];
        row = std::min(row, nearest);
    }
    return tested;
}

}  // namespace render
