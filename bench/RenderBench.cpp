// Speed of the software renderer on the examples' frames at 512 x 512: one
// thread against every core, the cost per sprite pixel against a floor that
// only blends one constant colour over the same pixels, and the wait for
// one picture of the host's world, as an editor would have it. Each ratio
// comes from both sides timed in the same loop.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/BenchScene.h"
#include "bench/RenderReplay.h"
#include "code/customs/cusExplode/cusExplode.h"
#include "host/reference/RefHost.h"
#include "tools/hostkit/Events.h"

namespace {

const char* const EXAMPLES[] = {"fireball", "smoke", "flash", "shockwave", "debris"};
const int FRAMES = 8;  // frames spread over each example's life

double WallNs() {
    return std::chrono::duration<double, std::nano>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// CPU time of this thread: one thread's work, whatever else the machine runs.
double ThreadNs() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (double)now.tv_sec * 1e9 + (double)now.tv_nsec;
}

// The scene recorded, and drawn by `renderer` as the preview drew it.
bool Ready(benchmark::State& state, const bench::ReplayScene& scene, render::Renderer* renderer) {
    if (!scene.error.empty()) {
        state.SkipWithError(scene.error.c_str());
        return false;
    }
    bench::PrepareRenderer(scene, renderer);
    for (const preview::PreviewFrame& frame : scene.frames) {
        bench::Replay(scene, frame, renderer);
        if (renderer->Pixels() != frame.picture.pixels) {
            state.SkipWithError("the replay differs from the preview's picture");
            return false;
        }
    }
    return true;
}

// Wall time of drawing every frame of the scene once.
double DrawAll(const bench::ReplayScene& scene, render::Renderer* renderer) {
    const double start = WallNs();
    for (const preview::PreviewFrame& frame : scene.frames) {
        bench::Replay(scene, frame, renderer);
    }
    return WallNs() - start;
}

// The smoke example's 50 scattered events: each iteration draws the frames
// on one thread, then on every core, one after the other as the preview
// draws them (frame by frame the workers would sleep between pictures).
void BM_Threads(benchmark::State& state) {
    const bench::ReplayScene scene = bench::RecordScene("smoke", 50, FRAMES);
    render::Renderer one;
    render::Renderer all;
    all.SetThreads(0);
    if (!Ready(state, scene, &one) || !Ready(state, scene, &all)) {
        return;
    }
    double oneNs = 0.0;
    double allNs = 0.0;
    for (auto _ : state) {
        oneNs += DrawAll(scene, &one);
        const double allFrames = DrawAll(scene, &all);
        allNs += allFrames;
        state.SetIterationTime(allFrames * 1e-9 / (double)scene.frames.size());
    }
    const double frames = (double)state.iterations() * (double)scene.frames.size();
    state.counters["one_thread_ms"] = oneNs / frames * 1e-6;
    state.counters["all_cores_ms"] = allNs / frames * 1e-6;
    state.counters["speedup"] = oneNs / allNs;
    state.counters["threads"] = all.Threads();
}

// One thread, ten scattered events: the frames textured, with the flat
// floor, and empty (clearing and packing alone, taken off both).
void BM_OneCore(benchmark::State& state, const char* example) {
    const bench::ReplayScene scene = bench::RecordScene(example, 10, FRAMES);
    render::Renderer renderer;
    if (!Ready(state, scene, &renderer)) {
        return;
    }
    const preview::PreviewFrame empty;
    double texturedNs = 0.0;
    double flatNs = 0.0;
    double emptyNs = 0.0;
    uint64_t spritePixels = 0;
    uint64_t trianglePixels = 0;
    uint64_t triangles = 0;
    for (auto _ : state) {
        for (const preview::PreviewFrame& frame : scene.frames) {
            renderer.SetSpriteFill(render::SpriteFill::TEXTURED);
            double start = ThreadNs();
            bench::Replay(scene, frame, &renderer);
            texturedNs += ThreadNs() - start;
            spritePixels += renderer.LastFrame().spritePixels;
            trianglePixels += renderer.LastFrame().trianglePixels;
            triangles += (uint64_t)renderer.LastFrame().triangles;

            renderer.SetSpriteFill(render::SpriteFill::FLAT);
            start = ThreadNs();
            bench::Replay(scene, frame, &renderer);
            flatNs += ThreadNs() - start;

            start = ThreadNs();
            bench::Replay(scene, empty, &renderer);
            emptyNs += ThreadNs() - start;
        }
    }
    const double frames = (double)state.iterations() * (double)scene.frames.size();
    state.counters["frame_ms"] = texturedNs / frames * 1e-6;
    state.counters["empty_ms"] = emptyNs / frames * 1e-6;
    state.counters["sprite_px"] = (double)spritePixels / frames;
    state.counters["triangle_px"] = (double)trianglePixels / frames;
    state.counters["triangles"] = (double)triangles / frames;
    if (spritePixels > 0) {
        const double pixel = (texturedNs - emptyNs) / (double)spritePixels;
        const double floor = (flatNs - emptyNs) / (double)spritePixels;
        state.counters["ns_per_sprite_px"] = pixel;
        state.counters["floor_ns_per_px"] = floor;
        state.counters["floor_ratio"] = pixel / floor;
    } else if (trianglePixels > 0) {
        state.counters["ns_per_triangle_px"] = (texturedNs - emptyNs) / (double)trianglePixels;
    }
}

// The host's own world with ten scattered events, drawn on every core at
// five ages of its life: each iteration waits for the five pictures.
void BM_EditorFrame(benchmark::State& state, const char* example) {
    bench::PrepareHost();
    bench::Scene scene(example, {});
    if (!scene.Error().empty()) {
        state.SkipWithError(scene.Error().c_str());
        return;
    }
    const preview::PreviewSettings settings;
    ref::RenderSetCamera(settings.camera);
    ref::RenderSetBackground(settings.background);
    ref::RenderSetTarget(bench::REPLAY_SIDE, bench::REPLAY_SIDE);
    ref::RenderSetThreads(0);
    const int duration = scene.Effect()->duration;
    const std::vector<hostkit::EventTransform> events =
        hostkit::EventScatter(10, settings.box, settings.seed);
    std::vector<uint32_t> ages;
    for (int k = 1; k <= 5; ++k) {
        ages.push_back((uint32_t)(duration * k / 6));
    }
    double slowest = 0.0;
    double total = 0.0;
    for (auto _ : state) {
        double waited = 0.0;
        for (uint32_t age : ages) {
            state.PauseTiming();
            bench::ResetWorld();
            ref::RenderSetCamera(settings.camera);
            ref::RandomSeed(settings.seed);
            for (hostkit::EventTransform event : events) {
                scene.Class()->CreateCustomDynamic(event.m);
            }
            ref::TimerSetFrameTime(age);
            ref::TimerBeginFrame();
            ref::WorldUpdate();
            bench::ClearDrawRecords();
            state.ResumeTiming();
            const double start = WallNs();
            ref::WorldRender();
            const double wait = WallNs() - start;
            waited += wait;
            slowest = std::max(slowest, wait);
        }
        state.SetIterationTime(waited * 1e-9 / (double)ages.size());
        total += waited;
    }
    state.counters["wait_ms"] = total / ((double)state.iterations() * (double)ages.size()) * 1e-6;
    state.counters["slowest_ms"] = slowest * 1e-6;
    state.counters["threads"] = ref::RenderThreads();
    ref::RenderSetThreads(1);
    ref::RenderSetTarget(0, 0);
}

void RegisterAll() {
    benchmark::RegisterBenchmark("Render/threads/smoke_50", BM_Threads)
        ->UseManualTime()
        ->Iterations(8)
        ->Unit(benchmark::kMillisecond);
    for (const char* example : EXAMPLES) {
        benchmark::RegisterBenchmark((std::string("Render/one_core/") + example).c_str(),
                                     BM_OneCore, example)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
    for (const char* example : EXAMPLES) {
        benchmark::RegisterBenchmark((std::string("Render/editor_frame/") + example).c_str(),
                                     BM_EditorFrame, example)
            ->UseManualTime()
            ->Iterations(20)
            ->Unit(benchmark::kMillisecond);
    }
}

const bool registered = (RegisterAll(), true);

}  // namespace
