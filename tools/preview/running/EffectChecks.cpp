// The checks behind the preview's warnings, read through the class's
// parameter records like a host would, and from the model the host has
// loaded under the class's `model`.
#include "tools/preview/running/EffectChecks.h"

#include <math.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>

#include "code/_INCLUDE/kivQObjClass.h"
#include "host/reference/RefModel.h"
#include "host/reference/RefRender.h"
#include "tools/preview/running/PreviewSettings.h"
#include "tools/hostkit/ParamWriter.h"
#include "tools/hostkit/ShownText.h"

namespace preview {

namespace {

// Reads an effect class's settings and turns each doubtful one into a sentence for the user.
// CheckEffect works through timing, size, model and shader in that order, and the warnings keep
// it; the small functions before it format values and look names up. The model checks weigh what
// the host has loaded against the file the name leads to, so the model has to be loaded before the
// call.
std::string Ms(int value) {
    return std::to_string(value) + " ms";
}

// The separator goes in front of a name once something has been joined, so a single name comes out
// bare and an empty list gives an empty string.
std::string JoinNames(const std::vector<std::string>& names, const char* between = ", ") {
    std::string joined;
    for (const std::string& name : names) {
        joined += (joined.empty() ? "" : between) + name;
    }
    return joined;
}

std::string Quoted(const std::string& name) {
    return "'" + hostkit::ShownText(name) + "'";
}

std::string Path(const std::string& path) {
    return hostkit::ShownText(path, hostkit::SHOWN_PATH_LENGTH);
}

// stat follows links, so a link to a folder counts as one; a path that cannot be read counts as no
// folder.
bool IsFolder(const std::string& path) {
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Offered(const std::string& name, const std::vector<std::string>& offered) {
    return std::any_of(offered.begin(), offered.end(), [&name](const std::string& candidate) {
        return kivCompareNames(candidate.c_str(), name.c_str()) == 0;
    });
}

// A name the renderer has no picture for: it would draw nothing, or a stand-in.
void CheckOffered(const char* what, const std::string& name,
                  const std::vector<std::string>& offered, std::vector<std::string>* warnings) {
    // An empty name asks for nothing, and an empty list leaves nothing to compare with, so neither
    // is worth a warning.
    if (name.empty() || offered.empty()) {
        return;
    }
    if (!Offered(name, offered)) {
        warnings->push_back(std::string(what) + " " + Quoted(name) +
                            " is not one the renderer knows (" + JoinNames(offered) + ")");
    }
}

}  // namespace

std::vector<std::string> CheckEffect(kivObjClass* objClass, const std::string& effectPath) {
    std::vector<std::string> warnings;
    // These starting values stand for parameters the class lacks: without a duration it stays 0
    // and the first warning below is given.
    int duration = 0, grow = 0, growOpacity = 0, fadeTime = 0, sizeVar = 0;
    float size = 1.0f;
    hostkit::ReadParam(objClass, "size", &size);
    hostkit::ReadParam(objClass, "duration", &duration);
    hostkit::ReadParam(objClass, "grow", &grow);
    hostkit::ReadParam(objClass, "grow_opacity", &growOpacity);
    hostkit::ReadParam(objClass, "fade_time", &fadeTime);
    hostkit::ReadParam(objClass, "size_var", &sizeVar);
    std::string model, shader;
    hostkit::ReadParam(objClass, "model", &model);
    hostkit::ReadParam(objClass, "shader", &shader);

    // The fades and growth are compared only within a positive life, so a duration of 0 gives one
    // timing warning instead of several.
    if (duration <= 0) {
        warnings.push_back("duration is " + Ms(duration) + ": the explosion is never drawn");
    } else {
        if (grow > duration) {
            warnings.push_back("grow (" + Ms(grow) + ") is longer than duration (" + Ms(duration) +
                               "): the explosion never reaches its full size");
        }
        // The overlap is looked at only when the fade-in fits by itself. With a duration of 500,
        // 300 + 300 overlaps and warns, while 300 + 200 just meets the end and does not.
        if (growOpacity > duration) {
            warnings.push_back("grow_opacity (" + Ms(growOpacity) + ") is longer than duration (" +
                               Ms(duration) + "): the explosion never fades in fully");
        } else if (growOpacity > 0 && fadeTime > 0 && growOpacity + fadeTime > duration) {
            warnings.push_back("grow_opacity (" + Ms(growOpacity) + ") + fade_time (" +
                               Ms(fadeTime) + ") is more than duration (" + Ms(duration) +
                               "): the fade-in and fade-out overlap, and the fade-in wins");
        }
    }
    // Written as a negated comparison so that NaN, which compares false with everything, is caught
    // along with zero and negative sizes; isfinite adds infinity.
    if (!(size > 0.0f) || !isfinite(size)) {
        char text[32];
        snprintf(text, sizeof text, "%g", (double)size);
        warnings.push_back(std::string("size is ") + text +
                           ": the explosion is drawn with no size, or none that can be drawn");
    }
    // 100 is included because a spread of the whole size can already reach zero.
    if (sizeVar >= 100) {
        warnings.push_back("size_var is " + std::to_string(sizeVar) +
                           "%: some explosions get a size of zero or less");
    }
    // Null means either that no model is named or that the named one did not load; the branches
    // below tell these apart by the name.
    const kivQModelHandle loaded = model.empty() ? nullptr : ref::ModelLoadedAs(model);
    const std::vector<std::string> builtIn = ref::RenderModelNames();
    const std::string file = ModelFileFor(effectPath, model);
    // A folder where a file is meant: an OBJ name never loads, any other draws the cube.
    const std::string folder = file.empty() && !Offered(model, builtIn)
                                   ? ref::ModelResolvePath(ModelAssetRoot(effectPath), model)
                                   : file;
    // Folders come first, since a folder may count as loaded or not and would otherwise get one of
    // the vaguer warnings below. For a built-in name without a file the path is empty, so this is
    // false.
    if (!model.empty() && IsFolder(folder)) {
        warnings.push_back(
            "model " + Quoted(model) + " is a folder (" + Path(folder) + "), not a model file: " +
            (loaded == nullptr ? "the explosions are drawn as sprites" : "it is drawn as a cube"));
    } else if (!model.empty() && loaded == nullptr) {
        warnings.push_back("model " + Quoted(model) +
                           (file.empty() ? "" : " (" + Path(file) + ")") +
                           " cannot be loaded: the explosions are drawn as sprites");
    } else if (loaded != nullptr && file.empty()) {
        // Only a model loaded without a file is held against the built-in names; one that has a
        // file may be called anything.
        CheckOffered("model", model, builtIn, &warnings);
    }
    CheckOffered("shader", shader, ref::RenderShaderNames(), &warnings);
    // Kept outside the chain above because a model can load and still have parts that cannot be
    // drawn.
    const std::vector<std::string> problems = ref::ModelFileProblems(loaded);
    if (!problems.empty()) {
        warnings.push_back("model file " + Path(ref::ModelFile(loaded)) + ": " +
                           JoinNames(problems, "; "));
    }
    return warnings;
}

}  // namespace preview
