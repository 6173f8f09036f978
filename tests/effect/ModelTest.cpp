// Model drawing of explosion entities of a class with a loaded model: the
// placement pushed for the draw in fixed and camera-facing mode, growth and
// roll, the animation position set from the age, and the order of calls.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/FrameHelpers.h"
#include "tests/support/HostFixture.h"

namespace {

using test::Deliver;
using test::ExplosionScene;
using test::ParamList;
using test::RecordOf;

const float HALF_PI = 1.57079637f;

struct Vec {
    float x, y, z;
};

// A model class; camera-facing when `sprite` is "1".
ParamList ModelParams(const char* sprite, ParamList more = {}) {
    ParamList params = {{"model", "blast"},   {"shader", "fire"}, {"sprite", sprite},
                        {"duration", "2000"}, {"size", "2"},      {"rotate", "0"}};
    params.insert(params.end(), more.begin(), more.end());
    return params;
}

std::string MatrixText(const float* m) {
    return ref::FormatMatrix(m);
}

class ModelTest : public test::HostTest {
protected:
    // Spawns one entity and places it at `position` with the given age, roll
    // and size factor.
    kivQEntityRef* SpawnPlaced(ExplosionScene& scene, Vec position, int32_t elapsed,
                               float roll = 0.0f, float sizeScale = 1.0f) {
        kivQEntityRef* entity = scene.SpawnAt(0.0f, 0.0f, 0.0f);
        if (entity != nullptr) {
            kivQExplosionData* data = RecordOf(entity);
            data->position = D3DXVECTOR3(position.x, position.y, position.z);
            data->elapsed = elapsed;
            data->roll = roll;
            data->sizeScale = sizeScale;
        }
        return entity;
    }

    // The render message alone, with the log and draws cleared before it.
    void RenderOnly(kivQEntityRef* entity) {
        ref::CallLogClear();
        ref::ModelDrawsClear();
        ref::SpriteDrawsClear();
        EXPECT_EQ(Deliver(entity, KIV_ENTITY_RENDER), 0);
    }

    // Axis rows 0-2 of a pushed placement against the expected rows, with
    // column 3 zero and row 3 the entity's position and 1.
    void ExpectPlacement(const float* m, Vec t, Vec r, Vec u, Vec position, float tolerance) {
        const Vec rows[3] = {t, r, u};
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE("row " + std::to_string(row) + " of " + MatrixText(m));
            EXPECT_NEAR(m[4 * row + 0], rows[row].x, tolerance);
            EXPECT_NEAR(m[4 * row + 1], rows[row].y, tolerance);
            EXPECT_NEAR(m[4 * row + 2], rows[row].z, tolerance);
            EXPECT_EQ(m[4 * row + 3], 0.0f);
        }
        EXPECT_EQ(m[12], position.x);
        EXPECT_EQ(m[13], position.y);
        EXPECT_EQ(m[14], position.z);
        EXPECT_EQ(m[15], 1.0f);
    }
};

struct EndOfLifeCase {
    const char* sprite;
    int32_t duration;
    int32_t elapsed;
};

void PrintTo(const EndOfLifeCase& c, std::ostream* os) {
    *os << "sprite " << c.sprite << ", duration " << c.duration << ", elapsed " << c.elapsed;
}

class ModelEndOfLife : public ModelTest, public ::testing::WithParamInterface<EndOfLifeCase> {};

