// Event layouts: a centred row, a scatter that the seed alone decides and
// that stays in its box, and events raised through the class interface.
#include <gtest/gtest.h>

#include <vector>

#include "host/reference/RefHost.h"
#include "tests/tools/ToolFixture.h"
#include "tools/hostkit/Events.h"

namespace {

using Events = test::ToolTest;

std::vector<float> Positions(const std::vector<hostkit::EventTransform>& events) {
    std::vector<float> xyz;
    for (const hostkit::EventTransform& event : events) {
        xyz.insert(xyz.end(), event.m + 12, event.m + 15);
        // Identity axes, and a point (row 3 ends in 1).
        EXPECT_EQ(std::vector<float>(event.m, event.m + 12),
                  std::vector<float>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
        EXPECT_EQ(event.m[15], 1.0f);
    }
    return xyz;
}

TEST_F(Events, RowIsCentredOnTheOrigin) {
    EXPECT_EQ(Positions(hostkit::EventRow(3, 10.0f)),
              std::vector<float>({-10, 0, 0, 0, 0, 0, 10, 0, 0}));
    EXPECT_EQ(Positions(hostkit::EventRow(2, 10.0f)), std::vector<float>({-5, 0, 0, 5, 0, 0}));
    EXPECT_EQ(Positions(hostkit::EventRow(1, 10.0f)), std::vector<float>({0, 0, 0}));
}

TEST_F(Events, ScatterFollowsTheSeedAndStaysInTheBox) {
    const float box[3] = {100.0f, 20.0f, 0.0f};
    std::vector<float> first = Positions(hostkit::EventScatter(50, box, 7));
    EXPECT_EQ(first, Positions(hostkit::EventScatter(50, box, 7)));
    EXPECT_NE(first, Positions(hostkit::EventScatter(50, box, 8)));
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_LE(std::abs(first[i]), box[i % 3] * 0.5f) << i;
    }
}

TEST_F(Events, RaisedEventMakesOneEntity) {
    kivObjClass* objClass = NewClass();
    objClass->Create();
    EXPECT_EQ(hostkit::RaiseEvent(objClass, hostkit::EventAt(1, 2, 3)), 0);
    ASSERT_EQ(ref::WorldEntityCount(), 1);
    // The effect places it one unit up the event's second axis.
    const float* at = ref::WorldEntities()[0]->position;
    EXPECT_EQ(std::vector<float>(at, at + 3), std::vector<float>({1, 3, 3}));
    ref::WorldReset();
}

}  // namespace
