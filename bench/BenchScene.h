// The scenes the benchmarks time: an explosion class from the built module,
// configured from an example effect file (the ones the tests and the preview
// use) with settings changed for timing, on the reference host.
#ifndef BENCH_BENCH_SCENE_H
#define BENCH_BENCH_SCENE_H

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "tools/hostkit/Events.h"
#include "tools/hostkit/PluginModule.h"

class kivCustomClass;
class kivExplodeClass;
class kivObjClass;

namespace bench {

// Parameter name and value in the text form of the effect files.
using Overrides = std::vector<std::pair<std::string, std::string>>;

// Lifetime that outlasts any benchmark: INT32_MAX / 2 milliseconds.
const char* const LONG_DURATION = "1073741823";
const uint32_t FRAME_MS = 16;

// `count` events with identity axes, scattered over the box beside which
// PrepareHost puts the camera; the same seed gives the same events.
std::vector<hostkit::EventTransform> ScatteredEvents(int count, uint32_t seed);

// A fresh reference host for timing: no call log, no picture (the renderer
// has no target), every frame FRAME_MS long, the camera outside the box
// that SpawnScattered fills.
void PrepareHost();
// Removes every entity without calling it; the camera stays where
// PrepareHost put it.
void ResetWorld();
// The host keeps a record of every draw; emptied after each frame (which
// keeps its storage), as a host drawing frame after frame would.
void ClearDrawRecords();

// Example `name` (examples/<name>.txt) applied, then `overrides`, Create
// called and one reference taken; the plug-in's heap allocations are
// watched from then on. Everything is given back in reverse order, the
// world's entities first.
class Scene {
public:
    Scene(const std::string& name, const Overrides& overrides);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Empty when the scene is ready. Also names a heap counter that saw none
    // of the allocations the plug-in makes while the class is set up, which
    // would make its per-frame and per-spawn zeros meaningless.
    const std::string& Error() const { return error_; }
    kivCustomClass* Class() const;
    // The same object seen as the effect, to read its handles.
    kivExplodeClass* Effect() const;

    // Raises `count` events with identity axes, scattered over the box;
    // the number of entities the world holds afterwards.
    int SpawnScattered(int count);

private:
    hostkit::PluginModule module_;
    kivObjClass* objClass_ = nullptr;
    bool referenced_ = false;
    std::string error_;
};

}  // namespace bench

#endif
