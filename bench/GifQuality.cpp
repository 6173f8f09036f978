// The GIF quality table of the README: each example at the preview's
// default settings, and a row of 20 smoke events raised 400 ms apart
// (explode-preview examples/smoke.txt -n 20 --every 400), encoded as the tool
// does and read back, with the PSNR of what the GIF shows against the true
// frames and the palette entries it uses.
#include <math.h>
#include <stdio.h>

#include <exception>
#include <set>
#include <string>
#include <vector>

#include "tools/preview/formats/GifFile.h"
#include "tools/preview/formats/GifQuality.h"
#include "tools/preview/running/PreviewRun.h"

namespace {

struct Scene {
    const char* label;
    const char* example;
    int events;
    int everyMs;  // between events, which explode-preview then frames all; 0: one event
};

// Distinct colours over every frame.
size_t ColorCount(const preview::Preview& run) {
    std::set<uint32_t> colors;
    for (const preview::PreviewFrame& frame : run.frames) {
        for (uint32_t pixel : frame.picture.pixels) {
            colors.insert(pixel & 0xFFFFFFu);
        }
    }
    return colors.size();
}

}  // namespace

int main() {
    const std::vector<Scene> scenes = {
        {"debris", "debris", 1, 0}, {"fireball", "fireball", 1, 0},
        {"flash", "flash", 1, 0},   {"shockwave", "shockwave", 1, 0},
        {"smoke", "smoke", 1, 0},   {"smoke, 20 events 400 ms apart", "smoke", 20, 400},
    };
    printf("| example | frames | colours in the frames | palette entries used | PSNR | GIF |\n");
    printf("|---|---|---|---|---|---|\n");
    try {
        for (const Scene& scene : scenes) {
            preview::PreviewSettings settings;
            settings.modulePath = KIV_PLUGIN_PATH;
            settings.effectPath = std::string(KIV_EXAMPLES_DIR) + "/" + scene.example + ".txt";
            // As explode-preview -n N --every MS does it.
            settings.events = scene.events;
            for (int i = 0; scene.everyMs > 0 && i < scene.events; ++i) {
                settings.scheduleMs.push_back(i * scene.everyMs);
            }
            settings.frameAll = scene.events > 1;
            const preview::Preview run = preview::RunPreview(settings);
            const preview::GifFrames gifFrames = preview::FramesOf(run.frames);
            const std::vector<const preview::Image*>& frames = gifFrames.pictures;
            const std::vector<int>& times = gifFrames.times;
            std::string error;
            const std::vector<uint8_t> gif = preview::EncodeGif(frames, times, run.frameMs, &error);
            const preview::GifQuality quality = preview::MeasureGif(gif, frames, times);
            if (gif.empty() || !quality.error.empty()) {
                fprintf(stderr, "%s: %s%s\n", scene.label, error.c_str(), quality.error.c_str());
                return 1;
            }
            char psnr[32];
            snprintf(psnr, sizeof psnr, isinf(quality.psnr) ? "exact" : "%.1f dB", quality.psnr);
            printf("| %s | %zu | %zu | %d of 256 | %s | %zu KiB |\n", scene.label, frames.size(),
                   ColorCount(run), quality.entriesUsed, psnr, (gif.size() + 512) / 1024);
        }
    } catch (const std::exception& e) {
        fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
