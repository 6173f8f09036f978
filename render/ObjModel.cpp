// OBJ loading through tinyobjloader's reader: polygons come triangulated as
// fans, every shape of the file goes into the one mesh, and indices that
// point past the vertex list drop their face.
#include "render/ObjModel.h"

#include <string.h>
#include <strings.h>

#include <tiny_obj_loader.h>

namespace render {

bool IsObjFileName(const char* name) {
    if (name == nullptr) {
        return false;
    }
    const size_t length = strlen(name);
    return length > 4 && strcasecmp(name + length - 4, ".obj") == 0;
}

bool LoadObjMesh(const char* path, Mesh* mesh) {
    mesh->Clear();
    try {
        tinyobj::ObjReaderConfig config;
        config.triangulate = true;
        config.vertex_color = false;
        tinyobj::ObjReader reader;
        if (!reader.ParseFromFile(path, config)) {
            return false;
        }
        const std::vector<tinyobj::real_t>& vertices = reader.GetAttrib().vertices;
        const size_t vertexCount = vertices.size() / 3;
        if (vertexCount == 0) {
            return false;
        }
        mesh->positions.assign(vertices.begin(), vertices.begin() + 3 * vertexCount);
        for (const tinyobj::shape_t& shape : reader.GetShapes()) {
            const std::vector<tinyobj::index_t>& indices = shape.mesh.indices;
            size_t start = 0;
            for (const auto corners : shape.mesh.num_face_vertices) {
                const size_t count = static_cast<size_t>(corners);
                if (start + count > indices.size()) {
                    break;
                }
                bool valid = count >= 3;
                for (size_t i = 0; i < count && valid; ++i) {
                    const int index = indices[start + i].vertex_index;
                    valid = index >= 0 && static_cast<size_t>(index) < vertexCount;
                }
                for (size_t i = 2; valid && i < count; ++i) {
                    mesh->AddTriangle(static_cast<uint32_t>(indices[start].vertex_index),
                                      static_cast<uint32_t>(indices[start + i - 1].vertex_index),
                                      static_cast<uint32_t>(indices[start + i].vertex_index));
                }
                start += count;
            }
        }
        return true;
    } catch (...) {
        // Out of memory inside the reader: the model just does not load.
        mesh->Clear();
        return false;
    }
}

}  // namespace render
