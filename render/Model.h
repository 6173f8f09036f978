// A model as the renderer draws it: a built-in procedural model posed from
// its animation position, the mesh of a Wavefront OBJ file, or the default
// cube, with the box that holds every pose. Immutable once loaded, so one
// model may be drawn by several renderers at once.
#ifndef RENDER_MODEL_H
#define RENDER_MODEL_H

#include <memory>

#include "render/Mesh.h"
#include "render/ObjModel.h"
#include "render/PixelColour.h"
#include "render/ProceduralModels.h"

namespace render {

// Colour of a model drawn without a shader (opaque grey).
constexpr Rgba UNSHADED_TINT = {0.6f, 0.6f, 0.6f, 1.0f};

class Model {
public:
    // A built-in model for its name (matched without regard to case), an OBJ
    // file for a name ending in ".obj", the cube for any other name. Null
    // when the file cannot be read, or there is no memory.
    static std::unique_ptr<Model> Load(const char* name) noexcept;
    // An OBJ file's model from its text; null when it does not parse.
    static std::unique_ptr<Model> FromObjText(const std::string& text) noexcept;

    // The model's own box; for animated models the box of the whole animation.
    const Box& GetBox() const { return box_; }
    // The mesh at `animationPosition`: the file's own, or the pose built into
    // `pose`. Throws std::bad_alloc when the pose cannot grow.
    const Mesh& Pose(float animationPosition, Mesh* pose) const;
    // For a model read from a file, what the file held that is not drawn; null otherwise.
    const ObjReport* FileReport() const { return fromFile_ ? &fileReport_ : nullptr; }

private:
    Model() = default;

    ModelKind kind_ = ModelKind::CUBE;
    bool fromFile_ = false;
    Mesh fileMesh_;
    ObjReport fileReport_;
    Box box_{};
};

}  // namespace render

#endif
