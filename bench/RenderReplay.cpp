// Recording an example through the preview and drawing its frames again
// from their calls: sprites and models in the order the host recorded them,
// which gives the host's picture (models are drawn before every sprite
// whatever the order, and each kind keeps its own).
#include "bench/RenderReplay.h"

#include <algorithm>

namespace bench {

namespace {

const uint64_t HOST_CLOCK_LOOP = 1000;  // ms, as the reference host's shaders loop

}  // namespace

ReplayScene RecordScene(const std::string& example, int events, int frames) {
    ReplayScene scene;
    scene.settings.modulePath = KIV_PLUGIN_PATH;
    scene.settings.effectPath = std::string(KIV_EXAMPLES_DIR) + "/" + example + ".txt";
    scene.settings.width = REPLAY_SIDE;
    scene.settings.height = REPLAY_SIDE;
    scene.settings.events = events;
    scene.settings.layout = preview::EventLayout::Scatter;
    try {
        preview::Preview run = preview::RunPreview(scene.settings);
        const size_t count = std::min(run.frames.size(), static_cast<size_t>(frames));
        for (size_t k = 0; k < count; ++k) {
            // The middles of `count` equal stretches of the run.
            const size_t at = (2 * k + 1) * run.frames.size() / (2 * count);
            scene.frames.push_back(std::move(run.frames[at]));
        }
        for (const preview::PreviewFrame& frame : scene.frames) {
            for (const preview::DrawCall& draw : frame.draws) {
                if (draw.kind == preview::DrawCall::MODEL && scene.models.count(draw.model) == 0) {
                    scene.models[draw.model] = render::Model::Load(draw.model.c_str());
                }
            }
        }
    } catch (const std::exception& error) {
        scene.error = error.what();
    }
    if (scene.error.empty() && scene.frames.empty()) {
        scene.error = "the preview made no frame";
    }
    return scene;
}

void PrepareRenderer(const ReplayScene& scene, render::Renderer* renderer) {
    renderer->SetTarget(scene.settings.width, scene.settings.height);
    renderer->SetCamera(scene.settings.camera);
    renderer->SetBackground(scene.settings.background);
}

void Replay(const ReplayScene& scene, const preview::PreviewFrame& frame,
            render::Renderer* renderer) {
    renderer->BeginFrame();
    for (const preview::DrawCall& draw : frame.draws) {
        const render::ShaderKind shader = render::ShaderKindFromName(draw.shader.c_str());
        if (draw.kind == preview::DrawCall::SPRITE) {
            const float clock =
                static_cast<float>(static_cast<uint64_t>(frame.timeMs) % HOST_CLOCK_LOOP) /
                static_cast<float>(HOST_CLOCK_LOOP);
            renderer->QueueSprite(shader, draw.position, draw.size, draw.color, draw.rotation,
                                  draw.shaderTime >= 0.0f ? draw.shaderTime : clock);
            continue;
        }
        auto model = scene.models.find(draw.model);
        if (model != scene.models.end() && model->second != nullptr) {
            renderer->DrawModel(
                *model->second, draw.animationPosition, draw.matrix,
                draw.shader.empty() ? render::UNSHADED_TINT : render::ShaderTint(shader));
        }
    }
    renderer->EndFrame();
}

}  // namespace bench
