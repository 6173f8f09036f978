// Spawning explosion entities from event transforms, driven through the
// built module: the order of host calls and random values, placement and
// turn of the axes, the pull towards the camera, the header and record
// fields each mode writes, and the spawns the host's failures drop.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "code/customs/cusExplode/cusExplode.h"
#include "tests/support/FrameHelpers.h"
#include "tests/support/HostFixture.h"
#include "tests/support/VirtualSlots.h"

namespace {

using test::EventTransform;
using test::ExplosionScene;
using test::ParamList;
using test::RecordOf;

// These names are compared whole with the entries of the reference host's call log, so a name that
// differs from the log's spelling shows up as a missing call.
const std::string RAND = "kivRandom_Rand";
const std::string BOX = "kivQModel_GetModelBox";
const std::string CAMERA = "kivQWorld_GetClientCamera";
const std::string CREATE = "kivQWorld_CreateEntity";
const std::string DATA = "kivQWorld_GetEntityData";
const std::string DESTROY = "kivQWorld_DestroyEntity";

const float RANDOM_TO_TURN = 0.00019175345f;  // 2 pi / 32767 in single precision
const unsigned char GARBAGE = 0xCD;           // what the reference world fills new blocks with
const float TOLERANCE = 1e-5f;

// Event with rows a, b, c and position p; the fourth column holds values
// that nothing may read.
EventTransform Event(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c,
                     const D3DXVECTOR3& p) {
    // A plain affine matrix would hold 0, 0, 0, 1 in its fourth column. Here it holds 7, -8, 9, 0,
    // so code that multiplied by the whole matrix or divided by w would give visibly different
    // rows or positions.
    EventTransform event = {
        {a.x, a.y, a.z, 7.0f, b.x, b.y, b.z, -8.0f, c.x, c.y, c.z, 9.0f, p.x, p.y, p.z, 0.0f}};
    return event;
}

// The header fields at the offsets the host reads them from.
struct HeaderFields {
    // Offsets 0, 8, 20 and 32. The two vectors take 12 bytes each, so the extent ends exactly
    // where the callback starts. Bytes 4 to 7 are not looked at.
    uint32_t flags;
    D3DXVECTOR3 position;
    D3DXVECTOR3 extent;
    kivQEntityCallback callback;
};

// Copies from fixed byte offsets instead of reading members, so a change in the compiled layout of
// the header fails the tests rather than moving along with them. memcpy also avoids reading the
// bytes through a pointer of the wrong type.
HeaderFields ReadHeader(const kivQEntityRef* entity) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(entity);
    HeaderFields header;
    memcpy(&header.flags, bytes + 0, sizeof header.flags);
    memcpy(&header.position, bytes + 8, sizeof header.position);
    memcpy(&header.extent, bytes + 20, sizeof header.extent);
    memcpy(&header.callback, bytes + 32, sizeof header.callback);
    return header;
}

// True when none of the `size` bytes at `start` was written since creation.
bool IsUnset(const void* start, size_t size) {
    // Relies on the reference world's fill value. A field written with bytes that happen to equal
    // the fill would pass as unset, and a size of zero gives true.
    const unsigned char* bytes = static_cast<const unsigned char*>(start);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != GARBAGE) {
            return false;
        }
    }
    return true;
}

// Turns down NaN and both infinities in any one component.
bool IsFinite(const D3DXVECTOR3& v) {
    return isfinite(v.x) && isfinite(v.y) && isfinite(v.z);
}

// A tolerance of zero demands equal values, though -0 still matches 0. A NaN in the actual vector
// fails whatever the tolerance, because no comparison with NaN holds.
void ExpectVectorNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected,
                      float tolerance = TOLERANCE) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectVectorEq(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected) {
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
}

// Rows 0 to 2 are the axes and row 3 the translation. The tolerance covers the first three values
// alone; w is compared exactly, 0 for an axis and 1 for the translation.
void ExpectRowNear(const Matrix4& m, int row, const D3DXVECTOR3& xyz, float w,
                   float tolerance = TOLERANCE) {
    SCOPED_TRACE(testing::Message() << "transform row " << row);
    const float* r = m.m + 4 * row;
    ExpectVectorNear(D3DXVECTOR3(r[0], r[1], r[2]), xyz, tolerance);
    EXPECT_EQ(r[3], w);
}

D3DXVECTOR3 Sum(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(a.x + b.x, a.y + b.y, a.z + b.z);
}

// v turned by `angle` about the direction of `axis`, in the sense of the
// toolkit's rotation: v cos + (k x v) sin + k (k . v)(1 - cos).
D3DXVECTOR3 Turned(const D3DXVECTOR3& v, const D3DXVECTOR3& axis, float angle) {
    // Works in double, so the expected value adds next to no rounding of its own to the
    // comparison. The axis is normalised here because callers pass rows of length 2, 3 and 0.5; a
    // zero axis would divide by zero, so it must not be passed.
    double length =
        sqrt((double)axis.x * axis.x + (double)axis.y * axis.y + (double)axis.z * axis.z);
    double kx = axis.x / length, ky = axis.y / length, kz = axis.z / length;
    double c = cos(angle), s = sin(angle);
    double dot = kx * v.x + ky * v.y + kz * v.z;
    // The cross product k x v fixes the sense of the turn. With v = (2,0,0), axis (0,3,0) and
    // angle 0.9588, k is (0,1,0), the dot product 0 and the cross product (0,0,-2), which gives
    // about (1.149, 0, -1.637). A vector along the axis has a zero cross product and comes back
    // unchanged, since v cos + v (1 - cos) = v.
    double cx = ky * v.z - kz * v.y, cy = kz * v.x - kx * v.z, cz = kx * v.y - ky * v.x;
    return D3DXVECTOR3((float)(v.x * c + cx * s + kx * dot * (1 - c)),
                       (float)(v.y * c + cy * s + ky * dot * (1 - c)),
                       (float)(v.z * c + cz * s + kz * dot * (1 - c)));
}

