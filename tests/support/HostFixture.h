// Test fixture for everything that runs against the reference host: a
// fresh host before each test, and after it no tracked block left, no
// misuse seen by the leak tracker or the world, and every shader and
// model handle given back.
#ifndef TEST_HOST_FIXTURE_H
#define TEST_HOST_FIXTURE_H

#include <gtest/gtest.h>

#include "host/reference/RefHost.h"

namespace test {

class HostTest : public ::testing::Test {
protected:
    void SetUp() override { ref::ResetHost(); }

    void TearDown() override {
        EXPECT_EQ(ref::MemLeakReport(), "");
        EXPECT_TRUE(ref::WorldErrors().empty());
        if (expectHandlesBalanced_) {
            EXPECT_EQ(ref::ShaderLiveCount(), 0);
            EXPECT_EQ(ref::ModelLiveCount(), 0);
        }
        ref::ResetHost();
    }

    // For tests that leave host handles alive on purpose.
    void AllowLiveHandles() { expectHandlesBalanced_ = false; }

private:
    bool expectHandlesBalanced_ = true;
};

}  // namespace test

#endif
