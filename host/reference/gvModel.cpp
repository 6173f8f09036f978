// Reference model module: models are plain heap objects that remember their
// name, animation state and the renderer's mesh for them; each draw is
// recorded with the shader module's matrix stack top in force at that moment
// (and rasterised while the renderer draws a frame).
#include "host/gvModel.h"

#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <map>
#include <new>
#include <utility>
#include <unordered_set>

#include "host/reference/RefCallLog.h"
#include "host/reference/RefModel.h"
#include "host/reference/RefShader.h"
#include "host/reference/RenderDevice.h"

// Loads, draws, measures and destroys models, with the set of live pointers deciding which handles
// may be dereferenced. Loading picks a mesh source from the name, wraps the mesh in an object and
// registers it; the other calls look the handle up first. A draw takes its matrix and shader name
// from the shader module, is recorded, and goes on to the renderer only during a frame. Destroying
// or resetting frees the mesh together with its object.
struct kivQModelObject {
    std::string name;
    bool animationEnabled;
    float animationPosition;
    ref::RenderModel* mesh;  // owned; the model's own box and shape
    std::string file;        // read from; empty for a built-in model or the cube
    uint64_t order;          // loads before this one
};

namespace {

struct Box {
    float low[3];
    float high[3];
};

const char* const KIND = "model";
const Box DEFAULT_BOX = {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};

struct ModelState {
    std::unordered_set<kivQModelObject*> live;
    // Not lowered when a model is destroyed, so no two live models share an order.
    uint64_t made = 0;  // models made so far: the next one's order
    uint64_t destroyed = 0;
    bool failLoading = false;
    // Keyed by model name, not handle, so one entry covers every model loaded under that name.
    std::map<std::string, Box> boxes;
    std::vector<ref::ModelDraw> draws;
    std::vector<std::string> errors;
    std::string assetRoot;
};

ModelState state;
ref::ModelFileSource source;  // outlives ModelReset

bool IsLive(kivQModelHandle model) {
    return state.live.count(model) != 0;
}

// Null is accepted quietly; anything else must be a live model.
bool CheckModel(kivQModelHandle model, const char* function) {
    // Both failures return false, so callers test for null again to tell them apart: null gives 0
    // without an error, an unknown handle gives -1.
    if (model == nullptr) {
        return false;
    }
    if (!IsLive(model)) {
        state.errors.push_back(std::string(function) + ": unknown model");
        return false;
    }
    return true;
}

bool NeverLoads(const char* name) {
    // The prefix is matched with case: "missing_tree" and "missing.obj" fail before any file is
    // looked for, while "Missing" is loaded normally.
    return name == nullptr || name[0] == '\0' || strncmp(name, "missing", 7) == 0;
}

bool IsObjFileName(const std::string& name) {
    // At least one character must precede the ending, in either case: "a.OBJ" counts as a file,
    // ".obj" alone does not.
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".obj") == 0;
}

void Log(const char* function, std::vector<std::string> args) {
    ref::CallLogAdd({function, std::move(args)});
}

}  // namespace

long kivQModel_LoadModel(const char* name, kivQModelHandle* handle, int flags, int reserved) {
    if (ref::CallLogEnabled()) {
        Log("kivQModel_LoadModel", {ref::FormatText(name), ref::FormatAddress(handle),
                                    std::to_string(flags), std::to_string(reserved)});
    }
    if (handle == nullptr) {
        state.errors.push_back("kivQModel_LoadModel: null handle address");
        return -1;
    }
    *handle = nullptr;
    // The caller's handle is already null at this point, so the failure returns below need not
    // touch it.
    if (state.failLoading || NeverLoads(name)) {
        return -1;
    }
    kivQModelObject* model = nullptr;
    try {
        const bool fromFile = IsObjFileName(name);
        const std::string file =
            fromFile ? ref::ModelResolvePath(state.assetRoot, name) : std::string();
        ref::RenderModel* mesh = nullptr;
        std::string text;
        // Names that are not OBJ files go to the renderer as they are. OBJ files go there by
        // resolved path, unless a reader is installed, which then supplies the text instead.
        if (!fromFile || !source.read) {
            mesh = ref::RenderModelLoad(file.empty() ? name : file.c_str());
        } else if (!file.empty() && source.read(file, &text)) {
            // Reached only when the reader reports success; otherwise the mesh stays null and the
            // load returns -1.
            mesh = ref::RenderModelFromObjText(text);
        }
        if (mesh == nullptr) {
            return -1;
        }
        // The object takes over the mesh and starts with animation enabled at position 0. Its
        // order is the count before this load, so the first model gets 0.
        model = new (std::nothrow) kivQModelObject{name, true, 0.0f, mesh, file, state.made};
        if (model == nullptr) {
            ref::RenderModelFree(mesh);
            return -1;
        }
    } catch (const std::bad_alloc&) {
        return -1;  // the path's text; nothing is made yet
    }
    state.live.insert(model);
    ++state.made;
    ref::HandleNumberAssign(KIND, model);
    *handle = model;
    return 0;
}

