// The timeline's curves: sampled every millisecond through the host, they
// are what the plug-in draws at a normal run's frames, for the same entity,
// and cover its whole life even past a shorter run's end; an open session
// is sampled as edited and left as it was.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "tests/tools/ToolFixture.h"
#include "tools/preview/drawing/Curves.h"
#include "tools/preview/running/PreviewRun.h"
#include "tools/preview/running/PreviewSession.h"
#include "tools/preview/drawing/Timeline.h"

namespace {

using Curves = test::ToolTest;

struct CurveCase {
    const char* name;
    std::vector<std::string> overrides;
    int durationMs;
    int events;
    int lengthMs;  // of the normal run
    bool model;
};

TEST_F(Curves, EveryMillisecondIsWhatThePluginDrawsAtTheFrames) {
    const std::vector<CurveCase> cases = {
        // Growth, fade-in and fade-out, random size; the first of three events.
        {"sprite",
         {"duration=400", "grow=150", "grow_from=0.2", "grow_opacity=90", "fade_time=120",
          "size_var=30", "color=255 200 100 230"},
         400,
         3,
         0,
         false},
        // Colour fading rather than alpha, and a run shorter than the life.
        {"short run", {"duration=300", "fade_alpha=0", "fade_time=200"}, 300, 1, 100, false},
        {"model", {"duration=250", "model=shockwave", "sprite=1", "grow=100"}, 250, 2, 0, true},
    };
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(c.name);
        preview::PreviewSettings settings;
        settings.modulePath = KIV_PLUGIN_PATH;
        settings.width = 24;
        settings.height = 16;
        settings.overrides = c.overrides;
        settings.events = c.events;
        settings.lengthMs = c.lengthMs;
        settings.seed = 7;
        const preview::Preview run = preview::RunPreview(settings);
        const preview::Curves curves = preview::SampleCurves(settings);

        EXPECT_EQ(curves.model, c.model);
        ASSERT_EQ(curves.samples.size(), (size_t)c.durationMs);
        for (size_t i = 0; i < curves.samples.size(); ++i) {
            ASSERT_EQ(curves.samples[i].timeMs, (int)i) << "one sample a millisecond from birth";
        }
        size_t compared = 0;
        for (const preview::PreviewFrame& frame : run.frames) {
            for (const preview::DrawCall& draw : frame.draws) {
                if (draw.entity != 0) {
                    continue;
                }
                const preview::CurveSample& sample = curves.samples[(size_t)frame.timeMs];
                if (c.model) {
                    const float* row = draw.matrix;
                    EXPECT_EQ(sample.size,
                              sqrtf(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]))
                        << frame.timeMs << " ms";
                    EXPECT_EQ(sample.alpha, 1.0f);
                } else {
                    EXPECT_EQ(sample.size, draw.size) << frame.timeMs << " ms";
                    EXPECT_EQ(sample.color, draw.color) << frame.timeMs << " ms";
                    EXPECT_EQ(sample.alpha, (float)(draw.color >> 24) / 255.0f);
                }
                ++compared;
            }
        }
        EXPECT_GE(compared, 3u);
        // The curves move: a constant would pass the comparisons above too.
        EXPECT_TRUE(curves.samples.front().size != curves.samples.back().size ||
                    curves.samples.front().color != curves.samples.back().color);
    }
}

// The studio samples the class it holds open, as edited: the curves follow
// a parameter write, and the session's own run is as it was afterwards.
TEST_F(Curves, AnOpenSessionsCurvesFollowItsParameterWrites) {
    preview::PreviewSettings settings;
    settings.modulePath = KIV_PLUGIN_PATH;
    settings.width = 24;
    settings.height = 16;
    settings.overrides = {"duration=200", "grow=100"};
    preview::PreviewSettings edited = settings;
    edited.overrides.push_back("size=3");
    const preview::Curves expected = preview::SampleCurves(edited);

    preview::PreviewSession session(KIV_PLUGIN_PATH);
    session.Configure(settings);
    preview::PreviewFrame before;
    ASSERT_TRUE(session.FrameAt(100, &before));
    ASSERT_TRUE(session.SetParam("size", "3").ok);
    const preview::Curves curves = preview::SampleCurves(session);
    ASSERT_EQ(curves.samples.size(), expected.samples.size());
    for (size_t i = 0; i < curves.samples.size(); ++i) {
        EXPECT_EQ(curves.samples[i].size, expected.samples[i].size) << i << " ms";
        EXPECT_EQ(curves.samples[i].color, expected.samples[i].color) << i << " ms";
    }
    EXPECT_EQ(session.Settings().fps, settings.fps);
    EXPECT_EQ(session.Settings().width, settings.width);
    preview::PreviewFrame after;
    ASSERT_TRUE(session.FrameAt(100, &after));
    EXPECT_EQ(after.timeMs, before.timeMs);
    EXPECT_EQ(after.picture.width, settings.width);
    ASSERT_EQ(after.draws.size(), 1u);
    EXPECT_GT(after.draws[0].size, before.draws[0].size) << "drawn with the new size";
}

TEST_F(Curves, TimeAxisTicksStepOneTwoFive) {
    struct Case {
        int spanMs;
        int most;
        int step;
    };
    const std::vector<Case> cases = {
        {1200, 12, 100}, {1200, 6, 200}, {1200, 3, 500}, {1200, 1, 1000},
        {7, 10, 1},      {15, 5, 5},     {0, 5, 1},      {99999, 4, 20000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(preview::TimeStep(c.spanMs, c.most), c.step) << c.spanMs << " " << c.most;
    }
}

}  // namespace
