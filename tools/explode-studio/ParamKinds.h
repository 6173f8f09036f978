// How the page shows a parameter: a kind (integer, float, flag, colour, text,
// vector, read-only) from the record's type code, a slider range from the
// type and the default, the names the renderer offers for texts, and a
// one-line description of each of the explosion's fifteen.
#ifndef STUDIO_PARAM_KINDS_H
#define STUDIO_PARAM_KINDS_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace studio {

struct Offers {
    std::vector<std::string> shaders;  // the renderer's shader names
    std::vector<std::string> models;   // built-in models, then the workspace's model files
};

// {"name", "type", "kind", "text", "description"} and, by kind, "range"
// {"min", "max", "step"} or "options". `defaultText` is the value the
// session started with, which sizes the slider of an unknown number.
// `drawsModel`: the class draws a model, not sprites (its `model` is set),
// which gives `size` a model's range.
nlohmann::json DescribeParam(const std::string& name, int type, const std::string& text,
                             const std::string& defaultText, const Offers& offers, bool drawsModel);

}  // namespace studio

#endif