long kivQModel_EnableAnimation(kivQModelHandle model, int enable) {
    if (ref::CallLogEnabled()) {
        Log("kivQModel_EnableAnimation", {ref::FormatHandle(KIND, model), std::to_string(enable)});
    }
    if (!CheckModel(model, "kivQModel_EnableAnimation")) {
        return model == nullptr ? 0 : -1;
    }
    // kivQModel_Render does not consult this flag; it uses the stored position either way.
    model->animationEnabled = enable != 0;
    return 0;
}

long kivQModel_RewindAnimation(kivQModelHandle model, float position) {
    if (ref::CallLogEnabled()) {
        Log("kivQModel_RewindAnimation",
            {ref::FormatHandle(KIND, model), ref::FormatFloat(position)});
    }
    if (!CheckModel(model, "kivQModel_RewindAnimation")) {
        return model == nullptr ? 0 : -1;
    }
    // Stored without a range check and used by later draws until the next rewind.
    model->animationPosition = position;
    return 0;
}

long kivQModel_Render(kivQModelHandle model, kivQShaderHandle shader, float time,
                      unsigned char pass, int lod) {
    if (ref::CallLogEnabled()) {
        Log("kivQModel_Render",
            {ref::FormatHandle(KIND, model), ref::FormatHandle("shader", shader),
             ref::FormatFloat(time), std::to_string(pass), std::to_string(lod)});
    }
    // A null or unknown model is still recorded as a draw, with position 0, but is not rasterised.
    const bool known = CheckModel(model, "kivQModel_Render");
    if (shader != nullptr && ref::ShaderName(shader).empty()) {
        state.errors.push_back("kivQModel_Render: unknown shader");
    }
    ref::ModelDraw draw{};
    draw.model = model;
    draw.shader = shader;
    const std::vector<float> top = ref::MatrixTop();
    // Copies all sixteen floats, so later changes to the stack do not alter the recorded draw. An
    // empty stack gives the identity.
    memcpy(draw.matrix, top.data(), sizeof draw.matrix);
    draw.animationPosition = known ? model->animationPosition : 0.0f;
    draw.time = time;
    draw.pass = pass;
    draw.lod = lod;
    state.draws.push_back(draw);
    // The liveness result must be tested first, because the mesh pointer is read from the model.
    if (known && ref::RenderDrawing()) {
        const std::string shaderName = ref::ShaderName(shader);
        ref::RenderDrawModel(model->mesh, model->animationPosition, draw.matrix,
                             shader == nullptr ? nullptr : shaderName.c_str());
    }
    return 0;
}

long kivQModel_GetModelBox(kivQModelHandle model, D3DXVECTOR3* low, D3DXVECTOR3* high) {
    if (ref::CallLogEnabled()) {
        Log("kivQModel_GetModelBox",
            {ref::FormatHandle(KIND, model), ref::FormatAddress(low), ref::FormatAddress(high)});
    }
    // This box is the answer for a null or unknown model, and the call still returns 0.
    Box box = DEFAULT_BOX;
    if (CheckModel(model, "kivQModel_GetModelBox")) {
        // A box set by name wins over the mesh's own. The lookup happens on each call, so
        // ModelSetBox also affects models already loaded.
        auto found = state.boxes.find(model->name);
        if (found != state.boxes.end()) {
            box = found->second;
        } else {
            ref::RenderModelBox(model->mesh, box.low, box.high);
        }
    }
    // Either corner may be null when the caller wants only the other. The vector is written as
    // three consecutive floats.
    if (low != nullptr) {
        memcpy(reinterpret_cast<float*>(low), box.low, sizeof box.low);
    }
    if (high != nullptr) {
        memcpy(reinterpret_cast<float*>(high), box.high, sizeof box.high);
    }
    return 0;
}

