// The explosion class object: its parameters and defaults, set-up, the
// shared shader and model held from the first reference to the last, and
// the plug-in's one export.
#include "code/customs/cusExplode/cusExplode.h"

#include "host/gvModel.h"
#include "host/gvsh.h"

namespace {

// Source place under which the class object is tracked.
const char* const CLASS_FILE = "cusExplode";
const int CLASS_LINE = 282;
const intptr_t NO_EXTRA = -1;

}  // namespace

kivExplodeClass::kivExplodeClass()
    : duration(0),
      sprite(0),
      rotate(1),
      size(1.0f),
      grow_from(0.25f),
      size_var(0),
      grow(0),
      grow_opacity(0),
      shaderHandle(nullptr),
      modelHandle(nullptr),
      color(0xFFFFFFFFu),
      fade_time(0),
      fade_alpha(0),
      height(0.0f),
      animated(1) {
    model[0] = '\0';
    shader[0] = '\0';
    // Registration order is part of the interface: index order until Create sorts.
    Register(new kivParam("model", model, NO_EXTRA));
    Register(new kivParam("shader", shader, NO_EXTRA));
    Register(new kivParam("duration", &duration, NO_EXTRA));
    Register(new kivParam("sprite", &sprite, NO_EXTRA));
    Register(new kivParam("rotate", &rotate, NO_EXTRA));
    Register(new kivParam("size", &size, NO_EXTRA));
    Register(new kivParam("grow_from", &grow_from, NO_EXTRA));
    Register(new kivParam("grow", &grow, NO_EXTRA));
    Register(new kivParam("grow_opacity", &grow_opacity, NO_EXTRA));
    Register(new kivParam("size_var", &size_var, NO_EXTRA));
    Register(new kivParam("color", PARAM_COLOR, &color, NO_EXTRA));
    Register(new kivParam("fade_time", &fade_time, NO_EXTRA));
    Register(new kivParam("fade_alpha", &fade_alpha, NO_EXTRA));
    Register(new kivParam("height", &height, NO_EXTRA));
    Register(new kivParam("animated", &animated, NO_EXTRA));
}

// Handles are not touched: the host releases every reference before deleting.
kivExplodeClass::~kivExplodeClass() {}

void kivExplodeClass::Register(kivParam* record) {
    // A record the heap could not give is left out rather than listed as a hole.
    if (record != nullptr) {
        AddParam(record);
    }
}

void kivExplodeClass::MakeShader() {
    if (shader[0] != '\0') {
        kivQShader_CreateShader(shader, 0, sprite ? DEFAULT_TYPE_SPRITE : DEFAULT_TYPE_MODEL,
                                &shaderHandle, 0);
    }
}

void kivExplodeClass::LoadModel() {
    if (model[0] != '\0') {
        kivQModel_LoadModel(model, &modelHandle, 0, 0);
        // The drawing sets the animation position itself, frame by frame.
        kivQModel_EnableAnimation(modelHandle, 0);
    }
}

long kivExplodeClass::Create() {
    if (flags & 1) {
        SortParams();
    }
    if (shader[0] == '\0' && model[0] == '\0') {
        kivCopyText(shader, sizeof shader, "white");
    }
    return 0;
}

void kivExplodeClass::AddRef() {
    ++refCount;
    if (refCount > 1) {
        return;
    }
    MakeShader();
    LoadModel();
}

void kivExplodeClass::Release() {
    if (refCount == 0) {
        return;
    }
    --refCount;
    if (refCount == 0) {
        kivQShader_DestroyShader(&shaderHandle);
        kivQModel_DestroyModel(&modelHandle);
    }
}

// Without a reference nobody would destroy a remade shader or model, so
// then only the old one goes; the next first reference makes the new one.
void kivExplodeClass::ParamChanged(kivParam* param) {
    if (param == nullptr) {
        return;
    }
    if (kivCompareNames(param->name, "shader") == 0) {
        kivQShader_DestroyShader(&shaderHandle);
        if (refCount > 0) {
            MakeShader();
        }
    } else if (kivCompareNames(param->name, "model") == 0) {
        kivQModel_DestroyModel(&modelHandle);
        if (refCount > 0) {
            LoadModel();
        }
    }
}

extern "C" KIV_HOST_EXPORT kivObjClass* CreateObjClass(void) {
    return new (CLASS_FILE, CLASS_LINE) kivExplodeClass;
}
