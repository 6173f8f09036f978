// Sprite drawing of explosion entities of a class without a model: the end
// of life, fades, growth, roll, the shader time around the draw and the
// exact arguments the shader service receives.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/FrameHelpers.h"
#include "tests/support/HostFixture.h"

namespace {

using test::Deliver;
using test::ExplosionScene;
using test::RecordOf;

// A quarter turn in radians, to float precision. The roll cases are built from it, so 2 * HALF_PI
// stands for 180 degrees.
const float HALF_PI = 1.57079637f;

// "a r g b" in decimal, as the colour parameter is written.
std::string ColorText(uint32_t argb) {
    // 0xFF204080 becomes "255 32 64 128". Alpha needs no mask, because the shift by 24 already
    // leaves one byte.
    return std::to_string(argb >> 24) + " " + std::to_string((argb >> 16) & 0xFF) + " " +
           std::to_string((argb >> 8) & 0xFF) + " " + std::to_string(argb & 0xFF);
}

// Colours are compared as text so that a failed test prints, say, 0x20FF8000 and the wrong channel
// can be read off, which a decimal number would hide. The ten characters and the terminator fit in
// the buffer.
std::string Hex(uint32_t argb) {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", argb);
    return text;
}

// Shared steps of the sprite tests: build a scene with the class parameters, spawn an entity,
// write its age straight into the record, deliver a single render message, then read the recorded
// host calls and sprite draws. Writing the age means no time has to pass, so each case lands on an
// exact millisecond.
class SpriteTest : public test::HostTest {
protected:
    // Spawns one entity of `scene` and sets its age, roll and size factor.
    kivQEntityRef* SpawnAged(ExplosionScene& scene, int32_t elapsed, float roll = 0.0f,
                             float sizeScale = 1.0f) {
        // May be null when the spawn fails. The null is handed back, so callers assert on the
        // result before they render.
        kivQEntityRef* entity = scene.SpawnAt(0.0f, 0.0f, 0.0f);
        if (entity != nullptr) {
            kivQExplosionData* data = RecordOf(entity);
            data->elapsed = elapsed;
            data->roll = roll;
            data->sizeScale = sizeScale;
        }
        return entity;
    }

