// A preview run in process: frames from birth to the last drawn one, draws
// tied to the event that made them, and the warnings for settings that
// cannot do what their author meant.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/ToolFixture.h"
#include "tools/preview/drawing/ContactSheet.h"
#include "tools/preview/running/PreviewRun.h"
#include "tools/preview/running/Progress.h"

namespace {

using PreviewRun = test::ToolTest;

// Every run in these tests loads the plugin at KIV_PLUGIN_PATH and draws just 32 x 24 pixels, so
// that dozens of runs stay quick. Whatever is not set here keeps its default; a test changes fps,
// events, length or schedule on the returned copy before it calls RunPreview.
preview::PreviewSettings Small(const std::vector<std::string>& overrides) {
    preview::PreviewSettings settings;
    settings.modulePath = KIV_PLUGIN_PATH;
    settings.width = 32;
    settings.height = 24;
    settings.overrides = overrides;
    return settings;
}

TEST_F(PreviewRun, FramesRunFromBirthToTheLastDrawing) {
    preview::PreviewSettings settings = Small({"duration=100", "size_var=30"});
    settings.fps = 25;  // 40 ms frames: drawn at 0, 40, 80; alive but not drawn at 120
    settings.events = 3;
    preview::Preview run = preview::RunPreview(settings);
    EXPECT_EQ(run.frameMs, 40);
    // An assertion, not an expectation: a frame missing here would make the per-frame checks below
    // pass without looking at it.
    ASSERT_EQ(run.frames.size(), 3u);
    for (size_t f = 0; f < run.frames.size(); ++f) {
        const preview::PreviewFrame& frame = run.frames[f];
        EXPECT_EQ(frame.timeMs, (int)f * 40);
        EXPECT_EQ(frame.picture.width, 32);
        EXPECT_EQ(frame.picture.height, 24);
        ASSERT_EQ(frame.draws.size(), 3u);
        for (int e = 0; e < 3; ++e) {
            EXPECT_EQ(frame.draws[(size_t)e].entity, e);
            // Events raised together stand in a row centred on the origin: with three of them the
            // first is at -spacing, the second at 0 and the third at +spacing.
            EXPECT_EQ(frame.draws[(size_t)e].position[0], (float)(e - 1) * settings.spacing);
        }
    }
    EXPECT_TRUE(run.warnings.empty());
    EXPECT_EQ(run.aliveAtEnd, 0);
}

TEST_F(PreviewRun, LengthCutsTheRunShort) {
    // Far longer than the length set below, so it is the length that ends the run: the next frame
    // would come at 132 ms, past 100, and the one event is still alive when the run stops.
    preview::PreviewSettings settings = Small({"duration=1000"});
    settings.lengthMs = 100;
    preview::Preview run = preview::RunPreview(settings);
    ASSERT_EQ(run.frames.size(), 4u);  // 0, 33, 66, 99
    EXPECT_EQ(run.frames.back().timeMs, 99);
    EXPECT_EQ(run.aliveAtEnd, 1);
}

// An empty warning marks a case that must run without any warning; those cases sit just inside the
// limits which the others break.
struct WarningCase {
    std::vector<std::string> overrides;
    std::string warning;  // part of the one expected warning
};

TEST_F(PreviewRun, WarnsAboutSettingsThatCannotWork) {
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    WriteBytes(PathOf("good.obj"), triangle + "f 1 2 3\n");
    // With three vertices, index 4 is past the end and -9, which counts back from the last vertex,
    // falls before the first. The first face stays valid, so the warning counts 2 faces rather
    // than saying that none can be drawn.
    WriteBytes(PathOf("range.obj"), triangle + "f 1 2 3\nf 1 2 4\nf -9 1 2\n");
    // 1e999 is too large for a floating-point number. The vertex is the fourth, so the last face
    // has an index in range and is lost only because of that vertex, while the first face can
    // still be drawn.
    WriteBytes(PathOf("infinite.obj"), triangle + "v 1e999 0 0\nf 1 2 3\nf 1 2 4\n");
    WriteBytes(PathOf("points.obj"), triangle);
    std::filesystem::create_directory(PathOf("folder"));
    // A folder with a model's extension must be told from a file just as the plain one is.
    std::filesystem::create_directory(PathOf("folder.obj"));
    auto model = [this](const std::string& name) { return "model=" + PathOf(name); };
    // Several pairs pin a limit from both sides with a duration of 500: a fade-in of 300 and a
    // fade-out of 201 overlap by 1 ms, while 300 and 200 just meet; size_var warns at 100 but not
    // at 99.
    const std::vector<WarningCase> cases = {
        {{"duration=0"}, "duration is 0 ms: the explosion is never drawn"},
        {{"duration=-5"}, "duration is -5 ms"},
        {{"duration=500", "grow=600"}, "grow (600 ms) is longer than duration (500 ms)"},
        {{"duration=500", "grow_opacity=300", "fade_time=201"}, "the fade-in and fade-out overlap"},
        {{"duration=500", "size_var=100"}, "size_var is 100%"},
        {{"duration=500", "model=missing_rock"}, "model 'missing_rock' cannot be loaded"},
        {{"duration=500", "shader=lava"}, "shader 'lava' is not one the renderer knows"},
        {{"duration=500", "grow_opacity=600"},
         "grow_opacity (600 ms) is longer than duration (500 ms): the explosion never fades in"},
        {{"duration=500", "size=0"}, "size is 0: the explosion is drawn with no size"},
        {{"duration=500", "size=-2"}, "size is -2"},
        {{"duration=500", "size=nan"}, "size is nan"},
        {{"duration=500", "size=inf"}, "size is inf"},
        {{"duration=500", model("range.obj")},
         "range.obj: 2 faces have a vertex index out of range and are not drawn"},
        {{"duration=500", model("infinite.obj")},
         "infinite.obj: 1 vertex is not finite: the faces using them are not drawn"},
        {{"duration=500", model("points.obj")}, "points.obj: no face can be drawn"},
        {{"duration=500", model("folder")}, "is a folder (" + PathOf("folder") + ")"},
        {{"duration=500", model("folder.obj")}, "is a folder (" + PathOf("folder.obj") + ")"},
        {{"duration=500", "grow_opacity=300", "fade_time=200"}, ""},
        {{"duration=500", "grow_opacity=500", "size=0.01", model("good.obj")}, ""},
        {{"duration=500", "grow=500", "size_var=99", "shader=smoke"}, ""},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.warning);
        preview::PreviewSettings settings = Small(c.overrides);
        // Frames at 0 and 33 ms are enough, as the warnings must come however short the run is.
        settings.lengthMs = 40;
        preview::Preview run = preview::RunPreview(settings);
        if (c.warning.empty()) {
            // The streamed text is evaluated only when the expectation fails, so the first warning
            // is not read from an empty list.
            EXPECT_TRUE(run.warnings.empty()) << run.warnings[0];
            continue;
        }
        // Exactly one: a setting that also set off a second, related warning would fail its case.
        // The assertion also guards the index below.
        ASSERT_EQ(run.warnings.size(), 1u);
        EXPECT_NE(run.warnings[0].find(c.warning), std::string::npos) << run.warnings[0];
    }
}

