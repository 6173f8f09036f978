// One preview run: the plug-in loaded and its class configured like a
// host, the events raised, and the reference world run frame by frame with
// the renderer on, keeping each frame's picture and drawing calls.
#ifndef PREVIEW_RUN_H
#define PREVIEW_RUN_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/preview/drawing/Image.h"
#include "tools/preview/running/PreviewSettings.h"

namespace preview {

struct OutputOptions;

// One drawing call the effect made, as the host recorded it.
struct DrawCall {
    enum Kind { SPRITE, MODEL } kind = SPRITE;
    int entity = -1;         // index of the event that made the entity; -1 unknown
    float position[3] = {};  // sprite position; model: matrix row 3
    std::string shader;      // name the shader was made with; empty for none
    // Sprites.
    float size = 0.0f;
    uint32_t color = 0;     // 0xAARRGGBB
    float rotation = 0.0f;  // degrees
    int blend = 0;
    float depthBias = 0.0f;
    float shaderTime = 0.0f;  // -1: the host's clock
    // Models.
    std::string model;
    float matrix[16] = {};  // placement, row vectors
    float animationPosition = 0.0f;
    float time = 0.0f;  // seconds
    int pass = 0;
    int lod = 0;
};

struct PreviewFrame {
    int timeMs = 0;  // age of the events' entities when drawn
    Image picture;
    std::vector<DrawCall> draws;  // in the order made
};

// A parameter's text form, as the module lists and saves it.
struct ParamValue {
    std::string name;
    std::string text;
};

struct Preview {
    std::string effectName;
    std::vector<ParamValue> parameters;  // every parameter once configured, in table order
    int frameMs = 0;
    std::vector<PreviewFrame> frames;  // from time 0, one per frame
    std::vector<std::string> warnings;
    int aliveAtEnd = 0;  // entities still alive when the length ran out
    // The file the model is read from, found or not (ModelFileFor); empty
    // for a built-in model or none. `modelLoaded` when it was read.
    std::string modelFile;
    bool modelLoaded = false;
};

// Progress report: time reached and the time the run expects to end at.
using ProgressFunction = std::function<void(int timeMs, int endMs)>;

// The time a run of the configured class ends at the latest, ms: its length,
// or its last event's explosion's `duration` after it, at most RunLimitMs.
int ExpectedEndMs(const PreviewSettings& settings, int durationMs);

// Runs the preview in a PreviewSession of its own, so only while no other is
// open (HostClaim.h). Throws InputError for settings,
// files, values or a module that cannot be used, and for a run whose frames
// and `outputs` (null: none) would not fit settings.maxMemory; nothing has
// been drawn by then. Progress never passes its end and ends on it.
Preview RunPreview(const PreviewSettings& settings, const ProgressFunction& progress = nullptr,
                   const OutputOptions* outputs = nullptr);

// Index of the frame the preview shows at `ageMs`: the last one whose time
// is not after it, so with frames of F ms the frame at floor(age / F) * F.
// InputError when the run has ended by then or the age is negative.
size_t FrameAtAge(const Preview& preview, int ageMs);

}  // namespace preview

#endif
