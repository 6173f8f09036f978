// OBJ loading through tinyobjloader's reader: polygons come triangulated as
// fans, every shape of the file goes into the one mesh, and indices that
// point past the vertex list, or to a vertex that is not finite, drop
// their face.
#include "render/ObjModel.h"

#include <string.h>
#include <strings.h>

#include <tiny_obj_loader.h>

#include <cmath>
#include <vector>

namespace render {

bool IsObjFileName(const char* name) {
    if (name == nullptr) {
        return false;
    }
    const size_t length = strlen(name);
    return length > 4 && strcasecmp(name + length - 4, ".obj") == 0;
}

namespace {

// The mesh of a file read by `parse` (from a path or from its text).
template <typename Parse>
bool LoadParsedMesh(Parse parse, Mesh* mesh, ObjReport* report) {
    mesh->Clear();
    ObjReport seen;
    try {
        tinyobj::ObjReaderConfig config;
        config.triangulate = true;
        config.vertex_color = false;
        tinyobj::ObjReader reader;
        if (!parse(reader, config)) {
            return false;
        }
        const std::vector<tinyobj::real_t>& vertices = reader.GetAttrib().vertices;
        const size_t vertexCount = vertices.size() / 3;
        if (vertexCount == 0) {
            return false;
        }
        mesh->positions.assign(vertices.begin(), vertices.begin() + 3 * vertexCount);
        std::vector<bool> finite(vertexCount);
        for (size_t v = 0; v < vertexCount; ++v) {
            const float* p = &mesh->positions[3 * v];
            finite[v] = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
            seen.nonFinite += finite[v] ? 0 : 1;
        }
        for (const tinyobj::shape_t& shape : reader.GetShapes()) {
            const std::vector<tinyobj::index_t>& indices = shape.mesh.indices;
            size_t start = 0;
            for (const auto corners : shape.mesh.num_face_vertices) {
                const size_t count = static_cast<size_t>(corners);
                if (start + count > indices.size()) {
                    break;
                }
                bool inRange = true;
                bool drawable = count >= 3;
                for (size_t i = 0; i < count && inRange; ++i) {
                    const int index = indices[start + i].vertex_index;
                    inRange = index >= 0 && static_cast<size_t>(index) < vertexCount;
                    drawable = drawable && inRange && finite[static_cast<size_t>(index)];
                }
                seen.outOfRange += inRange ? 0 : 1;
                seen.faces += drawable ? 1 : 0;
                const bool valid = drawable;
                for (size_t i = 2; valid && i < count; ++i) {
                    mesh->AddTriangle(static_cast<uint32_t>(indices[start].vertex_index),
                                      static_cast<uint32_t>(indices[start + i - 1].vertex_index),
                                      static_cast<uint32_t>(indices[start + i].vertex_index));
                }
                start += count;
            }
        }
        if (report != nullptr) {
            *report = seen;
        }
        return true;
    } catch (...) {
        // Out of memory inside the reader: the model just does not load.
        mesh->Clear();
        return false;
    }
}

}  // namespace

bool LoadObjMesh(const char* path, Mesh* mesh, ObjReport* report) {
    return LoadParsedMesh(
        [path](tinyobj::ObjReader& reader, const tinyobj::ObjReaderConfig& config) {
            return reader.ParseFromFile(path, config);
        },
        mesh, report);
}

bool LoadObjMeshFromText(const std::string& text, Mesh* mesh, ObjReport* report) {
    return LoadParsedMesh(
        [&text](tinyobj::ObjReader& reader, const tinyobj::ObjReaderConfig& config) {
            // No material file: materials are not used.
            return reader.ParseFromString(text, "", config);
        },
        mesh, report);
}

}  // namespace render
