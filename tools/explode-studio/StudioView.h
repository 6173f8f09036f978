// What a session shows besides the class's parameters: the picture, the
// clock, the camera and the events. It is the run's own settings
// (PreviewSettings), held to the studio's limits there; the page sends and
// reads its JSON form. The server checks a change; the worker only converts.
#ifndef STUDIO_VIEW_H
#define STUDIO_VIEW_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/preview/running/PreviewSettings.h"

namespace studio {

// The settings of a session's runs but the module, effect file and
// overrides, which the worker adds, and with the background image a
// workspace path (the worker runs in the workspace). A new view has the
// studio's frame size and threads and the run's other defaults.
struct View : preview::PreviewSettings {
    View() {
        width = preview::STUDIO_SIDE;
        height = preview::STUDIO_SIDE;
        threads = preview::STUDIO_THREADS;
    }
};

nlohmann::json ViewToJson(const View& view);
// Applies the fields present in `patch` to `view`; false with the first bad
// field named in `error` ("view.width 0: 16 to 2048"), `view` untouched.
bool PatchView(const nlohmann::json& patch, View* view, std::string* error);

// The preview settings of a view, for the module, effect file and overrides.
preview::PreviewSettings PreviewSettingsOf(const View& view, const std::string& modulePath,
                                           const std::string& effectPath,
                                           const std::vector<std::string>& overrides);

}  // namespace studio

#endif