// A length of 0 sets no limit, and the total is then the explosion's duration; otherwise the total
// is the length, even when everything is gone long before it.
struct ProgressCase {
    std::vector<std::string> overrides;
    int lengthMs;
    int endMs;  // the total reported
};

TEST_F(PreviewRun, ProgressEndsExactlyOnItsTotal) {
    const std::vector<ProgressCase> cases = {
        // Alive a frame past its duration: frames at 990 and 1023 ms.
        {{"duration=1000"}, 0, 1000},
        {{"duration=1000"}, 100, 100},
        {{"duration=90"}, 1000, 1000},  // all gone long before the length
        {{"duration=0"}, 0, 0},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.endMs);
        preview::PreviewSettings settings = Small(c.overrides);
        settings.lengthMs = c.lengthMs;
        std::vector<std::pair<int, int>> shown;
        preview::RunPreview(settings,
                            [&shown](int timeMs, int endMs) { shown.emplace_back(timeMs, endMs); });
        // Even a run whose explosion is never drawn has to report once, and back() below needs an
        // element.
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), std::make_pair(c.endMs, c.endMs));
        // Each report carries the same total, and the time neither goes back nor passes it: the
        // frame at 1023 ms of the first case may be shown as 1000 at most.
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].second, c.endMs);
            EXPECT_LE(shown[i].first, c.endMs);
            EXPECT_TRUE(i == 0 || shown[i].first >= shown[i - 1].first) << i;
        }
    }
    // A time past the total is cut to it, in the bar and in the number alike. The bar is 30
    // characters wide, so half of the total fills 15.
    EXPECT_EQ(preview::ProgressLine(8019, 8000), "[" + std::string(30, '#') + "] 8000 / 8000 ms");
    EXPECT_EQ(preview::ProgressLine(4000, 8000),
              "[" + std::string(15, '#') + std::string(15, '.') + "] 4000 / 8000 ms");
    // A total of 0 gives a full bar; the share done cannot be had by dividing here.
    EXPECT_EQ(preview::ProgressLine(0, 0), "[" + std::string(30, '#') + "] 0 / 0 ms");
}

struct SheetCase {
    size_t frames;
    int cells;
    std::vector<size_t> shown;
};

