// The renderer's built-in models: meshes made from their name, most of
// them animated. The animation plays over positions 0..ANIMATION_END (one
// second at the plug-in's ten positions per second) and then holds its last
// pose; the poses are functions of the position alone. The plug-in points a
// model's X axis at the camera, or along the event's up axis, so flat shapes
// lie across X.
#ifndef RENDER_PROCEDURAL_MODELS_H
#define RENDER_PROCEDURAL_MODELS_H

#include <string>
#include <vector>

#include "render/Mesh.h"

namespace render {

enum class ModelKind {
    CUBE,            // -1..1 on each axis; what any other name loads as
    SHOCKWAVE,       // flat torus across the model's X axis (in its YZ plane) whose radius grows
    DEBRIS,          // small chunks flying outwards and tumbling
    FIREBALL_SHELL,  // lumpy sphere that swells
};

constexpr float ANIMATION_END = 10.0f;

// The animated kinds by name, case-insensitive; false for any other name.
bool ProceduralModelFromName(const char* name, ModelKind* kind);
std::vector<std::string> ProceduralModelNames();

// Replaces `mesh` with the pose at `position`; the cube has one pose.
void BuildPose(ModelKind kind, float position, Mesh* mesh);

// A box holding the poses over the whole animation (sampled at 33 evenly
// spaced positions from 0 to ANIMATION_END).
Box AnimationBox(ModelKind kind);

}  // namespace render

#endif
