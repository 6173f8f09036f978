// Inspection and control of the reference model module: live models, their
// boxes and animation state, and recorded model draws.
#ifndef REF_MODEL_H
#define REF_MODEL_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "host/gvModel.h"
#include "RefHostApi.h"

namespace ref {

struct ModelDraw {
    kivQModelHandle model;
    kivQShaderHandle shader;
    float matrix[16];         // top of the shader module's matrix stack at the draw
    float animationPosition;  // as last set by kivQModel_RewindAnimation
    float time;
    unsigned char pass;
    int lod;
};

REFMODEL_API int ModelLiveCount();
REFMODEL_API uint64_t ModelDestroyedCount();
REFMODEL_API std::string ModelName(kivQModelHandle model);
// The folder that relative model file names are looked for in first, as an
// engine's asset root; the working directory after it. Empty (the default):
// the working directory alone.
REFMODEL_API void ModelSetAssetRoot(const std::string& folder);
// The path a model name is read from with `root` as the asset root: a
// relative name there when something of that name is there, else the name
// itself. Only names ending in ".obj" are read from files.
REFMODEL_API std::string ModelResolvePath(const std::string& root, const std::string& name);
// Where OBJ model files come from when a host keeps them to a folder of its
// own: `resolve` stands in for ModelResolvePath and gives an empty path for
// a name that may not be read at all; `read` gives a resolved file's text,
// false when it cannot be read. Kept by ModelReset: it is the process's.
struct ModelFileSource {
    std::function<std::string(const std::string& root, const std::string& name)> resolve;
    std::function<bool(const std::string& file, std::string* text)> read;
};
// Installs `source`; one with no functions restores reading by path.
REFMODEL_API void ModelSetFileSource(ModelFileSource source);
// The live model last loaded under `name`, exactly as the plug-in gave it
// to kivQModel_LoadModel; null when none is (never loaded, refused, or
// destroyed since).
REFMODEL_API kivQModelHandle ModelLoadedAs(const std::string& name);
// The file a live model was read from; empty for built-in names and the cube.
REFMODEL_API std::string ModelFile(kivQModelHandle model);
// What a live model's file held that is not drawn, one sentence each ("3
// faces have a vertex index out of range and are not drawn", "no face can
// be drawn"); empty when all is drawn.
REFMODEL_API std::vector<std::string> ModelFileProblems(kivQModelHandle model);
// Box reported for models of this name, in place of the model's own box
// (-1..1 on each axis for the cube that plain names load as; see RefRender.h
// for the built-in models and OBJ files).
REFMODEL_API void ModelSetBox(const std::string& name, const float low[3], const float high[3]);
// While set, kivQModel_LoadModel leaves the handle null. Names starting with
// "missing" never load, nor do ".obj" files that cannot be read.
REFMODEL_API void ModelFailLoading(bool fail);
REFMODEL_API bool ModelAnimationEnabled(kivQModelHandle model);
REFMODEL_API const std::vector<ModelDraw>& ModelDraws();
REFMODEL_API void ModelDrawsClear();
// Misuse seen: an unknown model destroyed or drawn, a missing argument.
REFMODEL_API std::vector<std::string> ModelErrors();
// Destroys every live model, clears draws, boxes, errors, counters and the
// asset root.
REFMODEL_API void ModelReset();

}  // namespace ref

#endif
