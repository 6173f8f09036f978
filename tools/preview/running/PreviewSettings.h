// What one preview run is asked to do: which module and effect, the value
// overrides, the picture, the clock, the camera and the events. The same
// settings, seed included, always give the same frames.
#ifndef PREVIEW_SETTINGS_H
#define PREVIEW_SETTINGS_H

#include <stdint.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/reference/RefRender.h"

namespace preview {

// Bad input: a file, option or value that cannot be used. The message is
// one line, ready for the user.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class EventLayout {
    Row,      // along X, `spacing` apart, centred on the origin
    Scatter,  // seeded, over a box centred on the origin
};

// Without a length, a run stops this long after the last event at the latest.
const int MAX_LENGTH_MS = 10000;
// Latest time an event may be scheduled at.
const int MAX_SCHEDULE_MS = 3600000;

// Memory a run may plan to hold (MemoryBudget.h). A fixed figure, so a run
// accepted on one machine is accepted on every one: 2 GiB holds the
// examples' previews up to 2048 x 2048 and fits beside a desktop on a
// machine of 4 GiB.
const uint64_t DEFAULT_MAX_MEMORY = (uint64_t)2 << 30;

struct PreviewSettings {
    std::string modulePath;              // plug-in module to load
    std::string effectPath;              // effect file; empty: the class's defaults
    std::vector<std::string> overrides;  // "name=value", applied after the file
    int width = 256;                     // pixels per frame
    int height = 256;
    int fps = 30;  // frames per second; each frame lasts 1000 / fps ms (whole ms)
    // Without a schedule an upper bound: the run ends sooner when every
    // entity is gone. With one the run's exact length; events after it are
    // not raised. 0: until every entity is gone after the last event, at
    // most MAX_LENGTH_MS after it.
    int lengthMs = 0;
    ref::Camera camera = DefaultCamera();
    uint32_t background = 0xFF141418;  // 0xAARRGGBB
    // A PNG file drawn behind everything, scaled to the picture (nearest
    // pixel) and laid over `background`; empty: the colour alone. Not on
    // transparent pictures.
    std::string backgroundImage;
    uint32_t seed = 1;  // host random source and scatter layout
    int events = 1;
    // Time each event is raised at, ms, not decreasing, one per event;
    // empty: all at time 0. Event i of the layout is raised at the first
    // frame whose time is not before scheduleMs[i], drawn at age 0 there.
    std::vector<int> scheduleMs;
    EventLayout layout = EventLayout::Row;
    float spacing = 80.0f;                    // world units between events in a row
    float box[3] = {240.0f, 120.0f, 240.0f};  // scatter box edge lengths
    int threads = 0;  // threads drawing each frame; 0: one per core, 1: no worker threads
    // The camera moved back along its viewing direction until every event
    // and everything its explosions draw over the whole run is in view.
    bool frameAll = false;
    // Pictures over transparent black, straight (not premultiplied) colour
    // with the coverage as alpha, as a flipbook needs; `background` unused.
    bool transparent = false;
    // A ground grid on y = 0 under the effect, its spacing labelled; not on
    // transparent pictures.
    bool grid = false;
    uint64_t maxMemory = DEFAULT_MAX_MEMORY;  // bytes

    static ref::Camera DefaultCamera() {
        ref::Camera camera;
        camera.position[0] = 0.0f;
        camera.position[1] = 30.0f;
        camera.position[2] = 140.0f;
        camera.target[1] = 5.0f;
        camera.fovDegrees = 60.0f;
        return camera;
    }
};

// Throws InputError for settings no run can honour (zero size, fps 0, a
// negative length, no events, a negative thread count, a schedule out of
// order, ...).
void CheckSettings(const PreviewSettings& settings);

// Time of the last event: 0 without a schedule.
int LastEventMs(const PreviewSettings& settings);

// Latest time a frame of the run may have, ms.
int RunLimitMs(const PreviewSettings& settings);

// Name of an effect for output files: the effect file's name without its
// folder and extension, or "explosion" without a file.
std::string EffectName(const std::string& effectPath);

// The folder a run looks for relative model files in first, as the host's
// asset root: the effect file's folder; empty (the working directory alone)
// without a folder in its path.
std::string ModelAssetRoot(const std::string& effectPath);

// The file a run of `effectPath` reads the model `name` from: the effect
// file's folder first, then the working directory. Empty for a name that
// is not read from a file (a built-in model, the cube, none).
std::string ModelFileFor(const std::string& effectPath, const std::string& name);

}  // namespace preview

#endif
