// Speed of the preview: an example effect run at 256x256 for 60 frames and
// turned into its contact sheet and GIF, and the GIF alone, the same scene
// the tests and the tool use, and a loaded session showing a changed value
// as a new 512x512 frame. One core unless a row says so: the renderer draws
// on the calling thread alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tools/preview/formats/GifFile.h"
#include "tools/preview/outputs/PreviewOutputs.h"
#include "tools/preview/running/PreviewRun.h"
#include "tools/preview/running/PreviewSession.h"

namespace {

preview::PreviewSettings ExampleSettings(const char* example) {
    preview::PreviewSettings settings;
    settings.modulePath = KIV_PLUGIN_PATH;
    settings.effectPath = std::string(KIV_EXAMPLES_DIR) + "/" + example + ".txt";
    settings.width = 256;
    settings.height = 256;
    settings.fps = 60;
    settings.lengthMs = 59 * 16;  // frames at 0, 16, ..., 944 ms: 60 of them
    settings.threads = 1;
    return settings;
}

// The run alone: host frames with the renderer on.
void BM_PreviewRun(benchmark::State& state, const char* example) {
    const preview::PreviewSettings settings = ExampleSettings(example);
    size_t frames = 0;
    for (auto _ : state) {
        preview::Preview run = preview::RunPreview(settings);
        frames = run.frames.size();
        benchmark::DoNotOptimize(run.frames.back().picture.pixels.data());
    }
    state.counters["frames"] = (double)frames;
}

// What the tool does end to end, files encoded in memory: the timeline's
// curves sampled every millisecond by a run of their own included.
void BM_PreviewWithOutputs(benchmark::State& state, const char* example) {
    const preview::PreviewSettings settings = ExampleSettings(example);
    preview::OutputOptions outputs;
    outputs.sheetPath = "sheet.png";
    outputs.gifPath = "anim.gif";
    for (auto _ : state) {
        preview::Preview run = preview::RunPreview(settings);
        preview::OutputFiles files =
            preview::EncodeOutputs(run, outputs, preview::RunForOutputs(settings, run, outputs));
        benchmark::DoNotOptimize(&files);
    }
}

// The GIF alone, of frames run once: palette, dithering and compression.
// At 30 fps, so that each of the 60 frames is an image of its own.
void BM_GifEncode(benchmark::State& state, const char* example) {
    preview::PreviewSettings settings = ExampleSettings(example);
    settings.fps = 30;
    settings.lengthMs = 59 * 33;
    const preview::Preview run = preview::RunPreview(settings);
    const preview::GifFrames gifFrames = preview::FramesOf(run.frames);
    const std::vector<const preview::Image*>& frames = gifFrames.pictures;
    const std::vector<int>& times = gifFrames.times;
    size_t bytes = 0;
    for (auto _ : state) {
        std::string error;
        std::vector<uint8_t> gif = preview::EncodeGif(frames, times, run.frameMs, &error);
        if (gif.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        bytes = gif.size();
        benchmark::DoNotOptimize(gif.data());
    }
    state.counters["images"] = (double)frames.size();
    state.counters["gif_bytes"] = (double)bytes;
}

// What the studio does when a value changes: write it, restart the run
// and draw the frame at an age (600 ms, 36 undrawn frames at 60 fps first),
// 512 x 512 with ten scattered events. `threads` 0: every core.
void BM_PreviewChangeValueFrameAt(benchmark::State& state, const char* example, int threads) {
    preview::PreviewSettings settings = ExampleSettings(example);
    settings.width = 512;
    settings.height = 512;
    settings.events = 10;
    settings.layout = preview::EventLayout::Scatter;
    settings.threads = threads;
    preview::PreviewSession session(settings.modulePath);
    session.Configure(settings);
    const char* const sizes[] = {"2.0", "2.4"};
    size_t draws = 0;
    int turn = 0;
    for (auto _ : state) {
        session.SetParam("size", sizes[turn]);
        turn ^= 1;
        session.Restart();
        preview::PreviewFrame frame;
        session.FrameAt(600, &frame);
        draws = frame.draws.size();
        benchmark::DoNotOptimize(frame.picture.pixels.data());
    }
    state.counters["draws"] = (double)draws;
}

// Every example but the flash lives long enough for 60 frames.
BENCHMARK_CAPTURE(BM_PreviewRun, fireball, "fireball")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewRun, smoke, "smoke")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewRun, shockwave, "shockwave")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewRun, debris, "debris")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewWithOutputs, fireball, "fireball")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewWithOutputs, smoke, "smoke")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GifEncode, smoke, "smoke")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewChangeValueFrameAt, fireball, "fireball", 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewChangeValueFrameAt, smoke, "smoke", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewChangeValueFrameAt, smoke_every_core, "smoke", 0)
    ->Unit(benchmark::kMillisecond);

}  // namespace
