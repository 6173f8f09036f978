// Wavefront OBJ files as models: the file's faces as one triangle mesh,
// read with tinyobjloader. Materials, normals and texture coordinates are
// not used; models are shaded by their shader's tint.
#ifndef RENDER_OBJ_MODEL_H
#define RENDER_OBJ_MODEL_H

#include <stddef.h>

#include <string>

#include "render/Mesh.h"

namespace render {

// True for a name ending in ".obj", in any case.
bool IsObjFileName(const char* name);

// What a file held that is not drawn: faces dropped for a vertex index out
// of range or a vertex that is not finite.
struct ObjReport {
    size_t faces = 0;       // faces kept
    size_t outOfRange = 0;  // faces dropped: an index past the vertex list
    size_t nonFinite = 0;   // vertices with an infinite or NaN coordinate
};

// Reads the file at `path` into `mesh`; false when it cannot be read or
// parsed or holds no vertex. `report`, when given, says what was dropped.
bool LoadObjMesh(const char* path, Mesh* mesh, ObjReport* report = nullptr);
// The same for a file's text, read by the caller.
bool LoadObjMeshFromText(const std::string& text, Mesh* mesh, ObjReport* report = nullptr);

}  // namespace render

#endif
