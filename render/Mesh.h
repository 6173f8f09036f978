// A triangle mesh as the model rasteriser takes it: positions in model space
// and three indices per triangle. Procedural poses and OBJ files both end up
// here.
#ifndef RENDER_MESH_H
#define RENDER_MESH_H

#include <stddef.h>
#include <stdint.h>

#include <cmath>
#include <vector>

namespace render {

struct Mesh {
    std::vector<float> positions;   // x, y, z per vertex
    std::vector<uint32_t> indices;  // three per triangle, each < vertex count

    size_t VertexCount() const { return positions.size() / 3; }
    void Clear() {
        positions.clear();
        indices.clear();
    }
    uint32_t AddVertex(float x, float y, float z) {
        positions.push_back(x);
        positions.push_back(y);
        positions.push_back(z);
        return static_cast<uint32_t>(VertexCount() - 1);
    }
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
        indices.push_back(a);
        indices.push_back(b);
        indices.push_back(c);
    }
};

// Axis-aligned box in model space.
struct Box {
    float low[3];
    float high[3];
};

// Box of every vertex with finite coordinates; false (box untouched) for a
// mesh without one.
inline bool MeshBox(const Mesh& mesh, Box* box) {
    bool found = false;
    for (size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
        const float* p = &mesh.positions[i];
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            continue;
        }
        for (int axis = 0; axis < 3; ++axis) {
            const float value = p[axis];
            box->low[axis] = !found || value < box->low[axis] ? value : box->low[axis];
            box->high[axis] = !found || value > box->high[axis] ? value : box->high[axis];
        }
        found = true;
    }
    return found;
}

// Grows `box` to hold `other`.
inline void BoxUnion(Box* box, const Box& other) {
    for (int axis = 0; axis < 3; ++axis) {
        box->low[axis] = other.low[axis] < box->low[axis] ? other.low[axis] : box->low[axis];
        box->high[axis] = other.high[axis] > box->high[axis] ? other.high[axis] : box->high[axis];
    }
}

}  // namespace render

#endif