    // The render message alone, with the log and draws cleared before it.
    void RenderOnly(kivQEntityRef* entity) {
        // Whatever the scene and the spawn logged is dropped here, so a test can expect the
        // complete log to hold the calls of this one draw.
        ref::CallLogClear();
        ref::SpriteDrawsClear();
        EXPECT_EQ(Deliver(entity, KIV_ENTITY_RENDER), 0);
    }
};

// With animation off no shader time calls surround the draw, which is why the log must hold
// exactly one entry. The size parameter 2 arrives as 100, that is 50 world units for each unit of
// size.
TEST_F(SpriteTest, DrawsTheSevenArgumentsInOrder) {
    ExplosionScene scene({{"shader", "fire"},
                          {"duration", "1000"},
                          {"size", "2"},
                          {"color", ColorText(0xFF204080u)},
                          {"animated", "0"},
                          {"rotate", "0"}});
    ASSERT_TRUE(scene.Ready());
    kivQEntityRef* entity = SpawnAged(scene, 100);
    ASSERT_NE(entity, nullptr);
    // The record's position is drawn, not the header's.
    RecordOf(entity)->position = D3DXVECTOR3(1.5f, -2.0f, 3.25f);

    RenderOnly(entity);
    // Asserted rather than expected, since the next line indexes the first entry.
    ASSERT_EQ(ref::CallLog().size(), 1u);
    EXPECT_EQ(ref::CallLog()[0].Text(),
              "kivQShader_DrawSprite(shader#1, (1.5,-2,3.25), 100, 0xFF204080, 0, 8, 1)");
    ASSERT_EQ(ref::SpriteDraws().size(), 1u);
    const ref::SpriteDraw& draw = ref::SpriteDraws()[0];
    // The text above shows the shader only as a number in the log. This ties the drawn handle to
    // the one the class holds, and the next line ties it to the name given as parameter.
    EXPECT_EQ(draw.shader, scene.Effect()->shaderHandle);
    EXPECT_EQ(ref::ShaderName(draw.shader), "fire");
    EXPECT_EQ(draw.blend, 8);
    EXPECT_EQ(draw.depthBias, 1.0f);
    EXPECT_TRUE(ref::ShaderErrors().empty());
}

// A shader the host could not make leaves a null handle, which the sprite
// is drawn with as it is.
TEST_F(SpriteTest, DrawsWithANullShaderHandle) {
    // Has to come before the scene is built, because the handle is already expected to be null
    // right after construction.
    ref::ShaderFailCreation(true);
    ExplosionScene scene({{"shader", "fire"},
                          {"duration", "1000"},
                          {"size", "2"},
                          {"animated", "0"},
                          {"rotate", "0"}});
    // A failed shader does not make the class unusable: the scene is still ready and entities
    // still spawn.
    ASSERT_TRUE(scene.Ready());
    ASSERT_EQ(scene.Effect()->shaderHandle, nullptr);
    kivQEntityRef* entity = SpawnAged(scene, 100);
    ASSERT_NE(entity, nullptr);

    RenderOnly(entity);
    ASSERT_EQ(ref::CallLog().size(), 1u);
    // The position is not overwritten in this test, so it shows that an entity spawned at the
    // origin is drawn one unit up the y axis. No colour is given either, and the default is opaque
    // white.
    EXPECT_EQ(ref::CallLog()[0].Text(),
              "kivQShader_DrawSprite(null, (0,1,0), 100, 0xFFFFFFFF, 0, 8, 1)");
    ASSERT_EQ(ref::SpriteDraws().size(), 1u);
    EXPECT_EQ(ref::SpriteDraws()[0].shader, nullptr);
}

// An entity is over as soon as elapsed reaches duration; the cases sit on and just past that edge.
struct EndOfLifeCase {
    int32_t duration;
    int32_t elapsed;
};

// GoogleTest finds this overload by argument type and uses it to describe the parameter of a
// failed case, instead of dumping the bytes of the struct.
void PrintTo(const EndOfLifeCase& c, std::ostream* os) {
    *os << "duration " << c.duration << ", elapsed " << c.elapsed;
}

class SpriteEndOfLife : public SpriteTest, public ::testing::WithParamInterface<EndOfLifeCase> {};

// Animation is left at its default, which is on, so the empty log also proves that the shader time
// is not touched for an entity that has ended.
TEST_P(SpriteEndOfLife, DrawsAndCallsNothing) {
    const EndOfLifeCase& c = GetParam();
    ExplosionScene scene({{"duration", std::to_string(c.duration)}, {"rotate", "0"}});
    ASSERT_TRUE(scene.Ready());
    kivQEntityRef* entity = SpawnAged(scene, c.elapsed);
    ASSERT_NE(entity, nullptr);
    RenderOnly(entity);
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty log.
    EXPECT_TRUE(ref::CallLog().empty()) << ref::CallLog().front().Text();
    EXPECT_TRUE(ref::SpriteDraws().empty());
}

// 1000 of 1000 is already over, not the last frame. A duration of 0 or -5 is over at age 0, so
// such entities are not drawn even once, and no fraction of life is computed from them.
INSTANTIATE_TEST_SUITE_P(Sprite, SpriteEndOfLife,
                         ::testing::Values(EndOfLifeCase{1000, 1000}, EndOfLifeCase{1000, 1001},
                                           EndOfLifeCase{0, 0}, EndOfLifeCase{-5, 0}));

// Times are in milliseconds. With fadeAlpha set the factor scales alpha alone; otherwise it scales
// red, green and blue and leaves alpha as it is.
struct ColorCase {
    const char* name;
    uint32_t color;
    // Kept as a number because it is passed on as parameter text, "0" or "1".
    int fadeAlpha;
    // Length of the fade-in counted from birth: the factor is elapsed / growOpacity while elapsed
    // is below it. Zero or less means no fade-in.
    int32_t growOpacity;
    // Length of the fade-out counted back from the end: the factor is (duration - elapsed) /
    // fadeTime while the remaining time is below it. Zero or less means no fade-out.
    int32_t fadeTime;
    int32_t duration;
    int32_t elapsed;
    uint32_t expected;
};

void PrintTo(const ColorCase& c, std::ostream* os) {
    *os << c.name;
}

class SpriteColor : public SpriteTest, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(SpriteColor, DrawsTheFadedColour) {
    const ColorCase& c = GetParam();
    ExplosionScene scene({{"color", ColorText(c.color)},
                          {"fade_alpha", std::to_string(c.fadeAlpha)},
                          {"grow_opacity", std::to_string(c.growOpacity)},
                          {"fade_time", std::to_string(c.fadeTime)},
                          {"duration", std::to_string(c.duration)},
                          {"rotate", "0"}});
    ASSERT_TRUE(scene.Ready());
    // Checks the parsed colour first, so that a mismatch after the draw can only come from the
    // fading.
    ASSERT_EQ(scene.Effect()->color, c.color);
    kivQEntityRef* entity = SpawnAged(scene, c.elapsed);
    ASSERT_NE(entity, nullptr);
    RenderOnly(entity);
    ASSERT_EQ(ref::SpriteDraws().size(), 1u);
    EXPECT_EQ(Hex(ref::SpriteDraws()[0].color), Hex(c.expected));
}

// Scaled channels are rounded to the nearest value, not cut: 255 * 0.5 = 127.5 gives 0x80, and 299
// / 300 * 255 = 254.15 gives 0xFE. In the precedence case 600 / 800 gives 191 (0xBF), where the
// fade-out would have given 400 / 500 and 204 (0xCC). The cases without a fade use age 0 or 999,
// where a fade applied by mistake would show most.
INSTANTIATE_TEST_SUITE_P(
    Sprite, SpriteColor,
    ::testing::Values(
        // Fade-in, alpha only: f = 100 / 400.
        ColorCase{"FadeInAlphaQuarter", 0x80FF8000u, 1, 400, 0, 1000, 100, 0x20FF8000u},
        // Colour channels only, f = 0.5 by fade-in and by fade-out.
        ColorCase{"FadeInChannelsHalf", 0xFF204080u, 0, 400, 0, 1000, 200, 0xFF102040u},
        ColorCase{"FadeOutChannelsHalf", 0xFF204080u, 0, 0, 400, 1000, 800, 0xFF102040u},
        ColorCase{"WhiteAlphaAtBirth", 0xFFFFFFFFu, 1, 400, 0, 1000, 0, 0x00FFFFFFu},
        ColorCase{"WhiteChannelsAtBirth", 0xFFFFFFFFu, 0, 400, 0, 1000, 0, 0xFF000000u},
        ColorCase{"WhiteAlphaHalf", 0xFFFFFFFFu, 1, 400, 0, 1000, 200, 0x80FFFFFFu},
        ColorCase{"WhiteChannelsHalf", 0xFFFFFFFFu, 0, 400, 0, 1000, 200, 0xFF808080u},
        // The windows are open at one end: at their edge nothing fades.
        ColorCase{"FadeInEnded", 0xFF204080u, 0, 400, 0, 1000, 400, 0xFF204080u},
        ColorCase{"RemainingEqualsFadeTime", 0xFF204080u, 0, 0, 300, 1000, 700, 0xFF204080u},
        ColorCase{"RemainingJustUnderFadeTime", 0xFFFFFFFFu, 1, 0, 300, 1000, 701, 0xFEFFFFFFu},
        ColorCase{"LastMillisecond", 0xFFFFFFFFu, 1, 0, 255, 1000, 999, 0x01FFFFFFu},
        // The fade-in wins although the fade-out window is open: 0.75, not 0.8.
        ColorCase{"FadeInTakesPrecedence", 0xFFFFFFFFu, 1, 800, 500, 1000, 600, 0xBFFFFFFFu},
        // Once the fade-in is over the fade-out applies: 400 / 500.
        ColorCase{"FadeOutRightAfterFadeIn", 0xFFFFFFFFu, 1, 600, 500, 1000, 600, 0xCCFFFFFFu},
        ColorCase{"NoFadeInWhenZero", 0xFF204080u, 1, 0, 0, 1000, 0, 0xFF204080u},
        ColorCase{"NoFadeInWhenNegative", 0xFF204080u, 1, -100, 0, 1000, 0, 0xFF204080u},
        ColorCase{"NoFadeOutWhenZero", 0xFF204080u, 1, 0, 0, 1000, 999, 0xFF204080u},
        ColorCase{"NoFadeOutWhenNegative", 0xFF204080u, 1, 0, -100, 1000, 999, 0xFF204080u}),
    [](const ::testing::TestParamInfo<ColorCase>& info) { return std::string(info.param.name); });

// The size runs from growFrom to size over grow milliseconds, then stays. The drawn value is that
// size times 50 times sizeScale.
struct SizeCase {
    const char* name;
    float size;
    float growFrom;
    // Zero or a negative value means full size from birth; growFrom is then ignored.
    int32_t grow;
    float sizeScale;
    int32_t elapsed;
    float expected;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class SpriteSize : public SpriteTest, public ::testing::WithParamInterface<SizeCase> {};

// The duration of 2000 keeps the oldest case, 1500, alive; an ended entity would leave no draw to
// measure.
TEST_P(SpriteSize, GrowsLinearlyToFullSize) {
    const SizeCase& c = GetParam();
    // std::to_string writes six decimals, which is enough to carry the sizes used here without
    // loss.
    ExplosionScene scene({{"size", std::to_string(c.size)},
                          {"grow_from", std::to_string(c.growFrom)},
                          {"grow", std::to_string(c.grow)},
                          {"duration", "2000"},
                          {"rotate", "0"}});
    ASSERT_TRUE(scene.Ready());
    kivQEntityRef* entity = SpawnAged(scene, c.elapsed, 0.0f, c.sizeScale);
    ASSERT_NE(entity, nullptr);
    RenderOnly(entity);
    ASSERT_EQ(ref::SpriteDraws().size(), 1u);
    EXPECT_FLOAT_EQ(ref::SpriteDraws()[0].size, c.expected);
}

// Halfway, 0.5 + (2 - 0.5) * 0.5 = 1.25, which is drawn as 62.5, or as 125 with a size factor of
// 2. The shrinking case goes from 3 to 1, so halfway it is at 2 and drawn as 100.
INSTANTIATE_TEST_SUITE_P(
    Sprite, SpriteSize,
    ::testing::Values(SizeCase{"GrowStart", 2.0f, 0.5f, 1000, 1.0f, 0, 25.0f},
                      SizeCase{"GrowHalfway", 2.0f, 0.5f, 1000, 1.0f, 500, 62.5f},
                      SizeCase{"GrowDone", 2.0f, 0.5f, 1000, 1.0f, 1000, 100.0f},
                      SizeCase{"GrowLongDone", 2.0f, 0.5f, 1000, 1.0f, 1500, 100.0f},
                      // The size factor scales both ends of the growth.
                      SizeCase{"GrowHalfwayScaled", 2.0f, 0.5f, 1000, 2.0f, 500, 125.0f},
                      SizeCase{"NoGrowth", 2.0f, 0.5f, 0, 1.0f, 0, 100.0f},
                      SizeCase{"NegativeGrowth", 2.0f, 0.5f, -10, 1.0f, 0, 100.0f},
                      SizeCase{"NoGrowthScaled", 2.0f, 0.5f, 0, 1.5f, 300, 150.0f},
                      // Shrinking works the same way.
                      SizeCase{"ShrinkHalfway", 1.0f, 3.0f, 1000, 1.0f, 500, 100.0f}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

struct ShaderTimeCase {
    const char* name;
    int animated;
    int32_t duration;
    int32_t elapsed;
    // The full list of expected calls in order. The draw appears by name only, the time calls with
    // their argument.
    std::vector<std::string> calls;
    float timeAtDraw;  // -1: the host's own clock
};

void PrintTo(const ShaderTimeCase& c, std::ostream* os) {
    *os << c.name;
}

class SpriteShaderTime : public SpriteTest, public ::testing::WithParamInterface<ShaderTimeCase> {};

// The shader time belongs to the host and outlives the draw, so an animated sprite sets it before
// drawing and puts -1 back afterwards. Without the second call later draws would go on using this
// entity's time.
TEST_P(SpriteShaderTime, SetAroundTheDraw) {
    const ShaderTimeCase& c = GetParam();
    ExplosionScene scene({{"animated", std::to_string(c.animated)},
                          {"duration", std::to_string(c.duration)},
                          {"rotate", "0"}});
    ASSERT_TRUE(scene.Ready());
    kivQEntityRef* entity = SpawnAged(scene, c.elapsed);
    ASSERT_NE(entity, nullptr);
    RenderOnly(entity);

    std::vector<std::string> calls;
    for (const ref::HostCall& call : ref::CallLog()) {
        // The draw's arguments depend on size and colour defaults that do not matter here, so only
        // its name is kept.
        calls.push_back(call.function == "kivQShader_DrawSprite" ? call.function : call.Text());
    }
    EXPECT_EQ(calls, c.calls);
    ASSERT_EQ(ref::SpriteDraws().size(), 1u);
    EXPECT_FLOAT_EQ(ref::SpriteDraws()[0].shaderTime, c.timeAtDraw);
    // Holds for the case without animation too, where the time is never set.
    EXPECT_EQ(ref::ShaderTime(), -1.0f);
}

// The time is the fraction of life that has passed: 500 / 2000 = 0.25.
INSTANTIATE_TEST_SUITE_P(
    Sprite, SpriteShaderTime,
    ::testing::Values(
        ShaderTimeCase{
            "QuarterOfLife",
            1,
            2000,
            500,
            {"kivQShader_SetTime(0.25)", "kivQShader_DrawSprite", "kivQShader_SetTime(-1)"},
            0.25f},
        ShaderTimeCase{"Birth",
                       1,
                       2000,
                       0,
                       {"kivQShader_SetTime(0)", "kivQShader_DrawSprite", "kivQShader_SetTime(-1)"},
                       0.0f},
        ShaderTimeCase{"NotAnimated", 0, 2000, 500, {"kivQShader_DrawSprite"}, -1.0f}),
    [](const ::testing::TestParamInfo<ShaderTimeCase>& info) {
        // The text becomes part of the test's name, so each case in a suite needs a different one
        // made of letters and digits. Suites without such a function are numbered instead.
        return std::string(info.param.name);
    });

// 1999 / 2000 = 0.9995 is the highest time this duration can give, because at 2000 the entity is
// no longer drawn. The animated parameter is left out, so the test also relies on its default
// being on.
TEST_F(SpriteTest, ShaderTimeApproachesOneAtTheEnd) {
    ExplosionScene scene({{"duration", "2000"}, {"rotate", "0"}});
    ASSERT_TRUE(scene.Ready());
    kivQEntityRef* entity = SpawnAged(scene, 1999);
    ASSERT_NE(entity, nullptr);
    RenderOnly(entity);
    ASSERT_EQ(ref::SpriteDraws().size(), 1u);
    EXPECT_NEAR(ref::SpriteDraws()[0].shaderTime, 0.9995f, 1e-6f);
}

struct RollCase {
    float roll;  // radians
    float degrees;
};

void PrintTo(const RollCase& c, std::ostream* os) {
    *os << "roll " << c.roll;
}

class SpriteRoll : public SpriteTest, public ::testing::WithParamInterface<RollCase> {};

// The record keeps the roll in radians while the shader service takes degrees, so the draw
// converts: 1.5708 * 180 / pi = 90.
TEST_P(SpriteRoll, IsDrawnInDegrees) {
    const RollCase& c = GetParam();
    ExplosionScene scene({{"duration", "1000"}, {"rotate", "0"}});
    ASSERT_TRUE(scene.Ready());
    kivQEntityRef* entity = SpawnAged(scene, 10, c.roll);
    ASSERT_NE(entity, nullptr);
    RenderOnly(entity);
    ASSERT_EQ(ref::SpriteDraws().size(), 1u);
    EXPECT_FLOAT_EQ(ref::SpriteDraws()[0].rotation, c.degrees);
}

INSTANTIATE_TEST_SUITE_P(Sprite, SpriteRoll,
                         ::testing::Values(RollCase{0.0f, 0.0f}, RollCase{HALF_PI, 90.0f},
                                           RollCase{2.0f * HALF_PI, 180.0f}));

// Crosses both values of the sprite flag with the two ways of having no model: none named, and one
// named that fails to load.
struct SpriteFlagCase {
    const char* name;
    const char* sprite;
    const char* model;  // a name the model module refuses, or none
};

void PrintTo(const SpriteFlagCase& c, std::ostream* os) {
    *os << c.name;
}

class SpriteWithoutModel : public SpriteTest,
                           public ::testing::WithParamInterface<SpriteFlagCase> {};

// Without a loaded model the sprite is drawn whatever `sprite` says, and no
// model or camera service is asked.
TEST_P(SpriteWithoutModel, DrawsASpriteOnly) {
    const SpriteFlagCase& c = GetParam();
    ExplosionScene scene({{"model", c.model},
                          {"shader", "fire"},
                          {"sprite", c.sprite},
                          {"duration", "1000"},
                          {"animated", "0"},
                          {"rotate", "0"}});
    ASSERT_TRUE(scene.Ready());
    // Guards the premise: if the named model did load, the test would pass through a different
    // kind of drawing.
    ASSERT_EQ(scene.Effect()->modelHandle, nullptr);
    kivQEntityRef* entity = SpawnAged(scene, 100);
    ASSERT_NE(entity, nullptr);
    RenderOnly(entity);
    // The whole list is compared, so any additional service call fails the test, whichever it is.
    EXPECT_EQ(ref::CallLogFunctions(), std::vector<std::string>{"kivQShader_DrawSprite"});
    EXPECT_TRUE(ref::ModelDraws().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sprite, SpriteWithoutModel,
    ::testing::Values(SpriteFlagCase{"FixedMode", "0", ""}, SpriteFlagCase{"CameraFacing", "1", ""},
                      SpriteFlagCase{"FixedModelNotLoaded", "0", "missing_blast"},
                      SpriteFlagCase{"CameraFacingModelNotLoaded", "1", "missing_blast"}),
    [](const ::testing::TestParamInfo<SpriteFlagCase>& info) {
        return std::string(info.param.name);
    });

// A parameter changed between frames shows on the next draw of every live
// entity of the class.
TEST_F(SpriteTest, ChangedParametersShowOnTheNextFrame) {
    // Both entities are given ages well inside the duration, so each render of the world yields
    // one draw per entity.
    ExplosionScene scene({{"duration", "1000"}, {"rotate", "0"}, {"animated", "0"}});
    ASSERT_TRUE(scene.Ready());
    kivQEntityRef* first = SpawnAged(scene, 100);
    kivQEntityRef* second = SpawnAged(scene, 300);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Drawn once with the old values first, so that a colour or size kept from an earlier frame
    // would show up below.
    ref::WorldRender();
    scene.Set("color", ColorText(0xFF204080u));
    scene.Set("size", "3");
    // Removes the draws of the first frame; otherwise the count would be four.
    ref::SpriteDrawsClear();
    ref::WorldRender();
    ASSERT_EQ(ref::SpriteDraws().size(), 2u);
    for (const ref::SpriteDraw& draw : ref::SpriteDraws()) {
        EXPECT_EQ(Hex(draw.color), Hex(0xFF204080u));
        // Size 3 times 50. The entities were spawned before the change, so the size is read from
        // the class at each draw.
        EXPECT_FLOAT_EQ(draw.size, 150.0f);
    }
}

}  // namespace
