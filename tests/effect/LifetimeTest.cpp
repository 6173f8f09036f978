// Lifetime of explosion entities driven by the reference world: ageing by
// the host's frame time, drawing while younger than `duration`, removal from
// within the entity's own update, and what the callback ignores.
#include <gtest/gtest.h>

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/FrameHelpers.h"
#include "tests/support/HostFixture.h"
#include "tests/support/VirtualSlots.h"

namespace {

using test::Deliver;
using test::ExplosionScene;
using test::IsAlive;
using test::RecordOf;
using test::RunFrames;

const int32_t GONE = -1;  // the entity was removed in this frame's update

// Sprite class with the given duration, drawn without shader-time calls.
test::ParamList SpriteWithDuration(const std::string& duration) {
    return {{"duration", duration}, {"rotate", "0"}, {"animated", "0"}};
}

struct FrameOutcome {
    int32_t age;  // `elapsed` after the frame, or GONE
    bool drawn;
};

struct LifetimeCase {
    const char* name;
    int32_t duration;
    bool drawnBeforeFirstUpdate;
    std::vector<uint32_t> frameTimes;  // milliseconds, one per frame
    std::vector<FrameOutcome> frames;  // one per frame time
};

void PrintTo(const LifetimeCase& c, std::ostream* os) {
    *os << c.name;
}

class LifetimeFrames : public test::HostTest, public ::testing::WithParamInterface<LifetimeCase> {};

TEST_P(LifetimeFrames, AgesDrawsAndRemoves) {
    const LifetimeCase& c = GetParam();
    ExplosionScene scene(SpriteWithDuration(std::to_string(c.duration)));
    ASSERT_TRUE(scene.Ready());
    kivQEntityRef* entity = scene.SpawnAt(0.0f, 0.0f, 0.0f);
    ASSERT_NE(entity, nullptr);

    ref::WorldRender();
    EXPECT_EQ(ref::SpriteDraws().size(), c.drawnBeforeFirstUpdate ? 1u : 0u);
    ref::SpriteDrawsClear();

    ASSERT_EQ(c.frameTimes.size(), c.frames.size());
    ref::TimerScript(c.frameTimes);
    for (size_t i = 0; i < c.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        const FrameOutcome& expected = c.frames[i];
        ref::CallLogClear();
        ref::SpriteDrawsClear();
        ref::WorldRunFrame();

        const bool gone = expected.age == GONE;
        EXPECT_EQ(IsAlive(entity), !gone);
        EXPECT_EQ(ref::CallLogCount("kivQWorld_DestroyEntity"), gone ? 1u : 0u);
        // A due entity is removed without asking the timer.
        EXPECT_EQ(ref::CallLogCount("kivTimer_GetDeltaTicks"), gone ? 0u : 1u);
        EXPECT_EQ(ref::SpriteDraws().size(), expected.drawn ? 1u : 0u);
        if (gone) {
            break;
        }
        ASSERT_TRUE(IsAlive(entity));
        EXPECT_EQ(RecordOf(entity)->elapsed, expected.age);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lifetime, LifetimeFrames,
    ::testing::Values(
        LifetimeCase{"Duration100Frames40",
                     100,
                     true,
                     {40, 40, 40, 40},
                     {{40, true}, {80, true}, {120, false}, {GONE, false}}},
        // At exactly `duration` it is hidden but still ages once more.
        LifetimeCase{"Duration100Frames50",
                     100,
                     true,
                     {50, 50, 50, 50},
                     {{50, true}, {100, false}, {150, false}, {GONE, false}}},
        LifetimeCase{"EqualAgeAddsTheNextFrame",
                     100,
                     true,
                     {60, 40, 1, 1},
                     {{60, true}, {100, false}, {101, false}, {GONE, false}}},
        LifetimeCase{"DurationZeroNeverDrawn", 0, false, {40, 40}, {{40, false}, {GONE, false}}},
        LifetimeCase{"DurationZeroAndNoTimeStaysHidden",
                     0,
                     false,
                     {0, 0, 0},
                     {{0, false}, {0, false}, {0, false}}},
        LifetimeCase{"NegativeDurationRemovedAtOnce", -1, false, {40}, {{GONE, false}}},
        LifetimeCase{"FrameTimeZeroKeepsItAlive",
                     100,
                     true,
                     {0, 0, 0, 0, 0},
                     {{0, true}, {0, true}, {0, true}, {0, true}, {0, true}}},
        LifetimeCase{"UnevenFrames",
                     300,
                     true,
                     {1, 299, 0, 1, 5},
                     {{1, true}, {300, false}, {300, false}, {301, false}, {GONE, false}}}),
    [](const ::testing::TestParamInfo<LifetimeCase>& info) {
        return std::string(info.param.name);
    });

class LifetimeTest : public test::HostTest {};

// The world takes the removal while it is still inside the entity's own
// update: the next entity's update comes after it.
TEST_F(LifetimeTest, RemovalHappensInsideTheEntitysOwnUpdate) {
    ExplosionScene scene(SpriteWithDuration("100"));
    ASSERT_TRUE(scene.Ready());
    kivQEntityRef* due = scene.SpawnAt(0.0f, 0.0f, 0.0f);
    kivQEntityRef* young = scene.SpawnAt(5.0f, 0.0f, 0.0f);
    ASSERT_NE(due, nullptr);
    ASSERT_NE(young, nullptr);
    RecordOf(due)->elapsed = 101;
    ref::TimerSetFrameTime(16);

    ref::CallLogClear();
    ref::WorldUpdate();
    EXPECT_EQ(ref::CallLogFunctions(),
              (std::vector<std::string>{"kivQWorld_DestroyEntity", "kivTimer_GetDeltaTicks"}));
    ASSERT_EQ(ref::CallLog().size(), 2u);
    EXPECT_EQ(ref::CallLog()[0].Text(), "kivQWorld_DestroyEntity(entity#1)");
    EXPECT_EQ(ref::CallLog()[1].Text(), "kivTimer_GetDeltaTicks(0)");
    EXPECT_FALSE(IsAlive(due));
    EXPECT_EQ(RecordOf(young)->elapsed, 16);

    // Called directly, outside any world phase, the removal is made before
    // the callback returns.
    RecordOf(young)->elapsed = 500;
    ref::CallLogClear();
    EXPECT_EQ(Deliver(young, KIV_ENTITY_UPDATE), 0);
    EXPECT_EQ(ref::CallLogFunctions(), std::vector<std::string>{"kivQWorld_DestroyEntity"});
    EXPECT_FALSE(IsAlive(young));
    EXPECT_EQ(ref::WorldEntityCount(), 0);
}

TEST_F(LifetimeTest, UpdateAndRenderMessagesReturnZero) {
    ExplosionScene scene(SpriteWithDuration("100"));
    ASSERT_TRUE(scene.Ready());
    kivQEntityRef* entity = scene.SpawnAt(0.0f, 0.0f, 0.0f);
    ASSERT_NE(entity, nullptr);
    ref::TimerSetFrameTime(30);
    EXPECT_EQ(Deliver(entity, KIV_ENTITY_UPDATE), 0);
    EXPECT_EQ(RecordOf(entity)->elapsed, 30);
    EXPECT_EQ(Deliver(entity, KIV_ENTITY_RENDER), 0);
    EXPECT_EQ(ref::SpriteDraws().size(), 1u);
}

// Stands in for a derived class's UpdateEntity: removal at once.
int replacedUpdates = 0;
int TEST_MEMBER_CALL RemoveAtOnce(kivExplodeClass*, kivQExplosionData*) {
    ++replacedUpdates;
    return 0;
}

// The module's callback ages through the owner's virtual UpdateEntity, so a
// class derived from the effect can replace the rule: the class's virtual
// table with that one slot replaced is put in for the update.
TEST_F(LifetimeTest, CallbackAgesThroughTheOwnersVirtualUpdate) {
    ExplosionScene scene(SpriteWithDuration("1000"));
    ASSERT_TRUE(scene.Ready());
    kivQEntityRef* entity = scene.SpawnAt(0.0f, 0.0f, 0.0f);
    ASSERT_NE(entity, nullptr);
    // The effect's last virtual operation.
    const long slot = test::SlotOf(&kivExplodeClass::UpdateEntity);
    ASSERT_GE(slot, 0);

    replacedUpdates = 0;
    ref::TimerSetFrameTime(40);
    ref::CallLogClear();
    int result = -1;
    {
        test::SlotReplacement replaced(scene.Class(), slot + 1, slot,
                                       reinterpret_cast<void*>(&RemoveAtOnce));
        result = Deliver(entity, KIV_ENTITY_UPDATE);
    }

    EXPECT_EQ(result, 0);
    EXPECT_EQ(replacedUpdates, 1);
    EXPECT_EQ(ref::CallLogFunctions(), std::vector<std::string>{"kivQWorld_DestroyEntity"});
    EXPECT_FALSE(IsAlive(entity));
}

struct IgnoredMessage {
    int message;
    bool nullData;
};

void PrintTo(const IgnoredMessage& c, std::ostream* os) {
    *os << "message " << c.message << (c.nullData ? " without data" : "");
}

class LifetimeIgnored : public test::HostTest,
                        public ::testing::WithParamInterface<IgnoredMessage> {};

TEST_P(LifetimeIgnored, DoesNothingAndReturnsZero) {
    const IgnoredMessage& c = GetParam();
    ExplosionScene scene(SpriteWithDuration("100"));
    ASSERT_TRUE(scene.Ready());
    kivQEntityRef* entity = scene.SpawnAt(0.0f, 0.0f, 0.0f);
    ASSERT_NE(entity, nullptr);
    RecordOf(entity)->elapsed = 50;
    ref::TimerSetFrameTime(40);
    ref::CallLogClear();

    void* data = c.nullData ? nullptr : ref::WorldEntityData(entity);
    EXPECT_EQ(entity->callback(entity, data, c.message), 0);

    EXPECT_TRUE(ref::CallLog().empty()) << ref::CallLog().front().Text();
    EXPECT_TRUE(ref::SpriteDraws().empty());
    ASSERT_TRUE(IsAlive(entity));
    EXPECT_EQ(RecordOf(entity)->elapsed, 50);
}

INSTANTIATE_TEST_SUITE_P(Lifetime, LifetimeIgnored,
                         ::testing::Values(IgnoredMessage{0, false}, IgnoredMessage{3, false},
                                           IgnoredMessage{-1, false}, IgnoredMessage{0, true},
                                           IgnoredMessage{1, true}, IgnoredMessage{2, true},
                                           IgnoredMessage{3, true}),
                         [](const ::testing::TestParamInfo<IgnoredMessage>& info) {
                             std::string message =
                                 info.param.message < 0
                                     ? "Minus" + std::to_string(-info.param.message)
                                     : std::to_string(info.param.message);
                             return (info.param.nullData ? "NullDataMessage" : "Message") + message;
                         });

TEST_F(LifetimeTest, ShorterDurationRemovesALivingEntity) {
    ExplosionScene scene(SpriteWithDuration("1000"));
    ASSERT_TRUE(scene.Ready());
    kivQEntityRef* entity = scene.SpawnAt(0.0f, 0.0f, 0.0f);
    ASSERT_NE(entity, nullptr);
    RunFrames(100, 3);
    ASSERT_TRUE(IsAlive(entity));
    EXPECT_EQ(RecordOf(entity)->elapsed, 300);

    scene.Set("duration", "200");
    ref::SpriteDrawsClear();
    ref::WorldRunFrame();
    EXPECT_FALSE(IsAlive(entity));
    EXPECT_TRUE(ref::SpriteDraws().empty());
}

TEST_F(LifetimeTest, LongerDurationKeepsADueEntityAlive) {
    ExplosionScene scene(SpriteWithDuration("100"));
    ASSERT_TRUE(scene.Ready());
    kivQEntityRef* entity = scene.SpawnAt(0.0f, 0.0f, 0.0f);
    ASSERT_NE(entity, nullptr);
    RunFrames({50, 100});
    ASSERT_TRUE(IsAlive(entity));
    EXPECT_EQ(RecordOf(entity)->elapsed, 150);

    scene.Set("duration", "1000");
    ref::SpriteDrawsClear();
    RunFrames(100, 1);
    ASSERT_TRUE(IsAlive(entity));
    EXPECT_EQ(RecordOf(entity)->elapsed, 250);
    EXPECT_EQ(ref::SpriteDraws().size(), 1u);
}

// The host's frame time is unsigned 32-bit; a frame that would carry the age
// past the largest signed age stops it there and removes the entity at once
// (no wrap to a negative age that would be drawn again).
struct SaturationCase {
    int32_t startAge;
    uint32_t frameTime;
    int expectedResult;  // of UpdateEntity
};

void PrintTo(const SaturationCase& c, std::ostream* os) {
    *os << "age " << c.startAge << " + frame " << c.frameTime;
}

class LifetimeSaturation : public test::HostTest,
                           public ::testing::WithParamInterface<SaturationCase> {};

TEST_P(LifetimeSaturation, AgeStopsAtTheLargestValue) {
    const SaturationCase& c = GetParam();
    ExplosionScene scene(SpriteWithDuration("2147483647"));
    ASSERT_TRUE(scene.Ready());
    kivQEntityRef* entity = scene.SpawnAt(0.0f, 0.0f, 0.0f);
    ASSERT_NE(entity, nullptr);
    kivQExplosionData* data = RecordOf(entity);
    ref::TimerSetFrameTime(c.frameTime);

    data->elapsed = c.startAge;
    EXPECT_EQ(scene.Effect()->UpdateEntity(data), c.expectedResult);
    EXPECT_EQ(data->elapsed, INT32_MAX);

    // Through the world: removed in that same update, never drawn.
    data->elapsed = c.startAge;
    ref::SpriteDrawsClear();
    ref::WorldRunFrame();
    EXPECT_EQ(IsAlive(entity), c.expectedResult == 1);
    EXPECT_TRUE(ref::SpriteDraws().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lifetime, LifetimeSaturation,
    ::testing::Values(SaturationCase{1000, 2147483648u, 0}, SaturationCase{0, 2147483648u, 0},
                      SaturationCase{1, 4294967295u, 0}, SaturationCase{INT32_MAX, 1u, 0},
                      SaturationCase{INT32_MAX - 10, 11u, 0},
                      // Exactly the largest age still fits.
                      SaturationCase{0, 2147483647u, 1}, SaturationCase{INT32_MAX - 100, 100u, 1}));

// Ageing and drawing many entities over many frames, to their removal,
// takes no tracked memory.
TEST_F(LifetimeTest, FramesAllocateNoTrackedMemory) {
    ExplosionScene sprites({{"duration", "1000"},
                            {"grow", "500"},
                            {"grow_opacity", "300"},
                            {"fade_time", "300"},
                            {"sprite", "1"}});
    ExplosionScene models(
        {{"duration", "1200"}, {"model", "blast"}, {"sprite", "1"}, {"grow", "400"}});
    ExplosionScene fixedModels({{"duration", "1100"}, {"model", "blast"}});
    ASSERT_TRUE(sprites.Ready() && models.Ready() && fixedModels.Ready());
    for (int i = 0; i < 5; ++i) {
        sprites.SpawnAt(float(i), 0.0f, 0.0f);
        models.SpawnAt(0.0f, float(i), 0.0f);
        fixedModels.SpawnAt(0.0f, 0.0f, float(i));
    }
    ASSERT_EQ(ref::WorldEntityCount(), 15);

    const uint64_t allocations = ref::MemLeakAllocCount();
    const uint64_t frees = ref::MemLeakFreeCount();
    RunFrames(16, 100);
    EXPECT_EQ(ref::WorldEntityCount(), 0);
    EXPECT_EQ(ref::MemLeakAllocCount(), allocations);
    EXPECT_EQ(ref::MemLeakFreeCount(), frees);
    EXPECT_FALSE(ref::SpriteDraws().empty());
    EXPECT_FALSE(ref::ModelDraws().empty());
}

}  // namespace
