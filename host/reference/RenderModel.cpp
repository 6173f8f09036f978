// The mesh behind each loaded model and its drawing: procedural models are
// posed afresh for every draw from the animation position, OBJ files keep
// the mesh they were read into.
#include <memory>

#include "host/reference/MeshRaster.h"
#include "host/reference/ObjModel.h"
#include "host/reference/ProceduralModels.h"
#include "host/reference/ProceduralShaders.h"
#include "host/reference/RenderDevice.h"

struct ref::RenderModel {
    render::ModelKind kind = render::ModelKind::CUBE;
    bool fromFile = false;
    render::Mesh fileMesh;
    bool boxKnown = false;  // boxes of animated models are worked out on first request
    render::Box box{};
};

namespace ref {
namespace {

const render::Rgba NO_SHADER_TINT = {0.6f, 0.6f, 0.6f, 1.0f};

// Reused by every draw, so posing allocates only while meshes grow.
render::Mesh pose;
render::MeshScratch scratch;

}  // namespace

RenderModel* RenderModelLoad(const char* name) noexcept {
    if (name == nullptr) {
        return nullptr;
    }
    try {
        std::unique_ptr<RenderModel> model(new RenderModel);
        if (render::IsObjFileName(name)) {
            if (!render::LoadObjMesh(name, &model->fileMesh)) {
                return nullptr;
            }
            model->fromFile = true;
        } else if (!render::ProceduralModelFromName(name, &model->kind)) {
            model->kind = render::ModelKind::CUBE;
        }
        return model.release();
    } catch (...) {
        return nullptr;
    }
}

void RenderModelFree(RenderModel* model) noexcept {
    delete model;
}

void RenderModelBox(RenderModel* model, float low[3], float high[3]) noexcept {
    if (model == nullptr) {
        return;
    }
    if (!model->boxKnown) {
        try {
            if (model->fromFile) {
                render::MeshBox(model->fileMesh, &model->box);
            } else {
                model->box = render::AnimationBox(model->kind);
            }
            model->boxKnown = true;
        } catch (...) {
            // Out of memory while posing: report the empty box this once.
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = model->box.low[axis];
        high[axis] = model->box.high[axis];
    }
}

void RenderDrawModel(const RenderModel* model, float animationPosition, const float matrix[16],
                     const char* shaderName) noexcept {
    const render::Frame* frame = render::ActiveFrame();
    if (frame == nullptr || model == nullptr || matrix == nullptr) {
        return;
    }
    const render::Rgba tint = shaderName == nullptr
                                  ? NO_SHADER_TINT
                                  : render::ShaderTint(render::ShaderKindFromName(shaderName));
    try {
        if (model->fromFile) {
            render::RasterMesh(*frame, model->fileMesh, matrix, tint, &scratch);
        } else {
            render::BuildPose(model->kind, animationPosition, &pose);
            render::RasterMesh(*frame, pose, matrix, tint, &scratch);
        }
    } catch (...) {
        // Out of memory for the pose: the model is missing from this picture.
    }
}

}  // namespace ref
