// Loading a model's mesh source: procedural models are posed afresh for
// every draw from the animation position, OBJ files keep the mesh they were
// read into. The box is worked out once, when the model loads.
#include "render/Model.h"

#include <new>

#include "render/ObjModel.h"

namespace render {

std::unique_ptr<Model> Model::Load(const char* name) noexcept {
    if (name == nullptr) {
        return nullptr;
    }
    try {
        std::unique_ptr<Model> model(new Model);
        if (IsObjFileName(name)) {
            if (!LoadObjMesh(name, &model->fileMesh_, &model->fileReport_)) {
                return nullptr;
            }
            model->fromFile_ = true;
            MeshBox(model->fileMesh_, &model->box_);
        } else {
            if (!ProceduralModelFromName(name, &model->kind_)) {
                model->kind_ = ModelKind::CUBE;
            }
            model->box_ = AnimationBox(model->kind_);
        }
        return model;
    } catch (...) {
        return nullptr;  // no memory for the mesh or the poses of its box
    }
}

std::unique_ptr<Model> Model::FromObjText(const std::string& text) noexcept {
    try {
        std::unique_ptr<Model> model(new Model);
        if (!LoadObjMeshFromText(text, &model->fileMesh_, &model->fileReport_)) {
            return nullptr;
        }
        model->fromFile_ = true;
        MeshBox(model->fileMesh_, &model->box_);
        return model;
    } catch (...) {
        return nullptr;
    }
}

const Mesh& Model::Pose(float animationPosition, Mesh* pose) const {
    if (fromFile_) {
        return fileMesh_;
    }
    BuildPose(kind_, animationPosition, pose);
    return *pose;
}

}  // namespace render
