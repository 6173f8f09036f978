// A host for the GCC C++ ABI build of cusExplode.dll as an integrator takes
// it from its package: the DLL whose path is the one argument, loaded from
// wherever the package was unpacked, with this build's reference host
// modules. It checks that the file loaded is that one and carries the
// project's version, and drives one explosion class through a whole life:
// configure, Create, the first reference, an event, the frames of its life,
// the last release and deletion, with nothing left behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "host/reference/RefHost.h"
#include "kivVersion.h"
#include "tests/support/ExplodeHost.h"
#include "tests/support/HostFixture.h"
#include "tools/hostkit/PluginModule.h"
#include "tests/support/VersionResource.h"

namespace {

std::string modulePath;

// The path as Windows names the file: full, with backslashes.
std::string FullPath(const std::string& path) {
    std::string native = path;
    for (char& c : native) {
        if (c == '/') {
            c = '\\';
        }
    }
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(native.c_str(), sizeof full, full, nullptr);
    return length > 0 && length < sizeof full ? std::string(full, length) : native;
}

class PackagedModule : public test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        std::string error;
        ASSERT_TRUE(plugin_.Open(modulePath, &error)) << error;
    }

    hostkit::PluginModule plugin_;
};

TEST_F(PackagedModule, IsTheFileAskedForWithTheProjectVersion) {
    HMODULE module = GetModuleHandleA(FullPath(modulePath).c_str());
    ASSERT_NE(module, nullptr);
    char loaded[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, loaded, sizeof loaded);
    ASSERT_GT(length, 0u);
    // Windows compares file names without regard to case.
    EXPECT_EQ(_stricmp(loaded, FullPath(modulePath).c_str()), 0) << loaded;
    test::ModuleVersion version = test::ReadModuleVersion(module);
    EXPECT_STREQ(version.file, KIV_VERSION_NUMBERS ".0");
    EXPECT_STREQ(version.product, KIV_VERSION_NUMBERS ".0");
    EXPECT_EQ(version.prerelease, KIV_VERSION_PRERELEASE != 0);
}

TEST_F(PackagedModule, LivesAWholeLife) {
    kivObjClass* explode = plugin_.CreateObjClass();
    ASSERT_NE(explode, nullptr);
    EXPECT_EQ(explode->Identify("custom"), 1);
    ASSERT_TRUE(test::SetParam(explode, "shader", "fireball"));
    ASSERT_TRUE(test::SetParam(explode, "duration", "100"));
    ASSERT_TRUE(test::SetParam(explode, "color", "255 255 128 0"));
    EXPECT_EQ(explode->Create(), 0);

    explode->AddRef();
    EXPECT_EQ(ref::ShaderLiveCount(), 1);
    ref::TimerSetFrameTime(40);
    EXPECT_EQ(test::Spawn(explode, test::EventTransform::At(10.0f, 0.0f, -20.0f)), 0);
    EXPECT_EQ(ref::WorldEntityCount(), 1);
    // Ages 40 and 80 are drawn; at 120 it is hidden, the next update removes it.
    int frames = 0;
    while (ref::WorldEntityCount() > 0 && frames < 10) {
        ref::WorldRunFrame();
        ++frames;
    }
    EXPECT_EQ(frames, 4);
    ASSERT_EQ(ref::SpriteDraws().size(), 2u);
    EXPECT_EQ(ref::SpriteDraws()[0].color, 0xFFFF8000u);
    EXPECT_FLOAT_EQ(ref::SpriteDraws()[0].position[0], 10.0f);

    explode->Release();
    EXPECT_EQ(ref::ShaderLiveCount(), 0);
    delete explode;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        fprintf(stderr, "usage: packageHost [GoogleTest options] PATH-OF-cusExplode.dll\n");
        return 2;
    }
    modulePath = argv[1];
    return RUN_ALL_TESTS();
}