// The one entity in the world, or null with a failure.
kivQEntityRef* OnlyEntity() {
    // EXPECT_EQ records the failure but lets the test run on, so the size is tested again before
    // indexing. Callers must check for null before they read the record.
    std::vector<kivQEntityRef*> entities = ref::WorldEntities();
    EXPECT_EQ(entities.size(), 1u);
    return entities.size() == 1 ? entities[0] : nullptr;
}

// A fresh host for one case of a table. The leak tracker is kept, so the
// fixture still sees what every case left behind.
void FreshHost() {
    // Table loops call this first in each pass, when the previous pass's scene is already out of
    // scope. Without it, entities of earlier cases would break the checks for a single entity and
    // for the name entity#1.
    ref::ResetHost(false);
}

void SetBox(const std::string& model, const D3DXVECTOR3& low, const D3DXVECTOR3& high) {
    const float lowXyz[3] = {low.x, low.y, low.z};
    const float highXyz[3] = {high.x, high.y, high.z};
    ref::ModelSetBox(model, lowXyz, highXyz);
}

// What a replaced InitEntity was handed.
struct InitCall {
    // The vectors are copies because NoteInit receives references and the test looks at the values
    // after the spawn has returned. The data pointer is kept just to compare its address.
    int count;
    const void* self;
    const kivQExplosionData* data;
    D3DXVECTOR3 axisX, axisY, axisZ, position;
};

// Global because NoteInit is entered through a virtual table slot and has no other way to reach
// the test. It keeps its contents between calls, so a test must reset it before spawning.
InitCall initCall;

// Stands in for a derived class's InitEntity: notes its arguments and
// leaves the record as the host gave it.
void TEST_MEMBER_CALL NoteInit(kivExplodeClass* self, kivQExplosionData* data, D3DXVECTOR3& axisX,
                               D3DXVECTOR3& axisY, D3DXVECTOR3& axisZ, D3DXVECTOR3& position) {
    // Counting, rather than setting a flag, lets the test tell a single call from a repeated one.
    ++initCall.count;
    initCall.self = self;
    initCall.data = data;
    initCall.axisX = axisX;
    initCall.axisY = axisY;
    initCall.axisZ = axisZ;
    initCall.position = position;
}

using SpawnTest = test::HostTest;

}  // namespace

