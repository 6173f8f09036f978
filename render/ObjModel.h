// Wavefront OBJ files as models: the file's faces as one triangle mesh,
// read with tinyobjloader. Materials, normals and texture coordinates are
// not used; models are shaded by their shader's tint.
#ifndef RENDER_OBJ_MODEL_H
#define RENDER_OBJ_MODEL_H

#include "render/Mesh.h"

namespace render {

// True for a name ending in ".obj", in any case.
bool IsObjFileName(const char* name);

// Reads the file at `path` into `mesh`; false when it cannot be read or
// parsed or holds no vertex.
bool LoadObjMesh(const char* path, Mesh* mesh);

}  // namespace render

#endif
