// Running a preview: a session opened and configured, its run stepped and
// drawn frame by frame, and what went wrong with the run told.
#include "tools/preview/running/PreviewRun.h"

#include <algorithm>

#include "code/_INCLUDE/kivQObjClass.h"
#include "host/reference/RefModel.h"
#include "tools/preview/running/MemoryBudget.h"
#include "tools/preview/running/PreviewSession.h"
#include "tools/hostkit/ParamWriter.h"

namespace preview {

namespace {

std::vector<ParamValue> ReadParameters(kivObjClass* objClass) {
    std::vector<ParamValue> values;
    for (int i = 0; i < objClass->paramCount; ++i) {
        kivParam* record = objClass->GetParam(i);
        if (record != nullptr) {
            values.push_back(ParamValue{record->name, hostkit::ParamText(record)});
        }
    }
    return values;
}

// Runs frames from the entities' birth until the run ends, expected at
// `expectedEnd` ms, keeping each frame that belongs to it.
void RunFrames(PreviewSession& session, int expectedEnd, const ProgressFunction& progress,
               Preview* preview) {
    const PreviewSettings& settings = session.Settings();
    session.Restart();
    for (;;) {
        PreviewFrame frame;
        if (!session.Step(&frame)) {
            break;
        }
        preview->frames.push_back(std::move(frame));
        if (progress && preview->frames.back().timeMs < expectedEnd) {
            progress(preview->frames.back().timeMs, expectedEnd);
        }
        if (session.Ended()) {
            break;
        }
    }
    // An entity lives one frame past its last drawing; that frame shows
    // nothing. A scheduled run of a given length keeps every frame.
    if (settings.scheduleMs.empty() || settings.lengthMs == 0) {
        while (preview->frames.size() > 1 && preview->frames.back().draws.empty()) {
            preview->frames.pop_back();
        }
    }
    if (progress) {
        progress(expectedEnd, expectedEnd);
    }
}

}  // namespace

int ExpectedEndMs(const PreviewSettings& settings, int durationMs) {
    const int limit = RunLimitMs(settings);
    if (settings.lengthMs > 0) {
        return limit;
    }
    return std::min(limit, LastEventMs(settings) + std::max(durationMs, 0));
}

Preview RunPreview(const PreviewSettings& settings, const ProgressFunction& progress,
                   const OutputOptions* outputs) {
    CheckSettings(settings);
    Preview preview;
    preview.effectName = EffectName(settings.effectPath);
    preview.frameMs = 1000 / settings.fps;

    PreviewSession session(settings.modulePath);
    preview.warnings = session.Configure(settings);
    preview.parameters = ReadParameters(session.Class());
    // Once configured the life is known; the picture is made only after this.
    int duration = 0;
    hostkit::ReadParam(session.Class(), "duration", &duration);
    const int expectedEnd = ExpectedEndMs(settings, duration);
    CheckMemory(settings, outputs, RunLength{preview.frameMs, expectedEnd});
    std::string model;
    hostkit::ReadParam(session.Class(), "model", &model);
    preview.modelFile = ModelFileFor(settings.effectPath, model);
    preview.modelLoaded = !model.empty() && !ref::ModelFile(ref::ModelLoadedAs(model)).empty();
    RunFrames(session, expectedEnd, progress, &preview);
    preview.aliveAtEnd = session.LiveCount();
    const int limit = RunLimitMs(settings);
    if (settings.lengthMs == 0 && preview.aliveAtEnd > 0) {
        preview.warnings.push_back("stopped after " + std::to_string(limit) + " ms with " +
                                   std::to_string(preview.aliveAtEnd) +
                                   " explosions still alive; --length sets a longer run");
    }
    const size_t late =
        (size_t)std::count_if(settings.scheduleMs.begin(), settings.scheduleMs.end(),
                              [limit](int at) { return at > limit; });
    if (late > 0) {
        preview.warnings.push_back(std::to_string(late) +
                                   " of the events are scheduled after the " + "run's length of " +
                                   std::to_string(limit) + " ms and are not raised");
    }
    return preview;
}

size_t FrameAtAge(const Preview& preview, int ageMs) {
    if (ageMs < 0) {
        throw InputError("--at " + std::to_string(ageMs) + " ms is negative");
    }
    const size_t index = preview.frameMs > 0 ? (size_t)(ageMs / preview.frameMs) : 0;
    if (preview.frames.empty() || index >= preview.frames.size()) {
        const int last = preview.frames.empty() ? 0 : preview.frames.back().timeMs;
        throw InputError("--at " + std::to_string(ageMs) + " ms is after the run, whose last " +
                         "frame is at " + std::to_string(last) + " ms");
    }
    return index;
}

}  // namespace preview
