// What a session shows besides the class's parameters: the picture, the
// clock, the camera and the events, as the page sends it (JSON) and as the
// preview library takes it (PreviewSettings). The server checks a change
// against the limits; the worker only converts.
#ifndef STUDIO_VIEW_H
#define STUDIO_VIEW_H

#include <stdint.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/preview/running/PreviewSettings.h"

namespace studio {

// Per-session work is capped so that one tab cannot take the machine.
const int MIN_SIDE = 16;
const int MAX_SIDE = 2048;
const int MAX_FPS = 1000;
const int MAX_EVENTS = 200;
const int MAX_LENGTH_MS = 60000;
const int MAX_SCHEDULE = MAX_EVENTS;

struct View {
    int width = 512;  // pixels
    int height = 512;
    int fps = 30;
    int lengthMs = 0;                  // 0: until all are gone, at most preview::MAX_LENGTH_MS
    uint32_t background = 0xFF141418;  // 0xAARRGGBB
    std::string backgroundImage;       // workspace path; empty: none
    bool grid = false;                 // a ground grid on y = 0
    bool frameAll = false;             // the camera moved back until the whole run is in view
    ref::Camera camera = preview::PreviewSettings::DefaultCamera();
    int events = 1;
    preview::EventLayout layout = preview::EventLayout::Row;
    uint32_t seed = 1;
    float spacing = 80.0f;
    float box[3] = {240.0f, 120.0f, 240.0f};
    std::vector<int> schedule;  // ms at which each event is raised; empty: all at 0
};

nlohmann::json ViewToJson(const View& view);
// Applies the fields present in `patch` to `view`; false with the first bad
// field named in `error` ("view.width 0: 16 to 2048"), `view` untouched.
bool PatchView(const nlohmann::json& patch, View* view, std::string* error);

// The preview settings of a view, for the module, effect file and overrides.
preview::PreviewSettings PreviewSettingsOf(const View& view, const std::string& modulePath,
                                           const std::string& effectPath,
                                           const std::vector<std::string>& overrides);

// "RRGGBB" or "AARRGGBB"; false when it is neither.
bool ParseHex(const std::string& text, uint32_t* argb);
std::string FormatHex(uint32_t argb);

}  // namespace studio

#endif
