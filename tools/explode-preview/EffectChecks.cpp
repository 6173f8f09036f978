// The checks behind the preview's warnings, read through the class's
// parameter records like a host would, and the class's model handle.
#include "tools/explode-preview/EffectChecks.h"

#include <algorithm>

#include "code/customs/cusExplode/cusExplode.h"
#include "host/reference/RefRender.h"
#include "tools/hostkit/ParamWriter.h"

namespace preview {

namespace {

// Reads an explosion class's settings and turns doubtful combinations into warning lines, without
// changing any of them. Number settings are checked against each other, while model and shader
// names are compared with the lists the renderer offers. The model checks also look at the handle
// the class holds, so the class must already have tried to load its model. An empty result means
// none of these checks found anything.
std::string Ms(int value) {
    return std::to_string(value) + " ms";
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) {
        joined += (joined.empty() ? "" : ", ") + name;
    }
    return joined;
}

// A name the renderer has no picture for: it would draw nothing, or a stand-in.
void CheckOffered(const char* what, const std::string& name,
                  const std::vector<std::string>& offered, std::vector<std::string>* warnings) {
    // An empty name means nothing was chosen, and an empty list leaves nothing to compare with, so
    // neither gives a warning.
    if (name.empty() || offered.empty()) {
        return;
    }
    // Names are matched with the engine's own comparison instead of ==, so the check agrees with
    // that function on what counts as the same name.
    auto sameName = [&name](const std::string& candidate) {
        return kivCompareNames(candidate.c_str(), name.c_str()) == 0;
    };
    if (std::find_if(offered.begin(), offered.end(), sameName) == offered.end()) {
        warnings->push_back(std::string(what) + " '" + name + "' is not one the renderer knows (" +
                            JoinNames(offered) + ")");
    }
}

}  // namespace

std::vector<std::string> CheckEffect(kivObjClass* objClass) {
    std::vector<std::string> warnings;
    // Starting at zero gives every check a defined value to work on.
    int duration = 0, grow = 0, growOpacity = 0, fadeTime = 0, sizeVar = 0;
    hostkit::ReadParam(objClass, "duration", &duration);
    hostkit::ReadParam(objClass, "grow", &grow);
    hostkit::ReadParam(objClass, "grow_opacity", &growOpacity);
    hostkit::ReadParam(objClass, "fade_time", &fadeTime);
    hostkit::ReadParam(objClass, "size_var", &sizeVar);
    std::string model, shader;
    hostkit::ReadParam(objClass, "model", &model);
    hostkit::ReadParam(objClass, "shader", &shader);

    // The timing checks sit in the else branch, so a class that is never drawn gets this one
    // warning and not further ones about its growth and fades.
    if (duration <= 0) {
        warnings.push_back("duration is " + Ms(duration) + ": the explosion is never drawn");
    } else {
        if (grow > duration) {
            warnings.push_back("grow (" + Ms(grow) + ") is longer than duration (" + Ms(duration) +
                               "): the explosion never reaches its full size");
        }
        // Both times must be above zero for an overlap to exist. A fade-in of 300 ms and a
        // fade-out of 800 ms overlap in a 1000 ms life, while 300 and 700 just meet and pass.
        if (growOpacity > 0 && fadeTime > 0 && growOpacity + fadeTime > duration) {
            warnings.push_back("grow_opacity (" + Ms(growOpacity) + ") + fade_time (" +
                               Ms(fadeTime) + ") is more than duration (" + Ms(duration) +
                               "): the fade-in and fade-out overlap, and the fade-in wins");
        }
    }
    if (sizeVar >= 100) {
        warnings.push_back("size_var is " + std::to_string(sizeVar) +
                           "%: some explosions get a size of zero or less");
    }
    // The cast is unchecked, so the caller must pass an explosion class and nothing else.
    const kivExplodeClass* effect = static_cast<const kivExplodeClass*>(objClass);
    if (!model.empty() && effect->modelHandle == nullptr) {
        warnings.push_back("model '" + model +
                           "' cannot be loaded: the explosions are drawn as sprites");
    }
    CheckOffered("shader", shader, ref::RenderShaderNames(), &warnings);
    // A model that failed to load was already reported above, so its name is looked up only when
    // there is a handle. This keeps it to one warning per model.
    if (effect->modelHandle != nullptr) {
        // A Wavefront file that loaded is a model of its own, not a built-in one.
        bool objFile = model.size() > 4 &&
                       kivCompareNames(model.c_str() + model.size() - 4, ".obj") == 0;
        if (!objFile) {
            CheckOffered("model", model, ref::RenderModelNames(), &warnings);
        }
    }
    return warnings;
}

}  // namespace preview
