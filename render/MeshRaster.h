// Rasterising of triangle meshes in two steps: a draw places the mesh by a
// row-vector matrix, cuts it at the near depth, lights it (one fixed
// directional light plus ambient) and projects it into screen triangles;
// at the end of the frame each band fills them, depth-tested and
// depth-writing, in the order they were drawn.
#ifndef RENDER_MESH_RASTER_H
#define RENDER_MESH_RASTER_H

#include <stdint.h>

#include <vector>

#include "render/Camera.h"
#include "render/Mesh.h"
#include "render/PixelColour.h"
#include "render/Target.h"

namespace render {

// A triangle on the screen with everything its rows need: corners counter-
// clockwise in pixels with their reciprocal view depths, and the edge
// functions' steps along a row.
struct ScreenTriangle {
    Rgba colour;  // flat, lit
    float x[3];
    float y[3];
    float invDepth[3];
    float invArea;
    float step[3];         // per pixel to the right, edge opposite each corner
    float stepInverse[3];  // 1 / step, or 0 for a step of 0
    float stepInvDepth;
    int x0, x1, y0, y1;  // pixel box, within the target
};

// Per-draw buffers kept between draws, so drawing allocates only while a
// mesh is larger than any before.
struct MeshScratch {
    std::vector<float> world;  // x, y, z per vertex
    std::vector<float> view;
};

// Appends the triangles of `mesh` that show on a width x height screen.
// `matrix` maps model to world: p' = (x, y, z, 1) * M, translation in row 3.
// Both sides of a triangle are lit, so a mesh's winding does not matter.
// Throws std::bad_alloc when a buffer cannot grow.
void ProjectMesh(const View& view, int width, int height, const Mesh& mesh, const float matrix[16],
                 const Rgba& tint, MeshScratch* scratch, std::vector<ScreenTriangle>* out);

// Pixels past the end of a row that filling may read and write back
// unchanged: the target's buffers hold this many more after the last row.
constexpr int ROW_PADDING = 3;

// Fills the triangle's rows within the target's band, and lowers
// `rowDepth[i]`, the nearest depth in the band's row i, to what it wrote
// there; gives the number of pixels depth-tested.
uint64_t FillTriangle(const Target& target, const ScreenTriangle& triangle, float* rowDepth);

}  // namespace render

#endif
