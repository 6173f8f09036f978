// The view's JSON: its texts are read as explode-preview reads the same
// options, and a new view is the run's defaults but for the studio's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/explode-studio/StudioView.h"
#include "tools/preview/formats/OptionValues.h"

namespace {

using nlohmann::json;

// Each text goes both to the preview's own reader and, as a patch of one key, to PatchView. The
// two must agree on whether it is taken and, if it is, on the value. No outcome is written down
// here, so a text may change from taken to refused without a failure as long as both sides change
// together.
TEST(StudioView, TextsAreReadAsTheCommandLineReadsThem) {
    for (const std::string text :
         {"141418", "#2050a0", "0x80102030", "80102030", "blue", "1414", "#", " 141418"}) {
        SCOPED_TRACE("background '" + text + "'");
        uint32_t expected = 0;
        const bool read = preview::ReadHexColor(text, &expected);
        // A new view for each text, so that a value left by an earlier one cannot pass for this
        // one's.
        studio::View view;
        std::string error;
        EXPECT_EQ(studio::PatchView({{"background", text}}, &view, &error), read) << error;
        if (read) {
            EXPECT_EQ(view.background, expected);
        }
    }
    for (const std::string text : {"320x240", "64X64", "64", "64 x 64", "2.5x64"}) {
        SCOPED_TRACE("size '" + text + "'");
        int width = 0, height = 0;
        const bool read = preview::ReadSize(text, &width, &height);
        studio::View view;
        std::string error;
        EXPECT_EQ(studio::PatchView({{"size", text}}, &view, &error), read) << error;
        if (read) {
            EXPECT_EQ(view.width, width);
            EXPECT_EQ(view.height, height);
        }
    }
    for (const std::string text :
         {"240,120,240", "1, 2, 3", "1,2", "1,2,3,4", "a,b,c", "1e30,0,0"}) {
        SCOPED_TRACE("box '" + text + "'");
        float expected[3] = {};
        // Only the first coordinate is held to the range. That is enough for this list, where the
        // one huge number, 1e30, stands first; a text with it in another place would need that
        // place checked too.
        const bool read =
            preview::ReadPoint(text, expected) && std::abs(expected[0]) <= preview::MAX_COORDINATE;
        studio::View view;
        std::string error;
        EXPECT_EQ(studio::PatchView({{"events", {{"box", text}}}}, &view, &error), read) << error;
        if (read) {
            // Copied into vectors so that the three numbers are compared and not two addresses.
            EXPECT_EQ(std::vector<float>(view.box, view.box + 3),
                      std::vector<float>(expected, expected + 3));
        }
    }
    for (const std::string text : {"0,100,350", "0, 250", "7", "0 100", "0,,1", "-1", ""}) {
        SCOPED_TRACE("schedule '" + text + "'");
        std::vector<int> expected;
        const bool read = preview::ReadTimes(text, &expected);
        studio::View view;
        std::string error;
        EXPECT_EQ(studio::PatchView({{"events", {{"schedule", text}}}}, &view, &error), read)
            << error;
        if (read) {
            EXPECT_EQ(view.scheduleMs, expected);
        }
    }
}

TEST(StudioView, LimitsAreTheStudiosOwn) {
    struct Case {
        json patch;
        bool taken;
    };
    // Limits are tried on both sides where that tells something: a width of STUDIO_MAX_SIDE is
    // taken and one more is refused. The field of view differs, as its limit is itself refused:
    // 179.5 passes and MAX_FOV_DEGREES does not.
    const std::vector<Case> cases = {
        {{{"width", preview::STUDIO_MAX_SIDE}}, true},
        {{{"width", preview::STUDIO_MAX_SIDE + 1}}, false},
        {{{"height", preview::STUDIO_MIN_SIDE - 1}}, false},
        {{{"size", preview::FormatSize(preview::STUDIO_MAX_SIDE, preview::STUDIO_MIN_SIDE)}}, true},
        {{{"size", preview::FormatSize(preview::STUDIO_MAX_SIDE + 1, 64)}}, false},
        {{{"size", preview::FormatSize(64, preview::STUDIO_MIN_SIDE - 1)}}, false},
        {{{"fps", preview::MAX_FPS}}, true},
        {{{"fps", preview::MAX_FPS + 1}}, false},
        {{{"lengthMs", preview::STUDIO_MAX_LENGTH_MS}}, true},
        {{{"lengthMs", preview::STUDIO_MAX_LENGTH_MS + 1}}, false},
        {{{"events", {{"count", preview::STUDIO_MAX_EVENTS}}}}, true},
        {{{"events", {{"count", preview::STUDIO_MAX_EVENTS + 1}}}}, false},
        {{{"events", {{"schedule", std::to_string(preview::STUDIO_MAX_LENGTH_MS + 1)}}}}, false},
        {{{"camera", {{"fov", 179.5}}}}, true},
        {{{"camera", {{"fov", preview::MAX_FOV_DEGREES}}}}, false},
        {{{"camera", {{"position", {0, 0, preview::MAX_COORDINATE * 2}}}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patch.dump());
        studio::View view;
        std::string error;
        EXPECT_EQ(studio::PatchView(c.patch, &view, &error), c.taken) << error;
    }
}

// The page changes the count and the schedule one at a time; neither may
// leave the other refused.
TEST(StudioView, TheCountAndTheScheduleFollowEachOther) {
    // `events` is the patch sent, `count` and `schedule` are what the view must hold after it, and
    // `valid` is whether CheckSettings then accepts the settings made from that view.
    struct Step {
        json events;
        int count;
        std::vector<int> schedule;
        bool valid;
    };
    // A new schedule sets the count to its length. A lower count cuts the schedule, and a higher
    // one carries on its last gap: 0,100,250 ends with a gap of 150, so a count of 5 adds 400 and
    // 550. Cut to the single time 0 there is no gap left, so a count of 4 gives four zeros. An
    // empty schedule leaves the count alone and stays empty when the count changes. Sent together,
    // both are kept as they are, here 2 events with 3 times, which is the one step that is not
    // valid.
    const std::vector<std::vector<Step>> cases = {
        {{{{"schedule", "0,100,350"}}, 3, {0, 100, 350}, true},
         {{{"count", 1}}, 1, {0}, true},
         {{{"count", 4}}, 4, {0, 0, 0, 0}, true}},
        {{{{"schedule", "0,100,250"}}, 3, {0, 100, 250}, true},
         {{{"count", 5}}, 5, {0, 100, 250, 400, 550}, true},
         {{{"schedule", json::array()}}, 5, {}, true},
         {{{"count", 2}}, 2, {}, true}},
        {{{{"count", 20}}, 20, {}, true},
         {{{"schedule", "0,10,20"}}, 3, {0, 10, 20}, true},
         {{{"count", 2}, {"schedule", "0,10,20"}}, 2, {0, 10, 20}, false}},
    };
    for (const std::vector<Step>& steps : cases) {
        // One view for all steps of a case, as each step starts from what the last one left.
        studio::View view;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.events.dump());
            std::string error;
            // The patch is taken even in the step that is not valid; the mismatch is refused only
            // by CheckSettings below.
            ASSERT_TRUE(studio::PatchView({{"events", step.events}}, &view, &error)) << error;
            EXPECT_EQ(view.events, step.count);
            EXPECT_EQ(view.scheduleMs, step.schedule);
            bool valid = true;
            try {
                // CheckSettings refuses by throwing, so the exception is turned into a value to
                // compare.
                preview::CheckSettings(studio::PreviewSettingsOf(view, "", "", {}));
            } catch (const std::exception&) {
                valid = false;
            }
            EXPECT_EQ(valid, step.valid);
        }
    }
}

TEST(StudioView, ANewViewIsTheRunsDefaultsButForTheStudiosOwn) {
    const studio::View view;
    preview::PreviewSettings expected;
    expected.width = preview::STUDIO_SIDE;
    expected.height = preview::STUDIO_SIDE;
    expected.threads = preview::STUDIO_THREADS;
    studio::View same;
    // Assigns only the PreviewSettings part of `same`; what View adds to it keeps its own
    // defaults.
    static_cast<preview::PreviewSettings&>(same) = expected;
    EXPECT_EQ(studio::ViewToJson(view), studio::ViewToJson(same));
    EXPECT_EQ(studio::PreviewSettingsOf(view, "", "", {}).threads, preview::STUDIO_THREADS);
}

}  // namespace
