// Wavefront OBJ files as models: the file's faces as one triangle mesh,
// read with tinyobjloader. Materials, normals and texture coordinates are
// not used; models are shaded by their shader's tint.
#ifndef REF_OBJ_MODEL_H
#define REF_OBJ_MODEL_H

#include "host/reference/Mesh.h"

namespace ref {
namespace render {

// True for a name ending in ".obj", in any case.
bool IsObjFileName(const char* name);

// Reads the file at `path` into `mesh`; false when it cannot be read or
// parsed or holds no vertex.
bool LoadObjMesh(const char* path, Mesh* mesh);

}  // namespace render
}  // namespace ref

#endif