long kivQModel_DestroyModel(kivQModelHandle* handle) {
    if (ref::CallLogEnabled()) {
        Log("kivQModel_DestroyModel",
            {handle == nullptr ? "null" : ref::FormatHandle(KIND, *handle)});
    }
    if (handle == nullptr) {
        state.errors.push_back("kivQModel_DestroyModel: null handle address");
        return -1;
    }
    kivQModelObject* model = *handle;
    // Since a destroy nulls the caller's handle, a second call through the same variable ends here
    // with 0.
    if (model == nullptr) {
        return 0;
    }
    *handle = nullptr;
    // Only the address is compared; the object is not read, because it may already have been
    // freed.
    if (!IsLive(model)) {
        // Not ours, or destroyed before: never free what we did not make.
        state.errors.push_back("kivQModel_DestroyModel: unknown model");
        return -1;
    }
    // Leaves the set before deletion, so the set holds no pointer to a deleted object.
    state.live.erase(model);
    ref::HandleNumberForget(KIND, model);
    ref::RenderModelFree(model->mesh);
    delete model;
    ++state.destroyed;
    return 0;
}

namespace ref {

int ModelLiveCount() {
    return static_cast<int>(state.live.size());
}

uint64_t ModelDestroyedCount() {
    return state.destroyed;
}

std::string ModelName(kivQModelHandle model) {
    return IsLive(model) ? model->name : std::string();
}

void ModelSetAssetRoot(const std::string& folder) {
    state.assetRoot = folder;
}

void ModelSetFileSource(ModelFileSource files) {
    source = std::move(files);
}

std::string ModelResolvePath(const std::string& root, const std::string& name) {
    // An installed resolver decides alone; the root rule below is then skipped.
    if (source.resolve) {
        return source.resolve(root, name);
    }
    if (root.empty() || name.empty() || name[0] == '/') {
        return name;
    }
    const std::string inRoot = root.back() == '/' ? root + name : root + "/" + name;
    struct stat info;
    // The root is preferred only if the path exists there: with root "data", "a.obj" becomes
    // "data/a.obj" if found, else stays "a.obj". Absolute names were returned above.
    return stat(inRoot.c_str(), &info) == 0 ? inRoot : name;
}

kivQModelHandle ModelLoadedAs(const std::string& name) {
    kivQModelObject* latest = nullptr;
    for (kivQModelObject* model : state.live) {
        // The set has no useful order, so the highest load number decides. With "crate" loaded as
        // 0 and 3, the result is 3, or 0 once that one is destroyed. Null means no live model has
        // the name.
        if (model->name == name && (latest == nullptr || model->order > latest->order)) {
            latest = model;
        }
    }
    return latest;
}

std::string ModelFile(kivQModelHandle model) {
    return IsLive(model) ? model->file : std::string();
}

std::vector<std::string> ModelFileProblems(kivQModelHandle model) {
    std::vector<std::string> problems;
    size_t faces = 0, outOfRange = 0, nonFinite = 0;
    // Liveness is checked before the mesh is touched. Models not read from a file have no report
    // and give an empty list.
    if (!IsLive(model) || !RenderModelFileReport(model->mesh, &faces, &outOfRange, &nonFinite)) {
        return problems;
    }
    if (outOfRange > 0) {
        problems.push_back(std::to_string(outOfRange) +
                           (outOfRange == 1
                                ? " face has a vertex index out of range and is not drawn"
                                : " faces have a vertex index out of range and are not drawn"));
    }
    if (nonFinite > 0) {
        problems.push_back(std::to_string(nonFinite) +
                           (nonFinite == 1 ? " vertex is" : " vertices are") +
                           " not finite: the faces using them are not drawn");
    }
    // Can join the messages above: a file whose only face has a bad index gives two entries.
    if (faces == 0) {
        problems.push_back("no face can be drawn");
    }
    return problems;
}

void ModelSetBox(const std::string& name, const float low[3], const float high[3]) {
    Box box;
    // Both arrays must hold three floats. The corners are stored as given, without checking that
    // low lies below high.
    memcpy(box.low, low, sizeof box.low);
    memcpy(box.high, high, sizeof box.high);
    state.boxes[name] = box;
}

void ModelFailLoading(bool fail) {
    state.failLoading = fail;
}

bool ModelAnimationEnabled(kivQModelHandle model) {
    return IsLive(model) && model->animationEnabled;
}

const std::vector<ModelDraw>& ModelDraws() {
    // Refers to the live list, so a later render, clear or reset changes what the caller sees;
    // copy it to keep a snapshot.
    return state.draws;
}

void ModelDrawsClear() {
    state.draws.clear();
}

std::vector<std::string> ModelErrors() {
    return state.errors;
}

void ModelReset() {
    // The set holds plain pointers, so the objects must be freed before the state is replaced.
    // Handles held by callers are invalid afterwards.
    for (kivQModelObject* model : state.live) {
        ref::RenderModelFree(model->mesh);
        delete model;
    }
    // Also drops the asset root, named boxes and forced failure; the file source is a separate
    // variable and stays installed.
    state = ModelState();
    HandleNumberReset(KIND);
}

}  // namespace ref
