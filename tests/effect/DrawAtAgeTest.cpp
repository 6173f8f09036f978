// What an explosion entity draws depends on its age alone, not on the frame
// times that brought it there: one table over a sprite class and a model
// class, each run to age 600 ms by several schedules of frames.
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/FrameHelpers.h"
#include "tests/support/HostFixture.h"

namespace {

using test::ExplosionScene;
using test::ParamList;
using test::RecordOf;

// Every field of one draw by name, a colour as its four channels, 0-255;
// a double holds each exactly.
using DrawFields = std::vector<std::pair<std::string, double>>;

DrawFields LastSpriteDraw() {
    const ref::SpriteDraw& draw = ref::SpriteDraws().back();
    return {{"size", draw.size},
            {"alpha", draw.color >> 24},
            {"red", (draw.color >> 16) & 0xFFu},
            {"green", (draw.color >> 8) & 0xFFu},
            {"blue", draw.color & 0xFFu},
            {"rotation", draw.rotation},
            {"shader time", draw.shaderTime},
            {"blend", draw.blend},
            {"depth bias", draw.depthBias},
            {"x", draw.position[0]},
            {"y", draw.position[1]},
            {"z", draw.position[2]}};
}

DrawFields LastModelDraw() {
    const ref::ModelDraw& draw = ref::ModelDraws().back();
    DrawFields fields = {{"animation position", draw.animationPosition},
                         {"time", draw.time},
                         {"pass", draw.pass},
                         {"lod", draw.lod}};
    for (int i = 0; i < 16; ++i) {
        fields.push_back({"matrix " + std::to_string(i), draw.matrix[i]});
    }
    return fields;
}

struct AgeCase {
    const char* name;
    ParamList params;
    bool model;           // the class has a model: it draws through the model module
    uint32_t random;      // what the host's random source answers
    DrawFields expected;  // some fields of the draw at 600 ms
};

void PrintTo(const AgeCase& c, std::ostream* out) {
    *out << c.name;
}

class DrawAtAnAge : public test::HostTest, public ::testing::WithParamInterface<AgeCase> {};

TEST_P(DrawAtAnAge, IgnoresTheFramesThatLedThere) {
    const AgeCase& c = GetParam();
    const std::vector<std::vector<uint32_t>> schedules = {
        std::vector<uint32_t>(6, 100),
        std::vector<uint32_t>(30, 20),
        std::vector<uint32_t>(75, 8),
        {1, 7, 92, 0, 250, 250},
    };
    std::vector<DrawFields> draws;
    for (const std::vector<uint32_t>& schedule : schedules) {
        SCOPED_TRACE("frames: " + std::to_string(schedule.size()));
        {
            ExplosionScene scene(c.params);
            ASSERT_TRUE(scene.Ready());
            ref::RandomConstant(c.random);
            kivQEntityRef* entity = scene.SpawnAt(1.0f, 2.0f, 3.0f);
            ASSERT_NE(entity, nullptr);
            RecordOf(entity)->roll = 0.7f;
            ref::WorldSetCamera(5.0f, 40.0f, 60.0f);
            ref::SpriteDrawsClear();
            ref::ModelDrawsClear();
            test::RunFrames(schedule);
            EXPECT_EQ(RecordOf(entity)->elapsed, 600);
            const size_t drawn = c.model ? ref::ModelDraws().size() : ref::SpriteDraws().size();
            EXPECT_EQ(drawn, schedule.size()) << "one draw a frame";
            if (drawn > 0) {
                draws.push_back(c.model ? LastModelDraw() : LastSpriteDraw());
            }
        }
        // The next run starts with an empty world.
        ref::WorldReset();
    }
    ASSERT_EQ(draws.size(), schedules.size());
    for (const auto& field : c.expected) {
        auto found = std::find_if(draws[0].begin(), draws[0].end(),
                                  [&](const auto& drawn) { return drawn.first == field.first; });
        ASSERT_NE(found, draws[0].end()) << field.first;
        EXPECT_FLOAT_EQ(static_cast<float>(found->second), static_cast<float>(field.second))
            << field.first;
    }
    for (size_t i = 1; i < draws.size(); ++i) {
        EXPECT_EQ(draws[i], draws[0]) << "schedule " << i << " against the first";
    }
}

// The draws at 600 ms: a sprite class that grows and fades, and a model
// class facing the camera, scaled by the random source.
const AgeCase AGE_CASES[] = {
    {"Sprite",
     {{"duration", "1000"},
      {"size", "2"},
      {"grow_from", "0.5"},
      {"grow", "1000"},
      {"grow_opacity", "800"},
      {"fade_time", "500"},
      {"fade_alpha", "1"},
      {"color", "200 255 128 0"}},
     false,
     16000,
     {{"size", 70.0},
      {"shader time", 0.6},
      {"alpha", 0x96},
      {"red", 0xFF},
      {"green", 0x80},
      {"blue", 0x00}}},
    {"CameraFacingModel",
     {{"model", "blast"},
      {"shader", "fire"},
      {"sprite", "1"},
      {"duration", "2000"},
      {"size", "2"},
      {"rotate", "0"},
      {"grow", "1000"},
      {"size_var", "30"}},
     true,
     20000,
     {{"animation position", 6.0}, {"time", 0.6}}},
};

INSTANTIATE_TEST_SUITE_P(Effect, DrawAtAnAge, ::testing::ValuesIn(AGE_CASES),
                         [](const ::testing::TestParamInfo<AgeCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
