// Framing and the ground grid: a framed camera sees every event's drawing
// over the whole run, from its own direction; the grid shows under the
// effect, hidden by models above the ground and over those below it, and
// its spacing is a 1-2-5 step.
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "render/Camera.h"
#include "tests/tools/ToolFixture.h"
#include "tools/preview/drawing/GroundGrid.h"
#include "tools/preview/running/PreviewRun.h"
#include "tools/preview/running/PreviewSession.h"

namespace {

using Framing = test::ToolTest;

preview::PreviewSettings Spread(const std::string& example) {
    preview::PreviewSettings settings;
    settings.modulePath = KIV_PLUGIN_PATH;
    settings.effectPath = std::string(KIV_EXAMPLES_DIR) + "/" + example + ".txt";
    settings.width = 64;
    settings.height = 40;
    settings.fps = 10;
    settings.events = 6;
    settings.layout = preview::EventLayout::Scatter;
    settings.box[0] = 500.0f;
    settings.box[2] = 300.0f;
    settings.threads = 1;
    return settings;
}

// Draws of the whole run whose sprite square or model centre leaves the picture.
int DrawsOutside(const preview::PreviewSettings& settings, ref::Camera* used) {
    preview::PreviewSession session(settings.modulePath);
    session.Configure(settings);
    session.Restart();
    *used = session.Camera();
    const render::View view = render::MakeView(*used, settings.width, settings.height);
    int outside = 0;
    preview::PreviewFrame frame;
    while (session.Step(&frame)) {
        for (const preview::DrawCall& draw : frame.draws) {
            float at[3];
            render::ToView(view, draw.position, at);
            float x = 0.0f;
            float y = 0.0f;
            render::ToScreen(view, at, &x, &y);
            const float half =
                draw.kind == preview::DrawCall::SPRITE ? 0.5f * draw.size * view.focal / at[2] : 0;
            outside += at[2] <= 0.0f || x - half < 0.0f || x + half > (float)settings.width ||
                               y - half < 0.0f || y + half > (float)settings.height
                           ? 1
                           : 0;
        }
        if (session.Ended()) {
            break;
        }
    }
    return outside;
}

TEST_F(Framing, EveryDrawingOfTheRunIsInViewAlongTheSameDirection) {
    for (const char* example : {"fireball", "debris"}) {
        SCOPED_TRACE(example);
        preview::PreviewSettings settings = Spread(example);
        ref::Camera given;
        // The default camera misses some of it, so framing has work to do.
        EXPECT_GT(DrawsOutside(settings, &given), 0);
        settings.frameAll = true;
        ref::Camera framed;
        EXPECT_EQ(DrawsOutside(settings, &framed), 0);
        // Moved back along its direction: the same target, farther away.
        float before[3];
        float after[3];
        float distanceBefore = 0.0f;
        float distanceAfter = 0.0f;
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(framed.target[c], given.target[c]);
            before[c] = given.target[c] - given.position[c];
            after[c] = framed.target[c] - framed.position[c];
            distanceBefore += before[c] * before[c];
            distanceAfter += after[c] * after[c];
        }
        distanceBefore = sqrtf(distanceBefore);
        distanceAfter = sqrtf(distanceAfter);
        EXPECT_GT(distanceAfter, distanceBefore);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(after[c] / distanceAfter, before[c] / distanceBefore, 1e-5f);
        }
    }
}

// One cube 20 units across, its centre `height` above the ground, seen at birth.
preview::PreviewFrame CubeFrame(float height, bool grid) {
    preview::PreviewSettings settings;
    settings.modulePath = KIV_PLUGIN_PATH;
    settings.width = 96;
    settings.height = 64;
    settings.threads = 1;
    settings.grid = grid;
    settings.overrides = {"model=cube", "size=20", "duration=100",
                          "height=" + std::to_string(height)};
    return preview::RunPreview(settings).frames.front();
}

struct Coverage {
    int cube = 0;       // pixels the cube covers without the grid
    int cubeLined = 0;  // of them, changed by the grid
    int open = 0;       // pixels of the ground left open by the cube, changed by the grid
};

Coverage Compare(const preview::PreviewFrame& plain, const preview::PreviewFrame& gridded) {
    Coverage c;
    const uint32_t background = plain.picture.pixels.front();
    // The label's rows at the bottom are left out.
    const size_t rows = (size_t)plain.picture.height - 12;
    for (size_t i = 0; i < rows * (size_t)plain.picture.width; ++i) {
        const bool covered = plain.picture.pixels[i] != background;
        const bool changed = plain.picture.pixels[i] != gridded.picture.pixels[i];
        c.cube += covered ? 1 : 0;
        c.cubeLined += covered && changed ? 1 : 0;
        c.open += !covered && changed ? 1 : 0;
    }
    return c;
}

TEST_F(Framing, GridLiesUnderModelsAboveTheGroundAndOverThoseBelowIt) {
    const preview::PreviewFrame plain = CubeFrame(40.0f, false);
    const preview::PreviewFrame gridded = CubeFrame(40.0f, true);
    const Coverage above = Compare(plain, gridded);
    EXPECT_GT(above.cube, 50);
    EXPECT_EQ(above.cubeLined, 0);
    EXPECT_GT(above.open, 50);
    const Coverage below = Compare(CubeFrame(-40.0f, false), CubeFrame(-40.0f, true));
    EXPECT_GT(below.cube, 50);
    EXPECT_GT(below.cubeLined, 0);
    // The label is in the bottom left corner, and only with the grid.
    const size_t corner = (size_t)(gridded.picture.height - 6) * (size_t)gridded.picture.width + 4;
    EXPECT_NE(gridded.picture.pixels[corner], plain.picture.pixels[corner]);
    // No lines are left behind for the runs after one with the grid.
    EXPECT_TRUE(CubeFrame(40.0f, false).picture.pixels == plain.picture.pixels);
}

TEST_F(Framing, GridSpacingIsAOneTwoFiveStep) {
    const std::vector<std::pair<float, float>> cases = {
        {1.0f, 1.0f}, {1.9f, 1.0f},   {2.0f, 2.0f},   {4.99f, 2.0f}, {5.0f, 5.0f},
        {9.9f, 5.0f}, {10.0f, 10.0f}, {37.0f, 20.0f}, {0.3f, 0.2f},  {120.0f, 100.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(preview::GridStep(c.first), c.second) << c.first;
    }
    ref::Camera camera = preview::PreviewSettings::DefaultCamera();
    const preview::GroundGrid grid = preview::MakeGroundGrid(camera, 256, 256, 0xFF141418);
    EXPECT_EQ(grid.label, "grid " + std::to_string((int)grid.spacing) + " units");
    EXPECT_FALSE(grid.lines.empty());
}

}  // namespace
