// The view's JSON form and its checks.
#include "tools/explode-studio/StudioView.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <initializer_list>

namespace studio {

using nlohmann::json;

namespace {

// Threads that draw each picture in a worker: several sessions draw at
// once, so each takes a few cores rather than all of them.
const int WORKER_THREADS = 4;

json Point(const float p[3]) {
    return json::array({p[0], p[1], p[2]});
}

bool Fail(std::string* error, const std::string& field, const std::string& why) {
    *error = "view." + field + " " + why;
    return false;
}

bool ReadInt(const json& object, const char* key, const std::string& field, int low, int high,
             int* out, std::string* error) {
    if (!object.contains(key)) {
        return true;
    }
    const json& value = object[key];
    if (!value.is_number_integer()) {
        return Fail(error, field, "must be an integer");
    }
    long long number = value.get<long long>();
    if (number < low || number > high) {
        return Fail(
            error, field,
            std::to_string(number) + ": " + std::to_string(low) + " to " + std::to_string(high));
    }
    *out = (int)number;
    return true;
}

bool ReadFloat(const json& value, const std::string& field, float* out, std::string* error) {
    if (!value.is_number()) {
        return Fail(error, field, "must be a number");
    }
    double number = value.get<double>();
    // Beyond this the renderer's arithmetic loses the scene anyway.
    if (!isfinite(number) || fabs(number) > 1e7) {
        return Fail(error, field, "must be a finite number of at most 1e7");
    }
    *out = (float)number;
    return true;
}

bool ReadPoint(const json& object, const char* key, const std::string& field, float out[3],
               std::string* error) {
    if (!object.contains(key)) {
        return true;
    }
    const json& value = object[key];
    if (!value.is_array() || value.size() != 3) {
        return Fail(error, field, "must be an array of three numbers");
    }
    float p[3];
    for (int i = 0; i < 3; ++i) {
        if (!ReadFloat(value[i], field, &p[i], error)) {
            return false;
        }
    }
    for (int i = 0; i < 3; ++i) {
        out[i] = p[i];
    }
    return true;
}

// An object holding only the keys `known`.
bool CheckObject(const json& value, const std::string& field,
                 std::initializer_list<const char*> known, std::string* error) {
    if (!value.is_object()) {
        return Fail(error, field, "must be an object");
    }
    for (auto item = value.begin(); item != value.end(); ++item) {
        if (std::none_of(known.begin(), known.end(),
                         [&](const char* key) { return item.key() == key; })) {
            return Fail(error, field + "." + item.key(), "is not a setting of " + field);
        }
    }
    return true;
}

bool PatchCamera(const json& patch, ref::Camera* camera, std::string* error) {
    if (!CheckObject(patch, "camera", {"position", "target", "fov"}, error) ||
        !ReadPoint(patch, "position", "camera.position", camera->position, error) ||
        !ReadPoint(patch, "target", "camera.target", camera->target, error)) {
        return false;
    }
    if (patch.contains("fov")) {
        float fov = 0.0f;
        if (!ReadFloat(patch["fov"], "camera.fov", &fov, error)) {
            return false;
        }
        if (fov < 1.0f || fov > 179.0f) {
            return Fail(error, "camera.fov", "must be 1 to 179 degrees");
        }
        camera->fovDegrees = fov;
    }
    const float* p = camera->position;
    const float* t = camera->target;
    if (p[0] == t[0] && p[1] == t[1] && p[2] == t[2]) {
        return Fail(error, "camera", "position and target must differ");
    }
    return true;
}

bool PatchEvents(const json& patch, View* view, std::string* error) {
    if (!CheckObject(patch, "events", {"count", "box", "layout", "seed", "spacing", "schedule"},
                     error) ||
        !ReadInt(patch, "count", "events.count", 1, MAX_EVENTS, &view->events, error) ||
        !ReadPoint(patch, "box", "events.box", view->box, error)) {
        return false;
    }
    if (patch.contains("layout")) {
        const json& layout = patch["layout"];
        if (layout == "row") {
            view->layout = preview::EventLayout::Row;
        } else if (layout == "scatter") {
            view->layout = preview::EventLayout::Scatter;
        } else {
            return Fail(error, "events.layout", "must be \"row\" or \"scatter\"");
        }
    }
    if (patch.contains("seed")) {
        const json& seed = patch["seed"];
        if (!seed.is_number_integer() || seed.get<long long>() < 0 ||
            seed.get<long long>() > 0xFFFFFFFFll) {
            return Fail(error, "events.seed", "must be an integer 0 to 4294967295");
        }
        view->seed = (uint32_t)seed.get<long long>();
    }
    if (patch.contains("spacing") &&
        !ReadFloat(patch["spacing"], "events.spacing", &view->spacing, error)) {
        return false;
    }
    if (patch.contains("schedule")) {
        const json& schedule = patch["schedule"];
        if (!schedule.is_array() || schedule.size() > (size_t)MAX_SCHEDULE) {
            return Fail(error, "events.schedule",
                        "must be an array of at most " + std::to_string(MAX_SCHEDULE) + " times");
        }
        std::vector<int> times;
        for (const json& at : schedule) {
            if (!at.is_number_integer() || at.get<long long>() < 0 ||
                at.get<long long>() > MAX_LENGTH_MS) {
                return Fail(error, "events.schedule",
                            "times must be integers 0 to " + std::to_string(MAX_LENGTH_MS));
            }
            times.push_back((int)at.get<long long>());
        }
        view->schedule = times;
    }
    return true;
}

}  // namespace

bool ParseHex(const std::string& text, uint32_t* argb) {
    if (text.size() != 6 && text.size() != 8) {
        return false;
    }
    uint32_t value = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) {
            return false;
        }
        value = value << 4 | (uint32_t)digit;
    }
    *argb = text.size() == 6 ? 0xFF000000u | value : value;
    return true;
}

