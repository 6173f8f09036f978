// The explosion's parameters as an effect designer meets them, and a
// sensible guess for any other class's.
#include "tools/explode-studio/ParamKinds.h"

#include <math.h>
#include <stdlib.h>
#include <strings.h>

#include <algorithm>

#include "code/_INCLUDE/kivQModule.h"

namespace studio {

using nlohmann::json;

namespace {

// One row of the tables below, matched by parameter name alone. A row adds a description and may
// add a slider range or a kind, but the type code passed to DescribeParam still decides whether
// that kind or range is used.
struct Known {
    const char* name;
    const char* kind;  // null: from the type
    // A range counts only when max is greater than min; rows with 0, 0, 0 have none, and a number
    // under such a name gets GuessRange instead.
    double min, max, step;
    const char* description;
};

// Slider ranges cover what an effect uses; the field takes any value.
const Known KNOWN[] = {
    {"model", nullptr, 0, 0, 0, "model drawn for each entity; empty: sprites"},
    {"shader", nullptr, 0, 0, 0, "shader for sprites and models; white when both are empty"},
    {"duration", nullptr, 0, 5000, 10, "life of an entity, ms"},
    {"sprite", "flag", 0, 1, 1, "on: the entity turns to face the camera"},
    {"rotate", nullptr, 0, 3, 1,
     "random turn at spawn about the event's row 1, 2 or 0 (1, 2, 3); 0: none"},
    {"size", nullptr, 0, 10, 0.01, "a sprite is size x 50 units across"},
    {"grow_from", nullptr, 0, 2, 0.01, "starting size of a growing sprite, in units of size"},
    {"grow", nullptr, 0, 5000, 10, "growth time, ms"},
    {"grow_opacity", nullptr, 0, 5000, 10, "fade-in time, ms"},
    {"size_var", nullptr, 0, 100, 1, "random size spread, percent"},
    {"color", nullptr, 0, 0, 0, "sprite colour: alpha red green blue, 0 to 255 each"},
    {"fade_time", nullptr, 0, 5000, 10, "fade-out time before the end of life, ms"},
    {"fade_alpha", "flag", 0, 1, 1, "on: fades act on alpha alone; off: on the colour"},
    {"height", nullptr, -200, 200, 0.5, "added to the spawn point's world y"},
    {"animated", "flag", 0, 1, 1, "on: the sprite's shader time runs 0 to 1 over its life"},
};

// `size` means another scale for a model, and its slider follows.
const Known MODEL_SIZE = {"size", nullptr, 0, 400, 0.1, "a model's axes are scaled by size x 0.5"};

// Ignores case, and returns null for a name outside the table, which callers must check. The
// pointer is into a static table, so it stays valid.
const Known* FindKnown(const std::string& name) {
    for (const Known& known : KNOWN) {
        if (strcasecmp(known.name, name.c_str()) == 0) {
            return &known;
        }
    }
    return nullptr;
}

// The default case relies on the vector codes lying together from PARAM_FLOAT2 to PARAM_INT5; a
// code outside that span that has no case of its own is shown read-only.
const char* KindOfType(int type) {
    switch (type) {
        case PARAM_INT:
            return "integer";
        case PARAM_FLOAT:
            return "float";
        case PARAM_COLOR:
            return "color";
        case PARAM_STRING:
            return "text";
        case PARAM_NOTEXT:
        case PARAM_CUSTOM:
            return "readonly";
        default:
            return type >= PARAM_FLOAT2 && type <= PARAM_INT5 ? "vector" : "readonly";
    }
}

// A slider around the default: from 0 (or four times a negative default)
// to four times its size, at least 10 for integers and 1 for floats.
json GuessRange(int type, const std::string& defaultText) {
    // Text that does not start with a number gives 0, but atof also accepts "inf" and "nan", which
    // would spoil the arithmetic below.
    double value = atof(defaultText.c_str());
    if (!isfinite(value)) {
        value = 0.0;
    }
    double low = std::min(0.0, 4.0 * value);
    // The floor of 10 or 1 keeps high above low even for a default of 0, so the logarithm below
    // gets a positive number.
    double high = std::max(type == PARAM_INT ? 10.0 : 1.0, 4.0 * fabs(value));
    if (type == PARAM_INT) {
        return {{"min", floor(low)}, {"max", ceil(high)}, {"step", 1}};
    }
    // The power of ten at or below a thousandth of the span: a float default of -2 gives -8 to 8,
    // 16 / 1000 = 0.016, so a step of 0.01.
    double step = pow(10.0, floor(log10((high - low) / 1000.0)));
    return {{"min", low}, {"max", high}, {"step", step}};
}

}  // namespace

json DescribeParam(const std::string& name, int type, const std::string& text,
                   const std::string& defaultText, const Offers& offers, bool drawsModel) {
    const Known* known = FindKnown(name);
    if (known != nullptr && drawsModel && strcasecmp(name.c_str(), MODEL_SIZE.name) == 0) {
        known = &MODEL_SIZE;
    }
    // The table's kind holds only for an integer parameter; another class may use a name such as
    // "sprite" for a text, which then stays a text.
    std::string kind = known != nullptr && known->kind != nullptr && type == PARAM_INT
                           ? known->kind
                           : KindOfType(type);
    json param = {{"name", name},
                  {"type", type},
                  {"kind", kind},
                  {"text", text},
                  {"description", known != nullptr ? known->description : ""}};
    // A flag gets no range here, although its row holds 0 to 1; colours, vectors and read-only
    // values get neither range nor options.
    if (kind == "integer" || kind == "float") {
        param["range"] = known != nullptr && known->max > known->min
                             ? json{{"min", known->min}, {"max", known->max}, {"step", known->step}}
                             : GuessRange(type, defaultText);
    } else if (kind == "text") {
        if (strcasecmp(name.c_str(), "shader") == 0) {
            param["options"] = offers.shaders;
        } else if (strcasecmp(name.c_str(), "model") == 0) {
            param["options"] = offers.models;
        } else {
            // An empty list, so that "options" is present for every text.
            param["options"] = json::array();
        }
    }
    return param;
}

}  // namespace studio
