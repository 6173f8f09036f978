// An example's frames as the preview draws them, kept as their drawing
// calls, so that any renderer can draw them again: the same scene the tool
// shows, timed on the renderer alone with any thread count or fill.
#ifndef BENCH_RENDER_REPLAY_H
#define BENCH_RENDER_REPLAY_H

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "render/Model.h"
#include "render/Renderer.h"
#include "tools/preview/running/PreviewRun.h"

namespace bench {

// Pictures 512 x 512 from the preview's camera, events scattered over its box.
const int REPLAY_SIDE = 512;

struct ReplayScene {
    std::string error;  // empty when the scene was recorded
    preview::PreviewSettings settings;
    std::vector<preview::PreviewFrame> frames;  // with the preview's own pictures
    std::map<std::string, std::unique_ptr<render::Model>> models;  // by name
};

// `frames` frames spread evenly over the life of `events` events of
// examples/<example>.txt.
ReplayScene RecordScene(const std::string& example, int events, int frames);

// Draws one recorded frame into `renderer`, set up with the scene's
// camera, size and background.
void PrepareRenderer(const ReplayScene& scene, render::Renderer* renderer);
void Replay(const ReplayScene& scene, const preview::PreviewFrame& frame,
            render::Renderer* renderer);

}  // namespace bench

#endif
