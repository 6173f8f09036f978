// Speed of the preview: an example effect run at 256x256 for 60 frames and
// turned into its contact sheet and GIF, and the GIF alone, the same scene
// the tests and the tool use. One core: the renderer draws on the calling thread alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tools/explode-preview/GifFile.h"
#include "tools/explode-preview/PreviewOutputs.h"
#include "tools/explode-preview/PreviewRun.h"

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

// Every example but the flash lives long enough for 60 frames.
BENCHMARK_CAPTURE(BM_PreviewRun, fireball, "fireball")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewRun, smoke, "smoke")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewRun, shockwave, "shockwave")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewRun, debris, "debris")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewWithOutputs, fireball, "fireball")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewWithOutputs, smoke, "smoke")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GifEncode, smoke, "smoke")->Unit(benchmark::kMillisecond);

}  // namespace
