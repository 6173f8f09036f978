// The float formulas of spawning and drawing, pinned to the bit. Each
// expected value is the single-precision result of its formula evaluated
// operation by operation in the written order, worked out apart from this
// code; a formula reordered, regrouped, fused or kept wider than a float
// changes last bits and fails here, where the other tests allow a tolerance.
// The bits are the same on every build: each does its float arithmetic in
// SSE registers, without x87's wider intermediates, and the C libraries'
// cosf and sinf agree on the rolls used here.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "code/customs/cusExplode/cusExplode.h"
#include "tests/support/FrameHelpers.h"
#include "tests/support/HostFixture.h"

namespace {

using test::ExplosionScene;
using test::ParamList;
using test::RecordOf;

struct FloatOrderCase {
    const char* name;
    float size;
    float growFrom;
    float height;
    int32_t sizeVar;
    int32_t grow;         // milliseconds
    int32_t growOpacity;  // milliseconds
    int32_t fadeTime;     // milliseconds
    int32_t fadeAlpha;
    int32_t duration;  // milliseconds
    int32_t rotate;    // never a turn, so the random values are size factor and roll
    uint32_t color;    // 0xAARRGGBB
    std::vector<uint32_t> random;
    float position[3];  // of the event
    float row1[3];      // of the event
    float camera[3];
    float boxLow[3];  // of the model
    float boxHigh[3];
    uint32_t elapsed;  // one frame of this many milliseconds, then the draw

    // Expected single-precision bit patterns.
    uint32_t sizeScale;
    uint32_t spritePosition[3];  // spawn point pulled by size * 50 / 8
    uint32_t spriteSize;
    uint32_t drawnColor;  // not bits: the packed colour
    uint32_t shaderTime;
    uint32_t rotation;    // degrees
    uint32_t rewind;      // animation position
    uint32_t renderTime;  // seconds
    uint32_t matrix[16];  // camera-facing; row 3 is the spawn point pulled by the box
};

// Laid out by hand: size, grow_from, height; size_var, grow, grow_opacity,
// fade_time, fade_alpha, duration, rotate; colour and random values; event
// position, event row 1, camera; model box; age. Then the expected values:
// size factor, sprite position, sprite size, colour, shader time, rotation,
// animation position, render time; the matrix, row by row.
// clang-format off
const FloatOrderCase CASES[] = {
    {"growing, fading in, unrolled",
     1.3f, 0.37f, 0.9f,
     37, 997, 440, 0, 0, 2999, 0,
     0xC82C6432u, {12345},
     {1.1f, -2.3f, 3.7f}, {0.3f, 1.7f, -0.6f}, {-78.5f, 46.5f, 16.4f},
     {-1.5f, -0.25f, -3.1f}, {2.7f, 0.55f, 1.3f},
     295,
     0x3F68A6D6u, {0xC0AFEC14u, 0x408E6BEAu, 0x40866A6Du}, 0x41EA8879u, 0xC81E4322u,
     0x3DC9742Eu, 0x00000000u, 0x403CCCCEu, 0x3E970A3Eu,
     {0xBE195E12u, 0x3DB15195u, 0x3CCC48AAu, 0x00000000u,
      0xBCEB29CAu, 0x00000000u, 0xBE308CE5u, 0x00000000u,
      0xBDAEE92Du, 0xBE1B7A8Fu, 0x3C68FABAu, 0x00000000u,
      0x3F6EDED7u, 0x3F14BA5Cu, 0x404B2AECu, 0x3F800000u}},
    {"rolled, fading out through alpha",
     0.77f, 2.9f, -4.4f,
     37, 3001, 0, 997, 1, 1999, 7,
     0xAB0DDE61u, {4651, 20011},
     {-17.3f, 5.9f, 0.07f}, {-0.41f, 0.93f, 0.11f}, {-31.7f, 77.1f, 58.3f},
     {0.3f, -2.2f, -0.9f}, {1.9f, 3.3f, 0.4f},
     1202,
     0x3F3C2B5Eu, {0xC1936CB9u, 0x40C6661Bu, 0x40455C7Bu}, 0x429673B9u, 0x890DDE61u,
     0x3F19EED6u, 0x435BDAA9u, 0x414051ECu, 0x3F99DB23u,
     {0xBC87C990u, 0x3DB5358Fu, 0x3D8D0E6Cu, 0x00000000u,
      0x3DC86DADu, 0x3D39F313u, 0xBD0E6929u, 0x00000000u,
      0xBD602969u, 0x3D5EC156u, 0xBDAA0E46u, 0x00000000u,
      0xC18E802Cu, 0x403DFCFEu, 0x3F184667u, 0x3F800000u}},
    {"first millisecond, rolled nearly a full turn",
     2.3f, 0.61f, 13.1f,
     37, 7, 82, 2, 0, 5, -1,
     0x7F299AE5u, {30001, 32766},
     {101.9f, -0.3f, -55.5f}, {1.3f, 0.0f, -2.1f}, {-7.9f, -19.3f, 3.3f},
     {-0.6f, -0.6f, -4.7f}, {0.1f, 0.45f, -1.2f},
     1,
     0x3FA75D42u, {0x42B5DB7Cu, 0x41136654u, 0xC24C1D28u}, 0x425EA77Fu, 0x7F010203u,
     0x3E4CCCCDu, 0x43B3FE99u, 0x3C23D70Bu, 0x3A83126Fu,
     {0xBE3AF9D3u, 0xBD581511u, 0x3DCCFFD6u, 0x00000000u,
      0xBDD37E7Cu, 0x382743BAu, 0xBE40E0C8u, 0x00000000u,
      0x3D3D65D4u, 0xBE553A5Bu, 0xBCD009FFu, 0x00000000u,
      0x42CDA72Fu, 0x414B0D94u, 0xC2659998u, 0x3F800000u}},
};
// clang-format on

// A float's bits with its value, so a failure shows both.
std::string Bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    char text[40];
    snprintf(text, sizeof text, "0x%08X (%.9g)", bits, value);
    return text;
}