std::string FormatHex(uint32_t argb) {
    char text[16];
    if ((argb >> 24) == 0xFF) {
        snprintf(text, sizeof text, "%06X", argb & 0xFFFFFFu);
    } else {
        snprintf(text, sizeof text, "%08X", argb);
    }
    return text;
}

json ViewToJson(const View& view) {
    json events = {{"count", view.events},
                   {"layout", view.layout == preview::EventLayout::Row ? "row" : "scatter"},
                   {"seed", view.seed},
                   {"spacing", view.spacing},
                   {"box", Point(view.box)},
                   {"schedule", view.schedule}};
    return {{"width", view.width},
            {"height", view.height},
            {"fps", view.fps},
            {"frameMs", 1000 / view.fps},
            {"lengthMs", view.lengthMs},
            {"background", FormatHex(view.background)},
            {"backgroundImage",
             view.backgroundImage.empty() ? json(nullptr) : json(view.backgroundImage)},
            {"grid", view.grid},
            {"frameAll", view.frameAll},
            {"camera",
             {{"position", Point(view.camera.position)},
              {"target", Point(view.camera.target)},
              {"fov", view.camera.fovDegrees}}},
            {"events", events}};
}

bool PatchView(const json& patch, View* view, std::string* error) {
    if (!patch.is_object()) {
        *error = "view must be a JSON object";
        return false;
    }
    static const char* const KNOWN[] = {"width",      "height",          "fps",     "lengthMs",
                                        "background", "backgroundImage", "grid",    "camera",
                                        "events",     "frameMs",         "frameAll"};
    for (auto item = patch.begin(); item != patch.end(); ++item) {
        bool known = false;
        for (const char* key : KNOWN) {
            known = known || item.key() == key;
        }
        if (!known) {
            *error = "view." + item.key() + " is not a view setting";
            return false;
        }
    }
    View next = *view;
    if (!ReadInt(patch, "width", "width", MIN_SIDE, MAX_SIDE, &next.width, error) ||
        !ReadInt(patch, "height", "height", MIN_SIDE, MAX_SIDE, &next.height, error) ||
        !ReadInt(patch, "fps", "fps", 1, MAX_FPS, &next.fps, error) ||
        !ReadInt(patch, "lengthMs", "lengthMs", 0, MAX_LENGTH_MS, &next.lengthMs, error)) {
        return false;
    }
    if (patch.contains("background")) {
        const json& background = patch["background"];
        if (!background.is_string() || !ParseHex(background.get<std::string>(), &next.background)) {
            return Fail(error, "background", "must be hex RRGGBB or AARRGGBB");
        }
    }
    if (patch.contains("backgroundImage")) {
        const json& image = patch["backgroundImage"];
        if (image.is_null()) {
            next.backgroundImage.clear();
        } else if (image.is_string()) {
            next.backgroundImage = image.get<std::string>();
        } else {
            return Fail(error, "backgroundImage", "must be a workspace path or null");
        }
    }
    for (auto [key, flag] :
         {std::make_pair("grid", &next.grid), std::make_pair("frameAll", &next.frameAll)}) {
        if (patch.contains(key)) {
            if (!patch[key].is_boolean()) {
                return Fail(error, key, "must be true or false");
            }
            *flag = patch[key].get<bool>();
        }
    }
    if (patch.contains("camera") && !PatchCamera(patch["camera"], &next.camera, error)) {
        return false;
    }
    if (patch.contains("events") && !PatchEvents(patch["events"], &next, error)) {
        return false;
    }
    *view = next;
    return true;
}

preview::PreviewSettings PreviewSettingsOf(const View& view, const std::string& modulePath,
                                           const std::string& effectPath,
                                           const std::vector<std::string>& overrides) {
    preview::PreviewSettings settings;
    settings.modulePath = modulePath;
    settings.effectPath = effectPath;
    settings.overrides = overrides;
    settings.width = view.width;
    settings.height = view.height;
    settings.fps = view.fps;
    settings.lengthMs = view.lengthMs;
    settings.camera = view.camera;
    settings.background = view.background;
    // Relative to the workspace, the folder the worker runs in.
    settings.backgroundImage = view.backgroundImage;
    settings.seed = view.seed;
    settings.events = view.events;
    settings.layout = view.layout;
    settings.spacing = view.spacing;
    for (int i = 0; i < 3; ++i) {
        settings.box[i] = view.box[i];
    }
    settings.scheduleMs = view.schedule;
    settings.grid = view.grid;
    settings.frameAll = view.frameAll;
    settings.threads = WORKER_THREADS;
    return settings;
}

}  // namespace studio
