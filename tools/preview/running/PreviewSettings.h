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
#include "render/Renderer.h"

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

// The bounds of a run, checked by CheckSettings; each is written here
// alone, and the front ends name them in their messages and help.
const int MAX_SIDE = render::MAX_TARGET_SIDE;  // pixels a side of a frame
const int MAX_FPS = 1000;
const int MAX_EVENTS = 10000;
const int MAX_THREADS = 1024;
// Without a length, a run stops this long after the last event at the latest.
const int MAX_MS_AFTER_LAST_EVENT = 10000;
// Latest time an event may be scheduled at.
const int MAX_SCHEDULE_MS = 3600000;
// Largest camera or layout coordinate: beyond it the renderer's
// single-precision arithmetic loses the scene anyway.
const float MAX_COORDINATE = 1e7f;
// The camera's vertical field of view lies strictly between these, degrees.
const float MIN_FOV_DEGREES = 0.0f;
const float MAX_FOV_DEGREES = 180.0f;

// Memory a run may plan to hold (MemoryBudget.h). A fixed figure, so a run
// accepted on one machine is accepted on every one: 2 GiB holds the
// examples' previews up to 2048 x 2048 and fits beside a desktop on a
// machine of 4 GiB.
const uint64_t DEFAULT_MAX_MEMORY = (uint64_t)2 << 30;

// A studio session redraws its run at every change, and a server holds
// several at once, so each is held to less than a command-line run: a
// smaller frame, fewer events and a minute at most, where the command
// line's length is bounded by its memory budget alone.
const int STUDIO_MIN_SIDE = 16;  // smaller than this, a view shows nothing to tune
const int STUDIO_MAX_SIDE = 2048;
const int STUDIO_MAX_EVENTS = 200;
// The longest run, the latest event time and the latest age asked for.
const int STUDIO_MAX_LENGTH_MS = 60000;
// A session's own defaults: a page shows its frame larger than a sheet's
// cell, and draws on every core: the frame of an edit is what its designer
// waits for, and sessions drawing at once share the cores as any programs do.
const int STUDIO_SIDE = 512;
const int STUDIO_THREADS = 0;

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
    // most MAX_MS_AFTER_LAST_EVENT after it.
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

// "row" or "scatter", as a layout is named wherever one is typed.
const char* LayoutName(EventLayout layout);
// False for a name that is neither.
bool ReadLayout(const std::string& name, EventLayout* layout);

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