std::string Bits(uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof value);
    return Bits(value);
}

std::string Hex(uint32_t word) {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", word);
    return text;
}

// The float parameters go straight into their bound variables, as a host
// writes them, so no text conversion comes between the table and the class.
void WriteFloat(kivObjClass* objClass, const char* name, float value) {
    kivParam* record = objClass->GetParam(name);
    ASSERT_NE(record, nullptr) << name;
    memcpy(record->data, &value, sizeof value);
    objClass->ParamChanged(record);
}

ParamList IntParams(const FloatOrderCase& c, bool model) {
    const uint32_t a = c.color >> 24, r = (c.color >> 16) & 0xFF, g = (c.color >> 8) & 0xFF,
                   b = c.color & 0xFF;
    ParamList params = {
        {"sprite", "1"},
        {"size_var", std::to_string(c.sizeVar)},
        {"grow", std::to_string(c.grow)},
        {"grow_opacity", std::to_string(c.growOpacity)},
        {"fade_time", std::to_string(c.fadeTime)},
        {"fade_alpha", std::to_string(c.fadeAlpha)},
        {"duration", std::to_string(c.duration)},
        {"rotate", std::to_string(c.rotate)},
        {"color", std::to_string(a) + " " + std::to_string(r) + " " + std::to_string(g) + " " +
                      std::to_string(b)},
    };
    if (model) {
        params.push_back({"model", "blast"});
    }
    return params;
}

// Configures a camera-facing class from the case, spawns one event and
// runs one frame; the spawned entity, or null.
kivQEntityRef* SpawnAndRun(ExplosionScene& scene, const FloatOrderCase& c) {
    WriteFloat(scene.Class(), "size", c.size);
    WriteFloat(scene.Class(), "grow_from", c.growFrom);
    WriteFloat(scene.Class(), "height", c.height);
    ref::RandomScript(c.random);
    ref::WorldSetCamera(c.camera[0], c.camera[1], c.camera[2]);
    const test::EventTransform event = {{1.0f, 0.0f, 0.0f, 0.0f, c.row1[0], c.row1[1], c.row1[2],
                                         0.0f, 0.0f, 0.0f, 1.0f, 0.0f, c.position[0], c.position[1],
                                         c.position[2], 1.0f}};
    kivQEntityRef* entity = scene.SpawnEvent(event);
    if (entity == nullptr) {
        return nullptr;
    }
    ref::SpriteDrawsClear();
    ref::ModelDrawsClear();
    test::RunFrames({c.elapsed});
    return entity;
}

using FloatOrder = test::HostTest;

TEST_F(FloatOrder, EveryFormulaToTheBit) {
    for (const FloatOrderCase& c : CASES) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("sprite");
            ref::ResetHost(false);
            ExplosionScene scene(IntParams(c, false));
            ASSERT_TRUE(scene.Ready());
            kivQEntityRef* entity = SpawnAndRun(scene, c);
            ASSERT_NE(entity, nullptr);
            const kivQExplosionData* data = RecordOf(entity);
            EXPECT_EQ(Bits(data->sizeScale), Bits(c.sizeScale));
            EXPECT_EQ(Bits(data->position.x), Bits(c.spritePosition[0]));
            EXPECT_EQ(Bits(data->position.y), Bits(c.spritePosition[1]));
            EXPECT_EQ(Bits(data->position.z), Bits(c.spritePosition[2]));
            ASSERT_EQ(ref::SpriteDraws().size(), 1u);
            const ref::SpriteDraw& draw = ref::SpriteDraws()[0];
            EXPECT_EQ(Bits(draw.size), Bits(c.spriteSize));
            EXPECT_EQ(Hex(draw.color), Hex(c.drawnColor));
            EXPECT_EQ(Bits(draw.shaderTime), Bits(c.shaderTime));
            EXPECT_EQ(Bits(draw.rotation), Bits(c.rotation));
        }
        {
            SCOPED_TRACE("model");
            ref::ResetHost(false);
            ExplosionScene scene(IntParams(c, true));
            ASSERT_TRUE(scene.Ready());
            ref::ModelSetBox("blast", c.boxLow, c.boxHigh);
            kivQEntityRef* entity = SpawnAndRun(scene, c);
            ASSERT_NE(entity, nullptr);
            EXPECT_EQ(Bits(RecordOf(entity)->sizeScale), Bits(c.sizeScale));
            ASSERT_EQ(ref::ModelDraws().size(), 1u);
            const ref::ModelDraw& draw = ref::ModelDraws()[0];
            EXPECT_EQ(Bits(draw.animationPosition), Bits(c.rewind));
            EXPECT_EQ(Bits(draw.time), Bits(c.renderTime));
            for (int i = 0; i < 16; ++i) {
                EXPECT_EQ(Bits(draw.matrix[i]), Bits(c.matrix[i])) << "element " << i;
            }
        }
    }
}

}  // namespace