TEST_F(PreviewRun, SheetShowsFramesSpreadFromFirstToLast) {
    // Cells of 0, or more cells than frames, show every frame. Otherwise the steps are even and
    // rounded: 37 frames in 4 cells step by 36 / 3 = 12, and 10 frames in 3 cells step by 4.5, so
    // the middle one is 5. A single cell has no step and takes the first frame.
    const std::vector<SheetCase> cases = {
        {5, 16, {0, 1, 2, 3, 4}},
        {5, 0, {0, 1, 2, 3, 4}},
        {37, 4, {0, 12, 24, 36}},
        {10, 3, {0, 5, 9}},
        {10, 1, {0}},
    };
    for (const SheetCase& c : cases) {
        EXPECT_EQ(preview::SheetFrames(c.frames, c.cells), c.shown) << c.frames << " " << c.cells;
    }
}

}  // namespace

namespace {

// The indices of the events drawn in each frame.
std::vector<std::vector<int>> DrawnEvents(const preview::Preview& run) {
    std::vector<std::vector<int>> drawn;
    for (const preview::PreviewFrame& frame : run.frames) {
        std::vector<int> events;
        for (const preview::DrawCall& draw : frame.draws) {
            events.push_back(draw.entity);
        }
        // A frame without draws still adds an empty list, so an index here is the same as in
        // run.frames.
        drawn.push_back(events);
    }
    return drawn;
}

TEST_F(PreviewRun, ScheduledEventsAreRaisedAtTheirFramesAndDrawnFromAgeZero) {
    // 50 ms frames, each life drawn at ages 0, 50, 100, 150.
    preview::PreviewSettings settings = Small({"duration=200", "grow=200", "color=255 9 8 7"});
    settings.fps = 20;
    settings.events = 3;
    // Event 2 at 380 comes with the frame at 400; between 300 and 400 nothing lives.
    settings.scheduleMs = {0, 100, 380};
    const preview::Preview run = preview::RunPreview(settings);
    const std::vector<std::vector<int>> expected = {{0}, {0}, {0, 1}, {0, 1}, {1}, {1},
                                                    {},  {},  {2},    {2},    {2}, {2}};
    EXPECT_EQ(DrawnEvents(run), expected);
    // The checks below index frames up to 8, which an expectation that merely failed would not
    // protect.
    ASSERT_EQ(run.frames.size(), expected.size());
    EXPECT_EQ(run.frames.back().timeMs, 550);
    // Each event's first drawing is the first event's at birth, in its own place.
    const preview::DrawCall& born = run.frames[0].draws[0];
    // Events 1 and 2 are first drawn in frames 2 (100 ms) and 8 (400 ms). Frame 2 also draws event
    // 0, hence back() for the newer one. As the explosion grows over its whole life, an equal size
    // shows that event 2 starts at age 0 at 400 ms, not at age 20 counted from its scheduled 380.
    for (size_t frame : {2u, 8u}) {
        const preview::DrawCall& later = run.frames[frame].draws.back();
        EXPECT_EQ(later.size, born.size) << frame;
        EXPECT_EQ(later.color, born.color) << frame;
        EXPECT_NE(later.position[0], born.position[0]) << frame;
    }
    EXPECT_TRUE(run.warnings.empty());
}

struct LengthCase {
    std::vector<int> scheduleMs;  // empty: all at the start
    int lengthMs;
    size_t frames;  // 50 ms each
    size_t late;    // events after the length, told in a warning
};

TEST_F(PreviewRun, LengthIsAnUpperBoundAloneAndExactWithASchedule) {
    // Each explosion is drawn in four frames, at ages 0 to 150. A length of 300 gives frames 0 to
    // 300, which is 7, and leaves out the events at 600 and 700; an event at 700 is last drawn at
    // 850, which makes 850 / 50 + 1 = 18 frames.
    const std::vector<LengthCase> cases = {
        // Without a schedule the run ends when the last drawing is done.
        {{}, 1000, 4, 0},
        // With one, it lasts the length: frames 0 to 500, empty ones kept.
        {{0, 50}, 500, 11, 0},
        // Events after the length are not raised.
        {{0, 200, 600, 700}, 300, 7, 2},
        // Without a length, until the last event's explosion is gone.
        {{0, 700}, 0, 18, 0},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.scheduleMs.size()) + " events, length " +
                     std::to_string(c.lengthMs));
        preview::PreviewSettings settings = Small({"duration=200"});
        settings.fps = 20;
        settings.lengthMs = c.lengthMs;
        settings.scheduleMs = c.scheduleMs;
        // The number of events follows the schedule; without one, a single event is raised at the
        // start.
        settings.events = c.scheduleMs.empty() ? 1 : (int)c.scheduleMs.size();
        const preview::Preview run = preview::RunPreview(settings);
        EXPECT_EQ(run.frames.size(), c.frames);
        if (c.late == 0) {
            EXPECT_TRUE(run.warnings.empty()) << run.warnings[0];
        } else {
            ASSERT_EQ(run.warnings.size(), 1u);
            // The warning gives the number of events left out, so the two late ones share one
            // warning.
            EXPECT_NE(run.warnings[0].find(std::to_string(c.late) + " of the events"),
                      std::string::npos)
                << run.warnings[0];
        }
    }
}

}  // namespace