TEST_P(ModelEndOfLife, AsksAndDrawsNothing) {
    const EndOfLifeCase& c = GetParam();
    ExplosionScene scene(ModelParams(c.sprite, {{"duration", std::to_string(c.duration)}}));
    ASSERT_TRUE(scene.Ready());
    ASSERT_NE(scene.Effect()->modelHandle, nullptr);
    kivQEntityRef* entity = SpawnPlaced(scene, {0.0f, 0.0f, 0.0f}, c.elapsed);
    ASSERT_NE(entity, nullptr);
    RenderOnly(entity);
    EXPECT_TRUE(ref::CallLog().empty()) << ref::CallLog().front().Text();
    EXPECT_TRUE(ref::ModelDraws().empty());
    EXPECT_EQ(ref::MatrixStackDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Model, ModelEndOfLife,
                         ::testing::Values(EndOfLifeCase{"1", 1000, 1000},
                                           EndOfLifeCase{"1", 1000, 1500},
                                           EndOfLifeCase{"0", 1000, 1000}, EndOfLifeCase{"1", 0, 0},
                                           EndOfLifeCase{"0", -5, 0}));

struct CallCase {
    const char* name;
    const char* sprite;
    const char* animated;
    int32_t elapsed;
    std::vector<std::string> calls;  // the camera query and push without arguments
};

void PrintTo(const CallCase& c, std::ostream* os) {
    *os << c.name;
}

class ModelCalls : public ModelTest, public ::testing::WithParamInterface<CallCase> {};

// The animation follows the entity's age whatever `animated` says, and no
// sprite or shader-time call is made for a model.
TEST_P(ModelCalls, PushAnimateDrawPop) {
    const CallCase& c = GetParam();
    ExplosionScene scene(ModelParams(c.sprite, {{"animated", c.animated}}));
    ASSERT_TRUE(scene.Ready());
    kivQEntityRef* entity = SpawnPlaced(scene, {1.0f, 2.0f, 3.0f}, c.elapsed);
    ASSERT_NE(entity, nullptr);
    RenderOnly(entity);

    std::vector<std::string> calls;
    for (const ref::HostCall& call : ref::CallLog()) {
        const bool bulky = call.function == "kivQWorld_GetClientCamera" ||
                           call.function == "kivQShader_PushMatrix";
        calls.push_back(bulky ? call.function : call.Text());
    }
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(ref::MatrixStackDepth(), 0);
    EXPECT_TRUE(ref::SpriteDraws().empty());
    ASSERT_EQ(ref::ModelDraws().size(), 1u);
    const ref::ModelDraw& draw = ref::ModelDraws()[0];
    EXPECT_EQ(draw.model, scene.Effect()->modelHandle);
    EXPECT_EQ(draw.shader, scene.Effect()->shaderHandle);
    EXPECT_TRUE(ref::ModelErrors().empty());
    EXPECT_TRUE(ref::ShaderErrors().empty());
}

const std::vector<std::string> FIXED_AT_1000 = {
    "kivQShader_PushMatrix", "kivQModel_RewindAnimation(model#1, 10)",
    "kivQModel_Render(model#1, shader#1, 1, 0, -1)", "kivQShader_PopMatrix()"};
const std::vector<std::string> FACING_AT_1000 = {
    "kivQWorld_GetClientCamera", "kivQShader_PushMatrix", "kivQModel_RewindAnimation(model#1, 10)",
    "kivQModel_Render(model#1, shader#1, 1, 0, -1)", "kivQShader_PopMatrix()"};

INSTANTIATE_TEST_SUITE_P(
    Model, ModelCalls,
    ::testing::Values(
        CallCase{"Fixed", "0", "1", 1000, FIXED_AT_1000},
        CallCase{"FixedNotAnimated", "0", "0", 1000, FIXED_AT_1000},
        CallCase{"Facing", "1", "1", 1000, FACING_AT_1000},
        CallCase{"FacingNotAnimated", "1", "0", 1000, FACING_AT_1000},
        CallCase{"FacingQuarterSecond",
                 "1",
                 "0",
                 250,
                 {"kivQWorld_GetClientCamera", "kivQShader_PushMatrix",
                  "kivQModel_RewindAnimation(model#1, 2.5)",
                  "kivQModel_Render(model#1, shader#1, 0.25, 0, -1)", "kivQShader_PopMatrix()"}},
        CallCase{"FixedAtBirth",
                 "0",
                 "1",
                 0,
                 {"kivQShader_PushMatrix", "kivQModel_RewindAnimation(model#1, 0)",
                  "kivQModel_Render(model#1, shader#1, 0, 0, -1)", "kivQShader_PopMatrix()"}}),
    [](const ::testing::TestParamInfo<CallCase>& info) { return std::string(info.param.name); });

TEST_F(ModelTest, AnimationIsSetBeforeEveryDrawFromItsOwnEntity) {
    ExplosionScene scene(ModelParams("0"));
    ASSERT_TRUE(scene.Ready());
    const int32_t ages[] = {1000, 250, 1500};
    for (int32_t age : ages) {
        ASSERT_NE(SpawnPlaced(scene, {0.0f, 0.0f, 0.0f}, age), nullptr);
    }
    ref::ModelDrawsClear();
    ref::WorldRender();
    ASSERT_EQ(ref::ModelDraws().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(ref::ModelDraws()[i].animationPosition, ages[i] * 0.01f);
        EXPECT_FLOAT_EQ(ref::ModelDraws()[i].time, ages[i] * 0.001f);
    }
}

TEST_F(ModelTest, WithoutAShaderTheModelIsDrawnWithNone) {
    ExplosionScene scene({{"model", "blast"}, {"duration", "2000"}, {"rotate", "0"}});
    ASSERT_TRUE(scene.Ready());
    ASSERT_EQ(scene.Effect()->shaderHandle, nullptr);
    kivQEntityRef* entity = SpawnPlaced(scene, {0.0f, 0.0f, 0.0f}, 500);
    ASSERT_NE(entity, nullptr);
    RenderOnly(entity);
    EXPECT_EQ(ref::CallLogCount("kivQModel_Render"), 1u);
    for (const ref::HostCall& call : ref::CallLog()) {
        if (call.function == "kivQModel_Render") {
            EXPECT_EQ(call.Text(), "kivQModel_Render(model#1, null, 0.5, 0, -1)");
        }
    }
}

// Fixed mode pushes the record's own transform, made at spawn, untouched by
// age, growth, roll, size factor or where the camera is.
TEST_F(ModelTest, FixedModePushesTheRecordTransformEveryFrame) {
    ExplosionScene scene(ModelParams("0", {{"grow", "700"}, {"size_var", "40"}}));
    ASSERT_TRUE(scene.Ready());
    test::EventTransform event = {{0.3f, 0.4f, 0.5f, 0.0f, 0.5f, 2.0f, -0.25f, 0.0f, -1.0f, 0.25f,
                                   0.125f, 0.0f, 10.0f, 20.0f, 30.0f, 1.0f}};
    kivQEntityRef* entity = scene.SpawnEvent(event);
    ASSERT_NE(entity, nullptr);
    kivQExplosionData* data = RecordOf(entity);
    data->roll = 1.2f;
    data->sizeScale = 1.7f;
    const Matrix4 transform = data->transform;
    ref::WorldSetCamera(data->position.x, data->position.y, data->position.z);

    ref::ModelDrawsClear();
    ref::CallLogClear();
    test::RunFrames(150, 5);
    EXPECT_EQ(ref::CallLogCount("kivQWorld_GetClientCamera"), 0u);
    ASSERT_EQ(ref::ModelDraws().size(), 5u);
    for (const ref::ModelDraw& draw : ref::ModelDraws()) {
        EXPECT_EQ(memcmp(draw.matrix, transform.m, sizeof transform.m), 0)
            << MatrixText(draw.matrix) << " pushed, " << MatrixText(transform.m) << " in record";
    }
    EXPECT_EQ(memcmp(data->transform.m, transform.m, sizeof transform.m), 0);
}

struct FacingCase {
    const char* name;
    Vec toCamera;  // camera position minus entity position
    float sizeScale;
    Vec t, r, u;  // expected rows, scale included
    float tolerance;
};

void PrintTo(const FacingCase& c, std::ostream* os) {
    *os << c.name;
}

class ModelFacing : public ModelTest, public ::testing::WithParamInterface<FacingCase> {};

TEST_P(ModelFacing, PointsXAtTheCamera) {
    const FacingCase& c = GetParam();
    ExplosionScene scene(ModelParams("1"));
    ASSERT_TRUE(scene.Ready());
    const Vec position = {1.0f, 2.0f, 3.0f};
    kivQEntityRef* entity = SpawnPlaced(scene, position, 100, 0.0f, c.sizeScale);
    ASSERT_NE(entity, nullptr);
    ref::WorldSetCamera(position.x + c.toCamera.x, position.y + c.toCamera.y,
                        position.z + c.toCamera.z);
    RenderOnly(entity);
    ASSERT_EQ(ref::ModelDraws().size(), 1u);
    ExpectPlacement(ref::ModelDraws()[0].matrix, c.t, c.r, c.u, position, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Model, ModelFacing,
    ::testing::Values(
        FacingCase{"CameraOnPlusZ", {0, 0, 10}, 1.0f, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, 1e-6f},
        FacingCase{"CameraOnPlusX", {10, 0, 0}, 1.0f, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, 1e-6f},
        FacingCase{
            "CameraOblique", {3, 0, 4}, 1.0f, {0.6f, 0, 0.8f}, {-0.8f, 0, 0.6f}, {0, -1, 0}, 1e-6f},
        // Straight above or below there is no horizontal side: R falls back.
        FacingCase{"CameraAbove", {0, 10, 0}, 1.0f, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, 1e-6f},
        FacingCase{"CameraBelow", {0, -10, 0}, 1.0f, {0, -1, 0}, {-1, 0, 0}, {0, 0, -1}, 1e-6f},
        FacingCase{
            "CameraAllButAbove", {0.0005f, 10, 0}, 1.0f, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, 1e-3f},
        FacingCase{
            "CameraJustOffAbove", {0.002f, 10, 0}, 1.0f, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 1e-3f},
        // size 2 * sizeScale 3 * 0.5.
        FacingCase{
            "ScaledBySizeFactor", {0, 0, 10}, 3.0f, {0, 0, 3}, {-3, 0, 0}, {0, -3, 0}, 1e-5f}),
    [](const ::testing::TestParamInfo<FacingCase>& info) { return std::string(info.param.name); });

// The length of T x (0, 1, 0) is compared with 0.0001 unrounded. With the
// entity at the origin and the camera at (dx, 1, dz) the distance rounds to
// 1, so T is (dx, 1, dz) exactly and T x (0, 1, 0) = (-dz, 0, dx), whose
// length lies on the other side of the bound from its float rounding.
TEST_F(ModelTest, SideLengthIsComparedWithTheBoundUnrounded) {
    struct Case {
        const char* name;
        float dx, dz;
        bool keepsFirst;
    } cases[] = {
        // 1.0000000137e-4, which rounds to 9.99999975e-5 as a float.
        {"just above the bound", 3.00036263e-05f, 9.53927811e-05f, true},
        // 9.99999999e-5, which rounds to 1.00000005e-4 as a float.
        {"just below the bound", 3.04261794e-05f, 9.52588452e-05f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double exact = sqrt((double)c.dx * c.dx + (double)c.dz * c.dz);
        const float rounded = sqrtf(c.dz * c.dz + c.dx * c.dx);
        ASSERT_EQ(exact > 0.0001, c.keepsFirst);
        ASSERT_EQ((double)rounded > 0.0001, !c.keepsFirst) << "the float falls across the bound";

        ExplosionScene scene(ModelParams("1"));
        ASSERT_TRUE(scene.Ready());
        kivQEntityRef* entity = SpawnPlaced(scene, {0.0f, 0.0f, 0.0f}, 100);
        ASSERT_NE(entity, nullptr);
        ref::WorldSetCamera(c.dx, 1.0f, c.dz);
        RenderOnly(entity);
        ASSERT_EQ(ref::ModelDraws().size(), 1u);
        const float* m = ref::ModelDraws()[0].matrix;
        SCOPED_TRACE(MatrixText(m));
        // size 2 * sizeScale 1 * 0.5: the rows are the unit vectors.
        EXPECT_EQ(m[0], c.dx);
        EXPECT_EQ(m[1], 1.0f);
        EXPECT_EQ(m[2], c.dz);
        if (c.keepsFirst) {
            // R = (-dz, 0, dx) / |(dx, dz)|, horizontal.
            EXPECT_NEAR(m[4], -c.dz / exact, 1e-6);
            EXPECT_EQ(m[5], 0.0f);
            EXPECT_NEAR(m[6], c.dx / exact, 1e-6);
        } else {
            // R = T x (0, 0, 1) = (1, -dx, 0), almost unit length.
            EXPECT_NEAR(m[4], 1.0, 1e-6);
            EXPECT_NEAR(m[5], -c.dx, 1e-9);
            EXPECT_EQ(m[6], 0.0f);
        }
    }
}

struct GrowCase {
    int32_t elapsed;
    float scale;  // of the full size
};

void PrintTo(const GrowCase& c, std::ostream* os) {
    *os << "elapsed " << c.elapsed;
}

class ModelGrowth : public ModelTest, public ::testing::WithParamInterface<GrowCase> {};

// Camera-facing models grow from nothing; grow_from plays no part.
TEST_P(ModelGrowth, ScalesTheAxesFromNothing) {
    const GrowCase& c = GetParam();
    ExplosionScene scene(ModelParams("1", {{"grow", "1000"}, {"grow_from", "0.9"}}));
    ASSERT_TRUE(scene.Ready());
    const Vec position = {1.0f, 2.0f, 3.0f};
    kivQEntityRef* entity = SpawnPlaced(scene, position, c.elapsed);
    ASSERT_NE(entity, nullptr);
    ref::WorldSetCamera(1.0f, 2.0f, 13.0f);
    RenderOnly(entity);
    ASSERT_EQ(ref::ModelDraws().size(), 1u);
    const float s = c.scale;
    ExpectPlacement(ref::ModelDraws()[0].matrix, {0, 0, s}, {-s, 0, 0}, {0, -s, 0}, position,
                    1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Model, ModelGrowth,
                         ::testing::Values(GrowCase{0, 0.0f}, GrowCase{250, 0.25f},
                                           GrowCase{500, 0.5f}, GrowCase{999, 0.999f},
                                           GrowCase{1000, 1.0f}, GrowCase{1500, 1.0f}));

class ModelRoll : public ModelTest, public ::testing::WithParamInterface<float> {};

// A positive roll turns R and U about T, which stays; zero or a negative
// roll leaves them.
TEST_P(ModelRoll, TurnsTheSideAxesAboutTheLineOfSight) {
    const float roll = GetParam();
    ExplosionScene scene(ModelParams("1"));
    ASSERT_TRUE(scene.Ready());
    const Vec position = {1.0f, 2.0f, 3.0f};
    kivQEntityRef* entity = SpawnPlaced(scene, position, 100, roll);
    ASSERT_NE(entity, nullptr);
    ref::WorldSetCamera(1.0f, 2.0f, 13.0f);
    RenderOnly(entity);
    ASSERT_EQ(ref::ModelDraws().size(), 1u);

    // Unrolled: R = (-1, 0, 0), U = (0, -1, 0); turned, R goes towards U.
    const float angle = roll > 0.0f ? roll : 0.0f;
    const float c = cosf(angle);
    const float s = sinf(angle);
    ExpectPlacement(ref::ModelDraws()[0].matrix, {0, 0, 1}, {-c, -s, 0}, {s, -c, 0}, position,
                    1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Model, ModelRoll,
                         ::testing::Values(0.0f, -0.5f, 0.3f, HALF_PI, 2.5f, 6.0f));

// The camera is asked again on every frame for every camera-facing entity,
// so each draw faces where the camera is now.
TEST_F(ModelTest, EveryFrameFacesTheCurrentCamera) {
    ExplosionScene scene(ModelParams("1", {{"duration", "100000"}}));
    ASSERT_TRUE(scene.Ready());
    const Vec positions[] = {{0, 0, 0}, {10, 0, 0}, {0, 5, -10}};
    for (const Vec& position : positions) {
        ASSERT_NE(SpawnPlaced(scene, position, 0), nullptr);
    }
    const Vec cameras[] = {{0, 0, 100}, {100, 20, 0}, {-50, -50, 30}, {3, 200, 7}};
    ref::TimerSetFrameTime(40);
    for (const Vec& camera : cameras) {
        SCOPED_TRACE("camera at " + std::to_string(camera.x) + ", " + std::to_string(camera.y) +
                     ", " + std::to_string(camera.z));
        ref::WorldSetCamera(camera.x, camera.y, camera.z);
        ref::CallLogClear();
        ref::ModelDrawsClear();
        ref::WorldRunFrame();
        EXPECT_EQ(ref::CallLogCount("kivQWorld_GetClientCamera"), 3u);
        ASSERT_EQ(ref::ModelDraws().size(), 3u);
        for (const ref::ModelDraw& draw : ref::ModelDraws()) {
            const float* m = draw.matrix;
            const double dx = camera.x - m[12], dy = camera.y - m[13], dz = camera.z - m[14];
            const double length = sqrt(dx * dx + dy * dy + dz * dz);
            EXPECT_NEAR(m[0], dx / length, 1e-5);
            EXPECT_NEAR(m[1], dy / length, 1e-5);
            EXPECT_NEAR(m[2], dz / length, 1e-5);
        }
    }
}

// With the camera exactly at a camera-facing entity there is no direction
// to face: that frame's draw is skipped, and nothing non-finite reaches the
// host. The entity lives on and is drawn once the camera moves.
TEST_F(ModelTest, CameraAtTheEntitySkipsTheDraw) {
    ExplosionScene scene(ModelParams("1"));
    ASSERT_TRUE(scene.Ready());
    const Vec position = {1.0f, 2.0f, 3.0f};
    kivQEntityRef* entity = SpawnPlaced(scene, position, 100);
    ASSERT_NE(entity, nullptr);
    ref::WorldSetCamera(position.x, position.y, position.z);

    RenderOnly(entity);
    EXPECT_EQ(ref::CallLogFunctions(), std::vector<std::string>{"kivQWorld_GetClientCamera"});
    EXPECT_TRUE(ref::ModelDraws().empty());
    EXPECT_EQ(ref::MatrixStackDepth(), 0);

    ref::TimerSetFrameTime(40);
    ref::WorldRunFrame();
    ASSERT_TRUE(test::IsAlive(entity));
    EXPECT_EQ(RecordOf(entity)->elapsed, 140);
    EXPECT_TRUE(ref::ModelDraws().empty());

    ref::WorldSetCamera(position.x, position.y, position.z + 10.0f);
    RenderOnly(entity);
    ASSERT_EQ(ref::ModelDraws().size(), 1u);
    ExpectPlacement(ref::ModelDraws()[0].matrix, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, position,
                    1e-6f);
    EXPECT_TRUE(ref::ShaderErrors().empty());
}

}  // namespace
