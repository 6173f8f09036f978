// The host's renderer as the shader and model modules use it: sprites handed
// in during a frame, and the mesh behind each loaded model. Everything here
// is safe to call with rasterising off; it then draws nothing.
#ifndef REF_RENDER_DEVICE_H
#define REF_RENDER_DEVICE_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "RefHostApi.h"

namespace render {
class Model;
}

namespace ref {

// A model's mesh source (procedural, OBJ file or the default cube), owned by
// the model module from RenderModelLoad to RenderModelFree.
using RenderModel = render::Model;

// True between RenderBeginFrame and RenderEndFrame while rasterising is on.
REFRENDER_API bool RenderDrawing();

// Collects one sprite for the end of the frame; ignored outside a frame.
// `shaderName` may be null (drawn like "white"); `shaderTime` is 0..1, or
// negative for the host clock.
REFRENDER_API void RenderQueueSprite(const char* shaderName, const float position[3], float size,
                                     uint32_t color, float rotation, float shaderTime) noexcept;

// The mesh source for a model name: a built-in procedural model, an OBJ file
// for a name ending in ".obj", or the default cube for any other name. Null
// when an OBJ file cannot be read.
REFRENDER_API RenderModel* RenderModelLoad(const char* name) noexcept;
// The mesh source of an OBJ file's text; null when it does not parse.
REFRENDER_API RenderModel* RenderModelFromObjText(const std::string& text) noexcept;
REFRENDER_API void RenderModelFree(RenderModel* model) noexcept;
// What an OBJ file held that is not drawn; false for models not read from a file.
REFRENDER_API bool RenderModelFileReport(const RenderModel* model, size_t* faces,
                                         size_t* outOfRange, size_t* nonFinite) noexcept;
// The model's own box; for animated models the box of the whole animation.
REFRENDER_API void RenderModelBox(const RenderModel* model, float low[3], float high[3]) noexcept;
// Draws the model's pose at `animationPosition`, placed by `matrix` (row
// vectors, model to world), tinted by the named shader (null: neutral grey).
REFRENDER_API void RenderDrawModel(const RenderModel* model, float animationPosition,
                                   const float matrix[16], const char* shaderName) noexcept;

}  // namespace ref

#endif
