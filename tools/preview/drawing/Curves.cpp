// Sampling the curves: the preview's own run with 1 ms frames, so each
// value comes from the plug-in through the host, never from a copy of its
// formulas here.
#include "tools/preview/drawing/Curves.h"

#include <math.h>

#include <algorithm>

#include "tools/preview/running/PreviewSession.h"

namespace preview {

namespace {

// The run that samples: `settings` with 1 ms frames and a 1 x 1 picture.
PreviewSettings SamplingRun(const PreviewSettings& settings) {
    PreviewSettings run = settings;
    // Drawing stays on, as small as it goes: the draws are recorded either way.
    run.width = 1;
    run.height = 1;
    run.threads = 1;
    run.transparent = false;
    // Nothing behind the draws: they are what is read.
    run.backgroundImage.clear();
    run.grid = false;
    run.fps = 1000;
    // Every event at time 0, so the first entity's age is the run's time;
    // it spawns first either way and so draws the same random values.
    run.scheduleMs.clear();
    // The whole life, even past a shorter run's end.
    run.lengthMs = settings.lengthMs > MAX_MS_AFTER_LAST_EVENT ? settings.lengthMs : 0;
    return run;
}

// The first event's entity's draw in `frame`, if it drew.
void AddSample(const PreviewFrame& frame, Curves* curves) {
    const auto first = std::find_if(frame.draws.begin(), frame.draws.end(),
                                    [](const DrawCall& draw) { return draw.entity == 0; });
    if (first == frame.draws.end()) {
        return;
    }
    CurveSample sample;
    sample.timeMs = frame.timeMs;
    if (first->kind == DrawCall::MODEL) {
        // The length of the placement's first row: the facing matrix's scale.
        const float* row = first->matrix;
        sample.size = sqrtf(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
        sample.color = 0xFFFFFFFFu;
        curves->model = true;
    } else {
        sample.size = first->size;
        sample.alpha = (float)(first->color >> 24) / 255.0f;
        sample.color = first->color;
    }
    curves->samples.push_back(sample);
}

Curves Sample(PreviewSession& session) {
    Curves curves;
    session.Restart();
    PreviewFrame frame;
    while (session.Step(&frame)) {
        AddSample(frame, &curves);
        if (session.Ended()) {
            break;
        }
    }
    return curves;
}

}  // namespace

Curves SampleCurves(const PreviewSettings& settings) {
    const PreviewSettings run = SamplingRun(settings);
    CheckSettings(run);
    PreviewSession session(run.modulePath);
    session.Configure(run);
    return Sample(session);
}

Curves SampleCurves(PreviewSession& session) {
    const PreviewSettings kept = session.Settings();
    session.SetRunSettings(SamplingRun(kept));
    Curves curves;
    try {
        curves = Sample(session);
    } catch (...) {
        session.SetRunSettings(kept);
        session.Restart();
        throw;
    }
    session.SetRunSettings(kept);
    session.Restart();
    return curves;
}

}  // namespace preview
