// Rasterising of a triangle mesh into the frame: placed by a row-vector
// matrix, cut at the near depth, depth-tested and depth-writing, flat-lit by
// one fixed directional light plus ambient.
#ifndef REF_MESH_RASTER_H
#define REF_MESH_RASTER_H

#include <vector>

#include "host/reference/Mesh.h"
#include "host/reference/PixelColour.h"
#include "host/reference/RenderFrame.h"

namespace ref {
namespace render {

// Per-draw buffers kept between draws, so drawing allocates only while a
// mesh is larger than any before.
struct MeshScratch {
    std::vector<float> world;  // x, y, z per vertex
    std::vector<float> view;
};

// `matrix` maps model to world: p' = (x, y, z, 1) * M, translation in row 3.
// Both sides of a triangle are lit, so a mesh's winding does not matter.
void RasterMesh(const Frame& frame, const Mesh& mesh, const float matrix[16], const Rgba& tint,
                MeshScratch* scratch);

}  // namespace render
}  // namespace ref

#endif