// The expected lists follow from the parameters. A rotate of 1 to 3 draws a turn before creation,
// any non-zero sprite asks for the camera, and a model adds the box query in camera-facing mode
// alone. After the data call comes the size draw, then a roll draw if the mode is camera-facing
// and rotate is not zero.
TEST_F(SpawnTest, HostCallsAndRandomValuesComeInOrder) {
    struct Case {
        const char* name;
        ParamList params;
        std::vector<std::string> calls;
    } cases[] = {
        {"fixed, no turn", {{"sprite", "0"}, {"rotate", "0"}}, {CREATE, DATA, RAND}},
        {"fixed, turn", {{"sprite", "0"}, {"rotate", "1"}}, {RAND, CREATE, DATA, RAND}},
        {"fixed with a model asks neither box nor camera",
         {{"sprite", "0"}, {"rotate", "3"}, {"model", "crate"}},
         {RAND, CREATE, DATA, RAND}},
        {"fixed, rotate 7 is no turn", {{"sprite", "0"}, {"rotate", "7"}}, {CREATE, DATA, RAND}},
        {"facing, no turn", {{"sprite", "1"}, {"rotate", "0"}}, {CAMERA, CREATE, DATA, RAND}},
        {"facing, turn and roll",
         {{"sprite", "1"}, {"rotate", "2"}},
         {RAND, CAMERA, CREATE, DATA, RAND, RAND}},
        {"facing with a model",
         {{"sprite", "1"}, {"rotate", "1"}, {"model", "crate"}},
         {RAND, BOX, CAMERA, CREATE, DATA, RAND, RAND}},
        // No turn, but a non-zero rotate still rolls.
        {"facing, rotate 7",
         {{"sprite", "1"}, {"rotate", "7"}},
         {CAMERA, CREATE, DATA, RAND, RAND}},
        {"facing, rotate -1",
         {{"sprite", "-1"}, {"rotate", "-1"}},
         {CAMERA, CREATE, DATA, RAND, RAND}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshHost();
        ExplosionScene scene(c.params);
        ASSERT_TRUE(scene.Ready());
        // Cleared once the scene is ready, so host calls made while setting it up cannot mix with
        // those of the spawn.
        ref::CallLogClear();

        EXPECT_EQ(test::Spawn(scene.Class(), EventTransform::At(1, 2, 3)), 0);

        // Compares the whole sequence, so an extra, missing or swapped call fails. The loop below
        // then checks arguments of the calls that did happen.
        EXPECT_EQ(ref::CallLogFunctions(), c.calls);
        for (const ref::HostCall& call : ref::CallLog()) {
            if (call.function == CREATE) {
                // The record's own size: larger than 128 bytes with 8-byte pointers.
                const std::vector<std::string> expected = {
                    "0", std::to_string(sizeof(kivQExplosionData)), "0"};
                EXPECT_EQ(call.args, expected);
            } else if (call.function == DATA) {
                EXPECT_EQ(call.args, std::vector<std::string>{"entity#1"});
            } else if (call.function == BOX) {
                // Compares the first argument alone, the model handle. at() throws if the call was
                // logged without arguments, instead of reading past the end.
                EXPECT_EQ(call.args.at(0), "model#1");
            }
        }
        EXPECT_EQ(ref::WorldEntityCount(), 1);
    }
}

// The scripts put opposite extremes next to each other so that a swap shows. In the first case
// 5000 goes to the turn, 0 to the size (1 - 20% = 0.8) and 32767 to the roll. With size and roll
// exchanged the results would be 1.2 and 0.
TEST_F(SpawnTest, RandomValuesGoToTurnSizeAndRollInThatOrder) {
    // The largest draw gives a full turn, about 6.2832. It is computed from the shared factor so
    // that it is rounded like a single-precision product.
    const float roll32767 = 32767.0f * RANDOM_TO_TURN;
    struct Case {
        const char* name;
        const char* sprite;
        const char* rotate;
        std::vector<uint32_t> script;
        float sizeScale;
        float roll;
        size_t draws;
    } cases[] = {
        {"facing, turn: turn, size, roll", "1", "1", {5000, 0, 32767}, 0.8f, roll32767, 3},
        {"facing, rotate 7: size, roll", "1", "7", {0, 32767}, 0.8f, roll32767, 2},
        {"facing, rotate 0: size only", "1", "0", {32767, 0}, 1.2f, 0.0f, 1},
        {"fixed, turn: turn, size", "0", "2", {5000, 32767, 0}, 1.2f, 0.0f, 2},
        {"fixed, rotate 0: size only", "0", "0", {0, 32767}, 0.8f, 0.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshHost();
        ExplosionScene scene({{"sprite", c.sprite}, {"rotate", c.rotate}, {"size_var", "20"}});
        ASSERT_TRUE(scene.Ready());
        // Set just before the spawn, so the first scripted value meets the spawn's own first draw.
        ref::RandomScript(c.script);
        ref::CallLogClear();

        EXPECT_EQ(test::Spawn(scene.Class(), EventTransform::At(0, 0, 0)), 0);

        // Catches a draw whose value is thrown away. With rotate 0 in camera-facing mode a stray
        // second draw of 0 would leave the roll at 0 and pass the checks below.
        EXPECT_EQ(ref::CallLogCount(RAND), c.draws);
        kivQEntityRef* entity = OnlyEntity();
        ASSERT_NE(entity, nullptr);
        const kivQExplosionData* data = RecordOf(entity);
        EXPECT_NEAR(data->sizeScale, c.sizeScale, 1e-6f);
        EXPECT_FLOAT_EQ(data->roll, c.roll);
    }
}

// Size 2 means a scale of half the size, 1, so the rows reach the transform unchanged. The
// position is the origin plus row 1, (0,1,0). These products and sums of 0 and 1 are exact in
// single precision, so the checks use no tolerance.
TEST_F(SpawnTest, FixedModeRecordAndHeaderForAnIdentityEvent) {
    ExplosionScene scene({{"sprite", "0"}, {"size", "2"}, {"height", "0"}, {"rotate", "0"}});
    ASSERT_TRUE(scene.Ready());
    ref::CallLogClear();

    EXPECT_EQ(test::Spawn(scene.Class(), EventTransform::At(0, 0, 0)), 0);

    kivQEntityRef* entity = OnlyEntity();
    ASSERT_NE(entity, nullptr);
    const HeaderFields header = ReadHeader(entity);
    EXPECT_EQ(header.flags, 0x00100000u);
    ExpectVectorEq(header.position, D3DXVECTOR3(0, 1, 0));
    // The extent is 10 here at size 2 and also at size 1 in the camera-facing test, so it does not
    // follow the size parameter.
    ExpectVectorEq(header.extent, D3DXVECTOR3(10, 10, 10));
    EXPECT_NE(header.callback, nullptr);

    const kivQExplosionData* data = RecordOf(entity);
    // The model's X axis follows the event's row 1, Y row 2 and Z row 0.
    ExpectRowNear(data->transform, 0, D3DXVECTOR3(0, 1, 0), 0.0f, 0.0f);
    ExpectRowNear(data->transform, 1, D3DXVECTOR3(0, 0, 1), 0.0f, 0.0f);
    ExpectRowNear(data->transform, 2, D3DXVECTOR3(1, 0, 0), 0.0f, 0.0f);
    ExpectRowNear(data->transform, 3, D3DXVECTOR3(0, 1, 0), 1.0f, 0.0f);
    ExpectVectorEq(data->position, D3DXVECTOR3(0, 1, 0));
    // The span covers three vectors starting at axisX, which takes axisY and axisZ to lie directly
    // behind it.
    EXPECT_TRUE(IsUnset(&data->axisX, 3 * sizeof(D3DXVECTOR3))) << "axes are camera-facing only";
    EXPECT_EQ(data->elapsed, 0);
    EXPECT_EQ(data->roll, 0.0f);
    EXPECT_EQ(data->sizeScale, 1.0f);
    EXPECT_EQ(static_cast<void*>(data->owner), static_cast<void*>(scene.Class()));
}

// The position is the event's position, plus height on the world y, plus the unscaled row 1. In
// the turned case (5,0,5) becomes (5,3,5) and then (6,3,5); a height measured along row 1 would
// give x = 9. In the last case 1 + 0.5 + 2 = 3.5, although the same row enters the transform
// scaled by 1.5 as (0,3,0).
TEST_F(SpawnTest, FixedModePlacement) {
    struct Case {
        const char* name;
        EventTransform event;
        const char* height;
        const char* size;
        D3DXVECTOR3 position;
        D3DXVECTOR3 rows[3];  // transform rows 0-2
    } cases[] = {
        {"height is added to the world y",
         Event({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 0, 5}),
         "3",
         "2",
         {5, 4, 5},
         {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},
        {"height stays on the world y when the event is turned",
         Event({0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {5, 0, 5}),
         "3",
         "2",
         {6, 3, 5},
         {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},
        {"axes keep their length and are scaled by half the size",
         Event({1, 2, 3}, {0, 2, 0}, {4, 5, 6}, {1, 1, 1}),
         "0.5",
         "3",
         {1, 3.5f, 1},
         {{0, 3, 0}, {6, 7.5f, 9}, {1.5f, 3, 4.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshHost();
        ExplosionScene scene(
            {{"sprite", "0"}, {"rotate", "0"}, {"height", c.height}, {"size", c.size}});
        ASSERT_TRUE(scene.Ready());

        EXPECT_EQ(test::Spawn(scene.Class(), c.event), 0);

        kivQEntityRef* entity = OnlyEntity();
        ASSERT_NE(entity, nullptr);
        const kivQExplosionData* data = RecordOf(entity);
        ExpectVectorNear(data->position, c.position);
        // The record's position may differ from the expected one by rounding, but the header must
        // carry exactly the same value.
        ExpectVectorEq(ReadHeader(entity).position, data->position);
        for (int row = 0; row < 3; ++row) {
            ExpectRowNear(data->transform, row, c.rows[row], 0.0f);
        }
        ExpectRowNear(data->transform, 3, c.position, 1.0f);
    }
}

// The chosen row stays, the other two turn about it by the drawn angle, and
// the turned row 1 is what the position is offset by.
TEST_F(SpawnTest, RandomTurnAboutTheChosenRow) {
    // The rows have three different lengths, so normalising one or mixing two up changes the
    // result. The position has no zero component, which exposes a lost or misplaced offset.
    const D3DXVECTOR3 a(2, 0, 0), b(0, 3, 0), c(0, 0, 0.5f), p(10, 20, 30);
    struct Case {
        const char* rotate;
        bool turns;
        // Read only when turns is set; the cases without a turn leave it at its default.
        D3DXVECTOR3 axis;
    } cases[] = {
        {"1", true, b},   {"2", true, c},    {"3", true, a},   {"0", false, {}},
        {"7", false, {}}, {"-1", false, {}}, {"4", false, {}},
    };
    const uint32_t n = 5000;
    // 5000 draws an angle of about 0.9588 radians, or 55 degrees. It is far from a multiple of a
    // quarter turn, so a wrong sense of rotation or swapped sine and cosine cannot give the same
    // rows.
    const float angle = (float)n * RANDOM_TO_TURN;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "rotate " << k.rotate);
        FreshHost();
        // Size 2 leaves the rows unscaled in the transform.
        ExplosionScene scene({{"sprite", "0"}, {"rotate", k.rotate}, {"size", "2"}});
        ASSERT_TRUE(scene.Ready());
        // Scripts the turn alone. The size draw that follows is left to the host, since the size
        // factor does not reach the rows or the position checked here.
        ref::RandomScript({n});
        ref::CallLogClear();

        EXPECT_EQ(test::Spawn(scene.Class(), Event(a, b, c, p)), 0);

        // Two draws are turn and size, one is the size alone. Fixed mode draws no roll, even for
        // the non-zero rotate values that do not turn.
        EXPECT_EQ(ref::CallLogCount(RAND), k.turns ? 2u : 1u);
        kivQEntityRef* entity = OnlyEntity();
        ASSERT_NE(entity, nullptr);
        const kivQExplosionData* data = RecordOf(entity);
        // Turning the axis row about itself returns it unchanged, so the formula can be applied to
        // all three rows. For rotate 1 the position stays p + b = (10,23,30). For rotate 2, b
        // becomes about (-2.455, 1.724, 0) and the position about (7.545, 21.724, 30).
        const D3DXVECTOR3 b2 = k.turns ? Turned(b, k.axis, angle) : b;
        const D3DXVECTOR3 c2 = k.turns ? Turned(c, k.axis, angle) : c;
        const D3DXVECTOR3 a2 = k.turns ? Turned(a, k.axis, angle) : a;
        ExpectRowNear(data->transform, 0, b2, 0.0f);
        ExpectRowNear(data->transform, 1, c2, 0.0f);
        ExpectRowNear(data->transform, 2, a2, 0.0f);
        ExpectVectorNear(data->position, Sum(p, b2));
        ExpectVectorEq(ReadHeader(entity).position, data->position);
    }
}

// In camera-facing mode the spawn point moves by r towards the camera before
// row 1 is added; without a model r is an eighth of size * 50.
TEST_F(SpawnTest, CameraFacingPullWithoutAModel) {
    // Size 1 gives 50 / 8 = 6.25. In the slanted case the camera lies (30,40,0) away from the
    // spawn point, a distance of 50, so the direction is (0.6,0.8,0) and the pull (3.75,5,0). From
    // (1,1,1) that leads to (4.75,6,1), and adding row 1 gives (4.75,7,1).
    struct Case {
        const char* name;
        const char* size;
        const char* height;
        EventTransform event;
        D3DXVECTOR3 camera;
        // Height, pull and row 1 apply in this order, and the last two cases tell the orders
        // apart. With height added first, the camera at y 3 is level with the point and the pull
        // runs purely along z. Adding row 1 before the pull would tilt the direction in the final
        // case and give a z of about 1.875 instead of 2.
        D3DXVECTOR3 position;
    } cases[] = {
        {"size 1: 6.25 along z", "1", "0", EventTransform::At(0, 0, 0), {0, 0, 100}, {0, 1, 6.25f}},
        {"size 2: 12.5 along x", "2", "0", EventTransform::At(0, 0, 0), {100, 0, 0}, {12.5f, 1, 0}},
        {"camera behind", "1", "0", EventTransform::At(0, 0, 0), {0, 0, -50}, {0, 1, -6.25f}},
        {"slanted", "1", "0", EventTransform::At(1, 1, 1), {31, 41, 1}, {4.75f, 7, 1}},
        {"height before pull", "1", "3", EventTransform::At(0, 0, 0), {0, 3, 100}, {0, 4, 6.25f}},
        {"row 1 after pull",
         "1",
         "0",
         Event({1, 0, 0}, {0, 0, 2}, {0, 1, 0}, {0, 0, 0}),
         {100, 0, 0},
         {6.25f, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshHost();
        ExplosionScene scene(
            {{"sprite", "1"}, {"rotate", "0"}, {"size", c.size}, {"height", c.height}});
        ASSERT_TRUE(scene.Ready());
        ref::WorldSetCamera(c.camera.x, c.camera.y, c.camera.z);

        EXPECT_EQ(test::Spawn(scene.Class(), c.event), 0);

        kivQEntityRef* entity = OnlyEntity();
        ASSERT_NE(entity, nullptr);
        const kivQExplosionData* data = RecordOf(entity);
        ExpectVectorNear(data->position, c.position, 1e-4f);
        ExpectVectorEq(ReadHeader(entity).position, data->position);
    }
}

// With a model r is an eighth of the largest side of the model's own box,
// whatever the size.
TEST_F(SpawnTest, CameraFacingPullWithAModel) {
    // The largest side is divided by 8: 8 gives 1, 16 gives 2, 24 gives 3. The box off the origin
    // has sides 4, 1 and 2 and gives 0.5; taking the high corner instead of the side length would
    // give 1.75. Size 10 without a model would pull by 62.5.
    struct Case {
        const char* name;
        const char* size;
        D3DXVECTOR3 low, high;
        float pull;
    } cases[] = {
        {"box 8 x 2 x 4", "1", {-4, -1, -2}, {4, 1, 2}, 1.0f},
        {"box 8 x 2 x 4, size 10", "10", {-4, -1, -2}, {4, 1, 2}, 1.0f},
        {"tallest in y", "1", {0, 0, 0}, {1, 16, 2}, 2.0f},
        {"deepest in z", "1", {-1, -1, -12}, {1, 1, 12}, 3.0f},
        {"off the origin", "1", {10, 10, 10}, {14, 11, 12}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshHost();
        ExplosionScene scene(
            {{"sprite", "1"}, {"rotate", "0"}, {"model", "crate"}, {"size", c.size}});
        ASSERT_TRUE(scene.Ready());
        // Set after the scene is ready, which works because the box is queried during the spawn
        // itself.
        SetBox("crate", c.low, c.high);
        // The camera lies straight along z from the spawn point, so the whole pull lands in z and
        // row 1 accounts for the y of 1.
        ref::WorldSetCamera(0, 0, 100);

        EXPECT_EQ(test::Spawn(scene.Class(), EventTransform::At(0, 0, 0)), 0);

        kivQEntityRef* entity = OnlyEntity();
        ASSERT_NE(entity, nullptr);
        ExpectVectorNear(RecordOf(entity)->position, D3DXVECTOR3(0, 1, c.pull), 1e-4f);
    }
}

TEST_F(SpawnTest, CameraFacingRecordAndHeader) {
    ExplosionScene scene({{"sprite", "1"}, {"rotate", "0"}, {"size", "1"}});
    ASSERT_TRUE(scene.Ready());

    // The rows are neither unit length nor perpendicular, so normalising them would show. Size 1
    // would halve them in fixed mode; here the axes must arrive unscaled.
    const D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6), c(7, 8, 9);
    EXPECT_EQ(test::Spawn(scene.Class(), Event(a, b, c, D3DXVECTOR3(0, 0, 0))), 0);

    kivQEntityRef* entity = OnlyEntity();
    ASSERT_NE(entity, nullptr);
    const HeaderFields header = ReadHeader(entity);
    EXPECT_EQ(header.flags, 0x00100000u);
    ExpectVectorEq(header.extent, D3DXVECTOR3(10, 10, 10));
    EXPECT_NE(header.callback, nullptr);

    const kivQExplosionData* data = RecordOf(entity);
    ExpectVectorEq(header.position, data->position);
    // No camera is placed in this test, so the expected 6.25 along z relies on the fresh host's
    // own camera lying on the positive z axis.
    ExpectVectorNear(data->position, D3DXVECTOR3(4, 5, 6 + 6.25f), 1e-4f);
    // The same assignment as in fixed mode: X takes row 1, Y row 2 and Z row 0.
    ExpectVectorEq(data->axisX, b);
    ExpectVectorEq(data->axisY, c);
    ExpectVectorEq(data->axisZ, a);
    EXPECT_TRUE(IsUnset(&data->transform, sizeof data->transform))
        << "the transform is for fixed mode only";
    EXPECT_EQ(data->elapsed, 0);
    EXPECT_EQ(data->roll, 0.0f);
    EXPECT_EQ(data->sizeScale, 1.0f);
    EXPECT_EQ(static_cast<void*>(data->owner), static_cast<void*>(scene.Class()));
}

// The factor spreads evenly over 1 -+ size_var percent, in both modes, and
// never reaches the fixed-mode transform.
TEST_F(SpawnTest, SizeScaleSpread) {
    // The draw maps linearly from 0..32767 to the range of factors. With size_var 20, n = 8192
    // gives 0.8 + 0.4 * 8192 / 32767, about 0.900003, which is why that case has the wider
    // tolerance. At 100 percent the factor runs from 0 to 2.
    struct Case {
        const char* sizeVar;
        uint32_t n;
        float expected;
        float tolerance;
    } cases[] = {
        {"0", 0, 1.0f, 0.0f},    {"0", 32767, 1.0f, 0.0f},    {"0", 12345, 1.0f, 0.0f},
        {"20", 0, 0.8f, 1e-6f},  {"20", 32767, 1.2f, 1e-6f},  {"20", 8192, 0.9f, 1e-4f},
        {"100", 0, 0.0f, 1e-6f}, {"100", 32767, 2.0f, 1e-6f},
    };
    for (const char* sprite : {"0", "1"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "sprite " << sprite << " size_var " << c.sizeVar << " n " << c.n);
            FreshHost();
            ExplosionScene scene(
                {{"sprite", sprite}, {"rotate", "0"}, {"size", "2"}, {"size_var", c.sizeVar}});
            ASSERT_TRUE(scene.Ready());
            // One value is enough because rotate 0 draws neither a turn nor a roll.
            ref::RandomScript({c.n});

            EXPECT_EQ(test::Spawn(scene.Class(), EventTransform::At(0, 0, 0)), 0);

            kivQEntityRef* entity = OnlyEntity();
            ASSERT_NE(entity, nullptr);
            const kivQExplosionData* data = RecordOf(entity);
            // A tolerance of zero marks the cases with size_var 0, where the factor must be
            // exactly 1 whatever was drawn.
            if (c.tolerance == 0.0f) {
                EXPECT_EQ(data->sizeScale, c.expected);
            } else {
                EXPECT_NEAR(data->sizeScale, c.expected, c.tolerance);
            }
            // Size 2 keeps the row at unit length. A transform that took in the factor would show
            // (0,2,0) for a factor of 2 and a zero row for a factor of 0.
            if (sprite[0] == '0') {
                ExpectRowNear(data->transform, 0, D3DXVECTOR3(0, 1, 0), 0.0f, 0.0f);
            }
        }
    }
}

// The turn draw, box and camera queries come before creation, so they are spent even when it
// fails. After the failure nothing follows: no data request, no size draw and no destroy call, as
// there is no entity to destroy.
TEST_F(SpawnTest, FailedEntityCreationDropsTheSpawn) {
    struct Case {
        const char* name;
        ParamList params;
        std::vector<std::string> calls;
    } cases[] = {
        {"fixed, no turn", {{"sprite", "0"}, {"rotate", "0"}}, {CREATE}},
        {"fixed, turn", {{"sprite", "0"}, {"rotate", "1"}}, {RAND, CREATE}},
        {"facing, turn", {{"sprite", "1"}, {"rotate", "2"}}, {RAND, CAMERA, CREATE}},
        {"facing with a model",
         {{"sprite", "1"}, {"rotate", "0"}, {"model", "crate"}},
         {BOX, CAMERA, CREATE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshHost();
        ExplosionScene scene(c.params);
        ASSERT_TRUE(scene.Ready());
        // Makes a single creation fail, so the second spawn in the same pass goes through.
        ref::WorldFailEntityCreation(1);
        ref::CallLogClear();

        // A dropped spawn also returns 0, so the caller cannot tell it from a successful one; the
        // drop shows in the call log and the entity count.
        EXPECT_EQ(test::Spawn(scene.Class(), EventTransform::At(0, 0, 0)), 0);

        EXPECT_EQ(ref::CallLogFunctions(), c.calls);
        EXPECT_EQ(ref::WorldEntityCount(), 0);

        // Nothing of the dropped spawn lingers into the next one.
        ref::CallLogClear();
        EXPECT_EQ(test::Spawn(scene.Class(), EventTransform::At(0, 0, 0)), 0);
        EXPECT_EQ(ref::CallLogCount(CREATE), 1u);
        EXPECT_EQ(ref::CallLogCount(DATA), 1u);
        kivQEntityRef* entity = OnlyEntity();
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(RecordOf(entity)->elapsed, 0);
    }
}

// An entity without its record could never be aged or drawn, so it goes
// at once and the record is never initialised.
TEST_F(SpawnTest, MissingEntityDataDestroysTheEntity) {
    ExplosionScene scene({{"sprite", "1"}, {"rotate", "1"}});
    ASSERT_TRUE(scene.Ready());
    ref::WorldFailEntityData(1);
    ref::CallLogClear();

    EXPECT_EQ(test::Spawn(scene.Class(), EventTransform::At(0, 0, 0)), 0);

    // The list has no random call after the data request. The size and roll draws belong to
    // filling the record, so their absence shows that this step was not reached.
    const std::vector<std::string> calls = {RAND, CAMERA, CREATE, DATA, DESTROY};
    EXPECT_EQ(ref::CallLogFunctions(), calls);
    // EXPECT_EQ does not stop the test when the lists differ, so the length is checked before the
    // destroy call is read at index 4.
    if (ref::CallLog().size() == calls.size()) {
        EXPECT_EQ(ref::CallLog()[4].args, std::vector<std::string>{"entity#1"});
    }
    EXPECT_EQ(ref::WorldEntityCount(), 0);
    EXPECT_EQ(ref::WorldDestroyedCount(), 1u);

    // The failure was armed for one request, so the next spawn gets its record and its entity
    // stays.
    EXPECT_EQ(test::Spawn(scene.Class(), EventTransform::At(0, 0, 0)), 0);
    EXPECT_EQ(ref::WorldEntityCount(), 1);
}

// With the camera exactly at the spawn point there is no direction to pull
// in; the point stays where it was instead of becoming non-finite.
TEST_F(SpawnTest, CameraAtTheSpawnPointSkipsThePull) {
    // The coincidence counts after the height is added. In the second case (2,-3,4) plus height 3
    // is (2,0,4), exactly the camera, and row 1 then gives (2,1,4). Normalising that zero-length
    // difference by division would give NaN.
    struct Case {
        EventTransform event;
        const char* height;
        D3DXVECTOR3 camera;
        D3DXVECTOR3 position;
    } cases[] = {
        {EventTransform::At(0, 0, 0), "0", {0, 0, 0}, {0, 1, 0}},
        {EventTransform::At(2, -3, 4), "3", {2, 0, 4}, {2, 1, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "camera " << c.camera.x << "," << c.camera.y << "," << c.camera.z);
        FreshHost();
        ExplosionScene scene({{"sprite", "1"}, {"rotate", "0"}, {"height", c.height}});
        ASSERT_TRUE(scene.Ready());
        ref::WorldSetCamera(c.camera.x, c.camera.y, c.camera.z);

        EXPECT_EQ(test::Spawn(scene.Class(), c.event), 0);

        kivQEntityRef* entity = OnlyEntity();
        ASSERT_NE(entity, nullptr);
        const kivQExplosionData* data = RecordOf(entity);
        EXPECT_TRUE(IsFinite(data->position));
        // Compared exactly, because a skipped pull must add nothing at all, not merely something
        // small.
        ExpectVectorEq(data->position, c.position);
        ExpectVectorEq(ReadHeader(entity).position, c.position);
    }
}

// The record is filled through the virtual table, so a class derived from
// the effect can fill it its own way; the size factor is drawn there too.
TEST_F(SpawnTest, RecordIsFilledThroughTheVirtualInitEntity) {
    ExplosionScene scene({{"sprite", "1"}, {"rotate", "0"}});
    ASSERT_TRUE(scene.Ready());
    const long slot = test::SlotOf(&kivExplodeClass::InitEntity);
    // The table's length is taken as one past UpdateEntity's slot, so InitEntity has to come
    // before it; the assertions below stop the test if it does not.
    const long slots = test::SlotOf(&kivExplodeClass::UpdateEntity) + 1;
    ASSERT_GE(slot, 0);
    ASSERT_GT(slots, slot);
    const D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6), c(7, 8, 9), p(-1, 0.5f, 2);
    initCall = InitCall();
    ref::CallLogClear();
    {
        // The inner block limits the replacement to this one spawn, so it is over before the
        // checks run and before the scene is torn down.
        test::SlotReplacement replaced(scene.Class(), slots, slot,
                                       reinterpret_cast<void*>(&NoteInit));
        EXPECT_EQ(test::Spawn(scene.Class(), Event(a, b, c, p)), 0);
    }

    // Rotate 0 draws no turn, and the size draw happens inside InitEntity, so with that method
    // replaced no random call is left.
    EXPECT_EQ(ref::CallLogFunctions(), (std::vector<std::string>{CAMERA, CREATE, DATA}));
    kivQEntityRef* entity = OnlyEntity();
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(initCall.count, 1);
    EXPECT_EQ(initCall.self, static_cast<const void*>(scene.Class()));
    EXPECT_EQ(initCall.data, RecordOf(entity));
    ExpectVectorEq(initCall.axisX, b);
    ExpectVectorEq(initCall.axisY, c);
    ExpectVectorEq(initCall.axisZ, a);
    // InitEntity is handed the finished position, with pull and row 1 already in it. The
    // replacement writes nothing, so the header's position must come from the spawning code and
    // not from InitEntity.
    ExpectVectorEq(initCall.position, ReadHeader(entity).position);
    EXPECT_TRUE(IsUnset(RecordOf(entity), sizeof(kivQExplosionData)))
        << "the effect's own InitEntity ran";
}

// A spawn is dropped only for a non-finite value its mode reads: the final
// position in both modes, and in fixed mode the three rows its transform is
// made of. Camera-facing entities keep rows 0 and 2 only in axes nothing
// reads, so they spawn, draw and go as any other.
TEST_F(SpawnTest, NonFiniteValuesDropOnlySpawnsThatReadThem) {
    const float nan = NAN;
    const float inf = INFINITY;
    const D3DXVECTOR3 a(1, 0, 0), b(0, 1, 0), c(0, 0, 1), p(1, 2, 3);
    // These serve both as rows and as positions in the cases. Each has a single non-finite
    // component, in x, y or z in turn, so a check that skipped a component would let one of them
    // through.
    const D3DXVECTOR3 nanRow(nan, 0, 0), infRow(0, inf, 0), minusInfRow(0, 0, -inf);
    struct Case {
        const char* name;
        ParamList params;
        EventTransform event;
        // The list also shows where a drop happens: after the turn draw and, in camera-facing
        // mode, after the camera query, but before creation. A dropped spawn therefore leaves no
        // entity to destroy.
        std::vector<std::string> calls;
        bool spawned;
    } cases[] = {
        {"facing, row 0 NaN",
         {{"sprite", "1"}, {"rotate", "0"}},
         Event(nanRow, b, c, p),
         {CAMERA, CREATE, DATA, RAND},
         true},
        {"facing, row 2 infinite, turned about row 1",
         {{"sprite", "1"}, {"rotate", "1"}},
         Event(a, b, infRow, p),
         {RAND, CAMERA, CREATE, DATA, RAND, RAND},
         true},
        {"facing, rows 0 and 2 non-finite",
         {{"sprite", "1"}, {"rotate", "7"}},
         Event(nanRow, b, minusInfRow, p),
         {CAMERA, CREATE, DATA, RAND, RAND},
         true},
        {"facing model, rows 0 and 2 non-finite",
         {{"sprite", "1"}, {"rotate", "0"}, {"model", "crate"}},
         Event(minusInfRow, b, nanRow, p),
         {BOX, CAMERA, CREATE, DATA, RAND},
         true},
        {"fixed, row 0 NaN", {{"sprite", "0"}, {"rotate", "0"}}, Event(nanRow, b, c, p), {}, false},
        {"fixed, row 2 infinite",
         {{"sprite", "0"}, {"rotate", "1"}},
         Event(a, b, infRow, p),
         {RAND},
         false},
        {"fixed model, row 0 infinite",
         {{"sprite", "0"}, {"rotate", "0"}, {"model", "crate"}},
         Event(minusInfRow, b, c, p),
         {},
         false},
        // Row 1 is added to the position.
        {"facing, row 1 infinite",
         {{"sprite", "1"}, {"rotate", "0"}},
         Event(a, infRow, c, p),
         {CAMERA},
         false},
        {"facing, position NaN",
         {{"sprite", "1"}, {"rotate", "0"}},
         Event(a, b, c, nanRow),
         {CAMERA},
         false},
        {"fixed, position infinite",
         {{"sprite", "0"}, {"rotate", "0"}},
         Event(a, b, c, infRow),
         {},
         false},
        // A NaN axis normalises to zero: the turn only scales the rows by
        // the cosine, so row 1 and the position stay finite.
        {"facing, turned about a NaN row 0",
         {{"sprite", "1"}, {"rotate", "3"}},
         Event(nanRow, b, c, p),
         {RAND, CAMERA, CREATE, DATA, RAND, RAND},
         true},
        {"facing, row 1 NaN, turned about row 2",
         {{"sprite", "1"}, {"rotate", "2"}},
         Event(a, nanRow, c, p),
         {RAND, CAMERA},
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FreshHost();
        ParamList params = k.params;
        // With a duration of 100 the entity is still drawn after a step of 60, and the two further
        // steps bring the total to 180, past its end.
        params.push_back({"duration", "100"});
        ExplosionScene scene(params);
        ASSERT_TRUE(scene.Ready());
        // Away from the event position (1,2,3), so the pull has a direction and a non-finite
        // result can only come from the event's values.
        ref::WorldSetCamera(0, 50, 50);
        ref::CallLogClear();

        EXPECT_EQ(test::Spawn(scene.Class(), k.event), 0);

        EXPECT_EQ(ref::CallLogFunctions(), k.calls);
        // Stops the test on a wrong count, because the rest of the loop body needs to know whether
        // an entity exists.
        ASSERT_EQ(ref::WorldEntityCount(), k.spawned ? 1 : 0);
        if (!k.spawned) {
            continue;
        }
        kivQEntityRef* entity = OnlyEntity();
        ASSERT_NE(entity, nullptr);
        EXPECT_TRUE(IsFinite(RecordOf(entity)->position));
        ref::SpriteDrawsClear();
        ref::ModelDrawsClear();
        test::RunFrames(60, 1);
        // Adds both lists so that one check serves sprite and model cases: a single draw of either
        // kind, even though the record's axes hold non-finite values.
        EXPECT_EQ(ref::SpriteDraws().size() + ref::ModelDraws().size(), 1u);
        test::RunFrames(60, 2);
        EXPECT_EQ(ref::WorldEntityCount(), 0);
    }
}

TEST_F(SpawnTest, SpawnsAllocateNoTrackedMemory) {
    ExplosionScene fixed({{"sprite", "0"}, {"rotate", "1"}});
    ExplosionScene facing({{"sprite", "1"}, {"rotate", "3"}, {"model", "crate"}});
    ASSERT_TRUE(fixed.Ready());
    ASSERT_TRUE(facing.Ready());
    // Both counters are read once the scenes are ready, so their own allocations do not count.
    // Comparing the frees as well catches memory taken and given back within a spawn, which a
    // balance alone would miss.
    const uint64_t allocated = ref::MemLeakAllocCount();
    const uint64_t freed = ref::MemLeakFreeCount();

    const int SPAWNS = 20;
    // Alternates the two scenes, so fixed entities land on even positions and camera-facing ones
    // on odd positions; the ownership check at the end depends on this.
    for (int i = 0; i < SPAWNS; ++i) {
        EXPECT_EQ(test::Spawn(fixed.Class(), EventTransform::At((float)i, 0, 0)), 0);
        EXPECT_EQ(test::Spawn(facing.Class(), EventTransform::At(0, (float)i, 0)), 0);
    }

    EXPECT_EQ(ref::MemLeakAllocCount(), allocated);
    EXPECT_EQ(ref::MemLeakFreeCount(), freed);
    // Each spawn made an entity of its own, whose record points back at its class.
    std::vector<kivQEntityRef*> entities = ref::WorldEntities();
    // 20 rounds of two spawns make 40 entities. The assertion comes before the loop because a
    // missing entity would shift the even and odd positions.
    ASSERT_EQ(entities.size(), (size_t)(2 * SPAWNS));
    for (size_t i = 0; i < entities.size(); ++i) {
        const kivQExplosionData* data = RecordOf(entities[i]);
        // Takes the world to list its entities in order of creation. Two live classes at once show
        // that a record gets the class that spawned it, not the one used last.
        const ExplosionScene& owner = i % 2 == 0 ? fixed : facing;
        EXPECT_EQ(static_cast<void*>(data->owner), static_cast<void*>(owner.Class())) << i;
    }
}
