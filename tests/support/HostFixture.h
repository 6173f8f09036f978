// Test fixture for everything that runs against the reference host: a
// fresh host before each test, and after it no tracked block left, no
// misuse seen by the leak tracker, the world, the shader or the model
// module, an empty matrix stack, and every shader and model handle given
// back.
#ifndef TEST_HOST_FIXTURE_H
#define TEST_HOST_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/reference/RefHost.h"

namespace test {

class HostTest : public ::testing::Test {
protected:
    void SetUp() override { ref::ResetHost(); }

    void TearDown() override {
        EXPECT_EQ(ref::MemLeakReport(), "");
        EXPECT_TRUE(ref::WorldErrors().empty()) << Listed(ref::WorldErrors());
        EXPECT_TRUE(ref::ShaderErrors().empty()) << Listed(ref::ShaderErrors());
        EXPECT_TRUE(ref::ModelErrors().empty()) << Listed(ref::ModelErrors());
        EXPECT_EQ(ref::MatrixStackDepth(), 0);
        if (expectHandlesBalanced_) {
            EXPECT_EQ(ref::ShaderLiveCount(), 0);
            EXPECT_EQ(ref::ModelLiveCount(), 0);
        }
        ref::ResetHost();
    }

    // For tests that leave host handles alive on purpose.
    void AllowLiveHandles() { expectHandlesBalanced_ = false; }

private:
    static std::string Listed(const std::vector<std::string>& errors) {
        std::string text;
        for (const std::string& error : errors) {
            text += "\n  " + error;
        }
        return text;
    }

    bool expectHandlesBalanced_ = true;
};

}  // namespace test

#endif
