// The loaded preview: a frame asked for at any age, in any order, is the
// frame a run drawn frame by frame shows at that age, sprites and models,
// also after a parameter is written, another effect configured or the run
// set otherwise; one session per process.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/tools/FrameDifference.h"
#include "tests/tools/ToolFixture.h"
#include "tools/preview/drawing/Curves.h"
#include "tools/preview/running/Comparison.h"
#include "tools/preview/running/PreviewRun.h"
#include "tools/preview/running/PreviewSession.h"

namespace {

using PreviewSession = test::ToolTest;

preview::PreviewSettings Example(const std::string& name,
                                 const std::vector<std::string>& overrides) {
    preview::PreviewSettings settings;
    settings.modulePath = KIV_PLUGIN_PATH;
    settings.effectPath = std::string(KIV_EXAMPLES_DIR) + "/" + name + ".txt";
    settings.overrides = overrides;
    settings.width = 48;
    settings.height = 40;
    settings.lengthMs = 600;
    settings.events = 3;
    settings.layout = preview::EventLayout::Scatter;
    settings.threads = 1;
    return settings;
}

// Ages forward with gaps, back, the same again, between frames and at the end.
std::vector<int> AgesToVisit(int frameMs, int frames) {
    const int last = (frames - 1) * frameMs;
    return {5 * frameMs + 1,    9 * frameMs, 2 * frameMs,
            2 * frameMs,        0,           last,
            last + frameMs - 1, 3 * frameMs, 3 * frameMs + frameMs / 2};
}

void ExpectFramesOfRun(preview::PreviewSession& session, const preview::Preview& run) {
    ASSERT_GE(run.frames.size(), 10u);
    for (int age : AgesToVisit(run.frameMs, (int)run.frames.size())) {
        preview::PreviewFrame frame;
        ASSERT_TRUE(session.FrameAt(age, &frame)) << age;
        const preview::PreviewFrame& expected = run.frames[(size_t)(age / run.frameMs)];
        EXPECT_EQ(test::FrameDifference(frame, expected), "") << "age " << age;
    }
}

struct AgeCase {
    std::string example;
    std::vector<std::string> overrides;
    int fps;
};

TEST_F(PreviewSession, FrameAtAnAgeIsTheFrameOfAFullRun) {
    const std::vector<AgeCase> cases = {
        {"fireball", {}, 30},              // sprites, shader time from the age
        {"fireball", {"animated=0"}, 25},  // shader time on the host's clock
        {"debris", {}, 30},                // models and their animation position
        {"shockwave", {}, 20},             // models turned to the camera
        {"smoke", {"duration=300"}, 60},   // the run ends before its length
    };
    for (const AgeCase& c : cases) {
        SCOPED_TRACE(c.example + " at " + std::to_string(c.fps) + " fps");
        preview::PreviewSettings settings = Example(c.example, c.overrides);
        settings.fps = c.fps;
        const preview::Preview run = preview::RunPreview(settings);
        preview::PreviewSession session(KIV_PLUGIN_PATH);
        EXPECT_EQ(session.Configure(settings), run.warnings);
        ExpectFramesOfRun(session, run);
        // Past the last frame there is none; the session still works after.
        const int after = (int)run.frames.size() * run.frameMs + (run.aliveAtEnd > 0 ? 0 : 200);
        preview::PreviewFrame frame;
        EXPECT_FALSE(session.FrameAt(after + 10000, &frame));
        EXPECT_FALSE(session.FrameAt(-1, &frame));
        ASSERT_TRUE(session.FrameAt(run.frameMs, &frame));
        EXPECT_EQ(test::FrameDifference(frame, run.frames[1]), "");
    }
}

TEST_F(PreviewSession, AChangedValueOrEffectShowsAsInAFreshRun) {
    const preview::PreviewSettings fireball = Example("fireball", {});
    preview::PreviewSettings changed = fireball;
    changed.overrides = {"size=3.5", "shader=smoke"};
    const preview::Preview changedRun = preview::RunPreview(changed);
    preview::PreviewSettings smoke = Example("smoke", {});
    smoke.layout = preview::EventLayout::Row;
    const preview::Preview smokeRun = preview::RunPreview(smoke);
    preview::PreviewSettings faster = smoke;
    faster.fps = 50;
    faster.seed = 7;
    const preview::Preview fasterRun = preview::RunPreview(faster);

    preview::PreviewSession session(KIV_PLUGIN_PATH);
    session.Configure(fireball);
    preview::PreviewFrame frame;
    ASSERT_TRUE(session.FrameAt(200, &frame));
    EXPECT_TRUE(session.SetParam("size", "3.5").ok);
    EXPECT_TRUE(session.SetParam("shader", "smoke").ok);
    const hostkit::ParamWrite refused = session.SetParam("size", "big");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error, "");
    session.Restart();
    ExpectFramesOfRun(session, changedRun);

    // Another effect in the same session: nothing of the first one stays.
    session.Configure(smoke);
    ExpectFramesOfRun(session, smokeRun);
    // New run settings take over from the run under way.
    session.SetRunSettings(faster);
    ExpectFramesOfRun(session, fasterRun);
}

TEST_F(PreviewSession, OneSessionAtATimePerProcess) {
    const preview::PreviewSettings settings = Example("fireball", {});
    const preview::Preview run = preview::RunPreview(settings);
    EXPECT_THROW(preview::PreviewSession("no-such-module.so"), preview::InputError);
    {
        preview::PreviewSession first(KIV_PLUGIN_PATH);
        first.Configure(settings);
        // Everything that runs the plug-in does so through a session of its own.
        const std::vector<std::pair<const char*, std::function<void()>>> others = {
            {"a second session", [] { preview::PreviewSession second(KIV_PLUGIN_PATH); }},
            {"a run", [&] { preview::RunPreview(settings); }},
            {"sampled curves", [&] { preview::SampleCurves(settings); }},
            {"a comparison",
             [&] { preview::RunComparison(settings, preview::ComparisonRequest()); }},
        };
        for (const auto& other : others) {
            EXPECT_THROW(other.second(), std::logic_error) << other.first;
        }
        preview::PreviewFrame frame;
        ASSERT_TRUE(first.FrameAt(4 * run.frameMs, &frame));
        EXPECT_EQ(test::FrameDifference(frame, run.frames[4]), "");
    }
    // Once the first is gone a run works again, with the same frames.
    EXPECT_EQ(test::FrameDifference(preview::RunPreview(settings).frames[4], run.frames[4]), "");
}

}  // namespace
