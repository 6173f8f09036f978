// A module whose class is laid out otherwise than the explosion class (the
// test plug-in holds the effect inside a class of its own): the preview, a
// session and the studio see it only through its factory, interface and
// records and what the host recorded, so its runs, warnings and frames are
// the plug-in's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/studio/StudioFixture.h"
#include "tests/tools/FrameDifference.h"
#include "tools/preview/running/PreviewSession.h"

namespace test {
namespace {

struct LayoutCase {
    const char* effect;
    std::vector<std::pair<std::string, std::string>> values;
    const char* warning;  // part of the one warning about the model; null: none
};

const LayoutCase LAYOUT_CASES[] = {
    {"fireball.txt", {}, nullptr},                                         // sprites
    {"debris.txt", {}, nullptr},                                           // a built-in model
    {"debris.txt", {{"model", "rock.obj"}}, "vertex index out of range"},  // read from its file
    {"shockwave.txt", {{"model", "missing.obj"}}, "cannot be loaded"},     // drawn as sprites
    {"smoke.txt",
     {{"size", "2.5"}, {"duration", "3000"}},
     nullptr},  // values written as a host does
};

std::vector<std::string> Overrides(const LayoutCase& c) {
    std::vector<std::string> overrides;
    for (const auto& value : c.values) {
        overrides.push_back(value.first + "=" + value.second);
    }
    return overrides;
}

TEST_F(StudioTest, AModuleOfAnotherLayoutRunsAsThePlugInDoes) {
    WriteFile(Workspace() / "rock.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 9\n");
    studio::StudioOptions options = Options();
    options.modulePath = KIV_FAULT_PLUGIN_PATH;
    StartServer(options);
    for (const LayoutCase& c : LAYOUT_CASES) {
        SCOPED_TRACE(std::string(c.effect) + " " + testing::PrintToString(Overrides(c)));
        const preview::PreviewSettings plugIn = Reference(c.effect, Overrides(c));
        preview::PreviewSettings other = plugIn;
        other.modulePath = KIV_FAULT_PLUGIN_PATH;
        const preview::Preview expected = preview::RunPreview(plugIn);
        const preview::Preview run = preview::RunPreview(other);

        EXPECT_EQ(run.warnings, expected.warnings);
        if (c.warning != nullptr) {
            ASSERT_EQ(expected.warnings.size(), 1u);
            EXPECT_NE(expected.warnings[0].find(c.warning), std::string::npos)
                << expected.warnings[0];
        } else {
            EXPECT_EQ(expected.warnings, std::vector<std::string>());
        }
        EXPECT_EQ(run.modelFile, expected.modelFile);
        EXPECT_EQ(run.modelLoaded, expected.modelLoaded);
        ASSERT_EQ(run.parameters.size(), expected.parameters.size() + 1);
        ASSERT_EQ(run.frames.size(), expected.frames.size());
        size_t draws = 0;
        for (size_t i = 0; i < run.frames.size(); ++i) {
            EXPECT_EQ(FrameDifference(run.frames[i], expected.frames[i]), "") << "frame " << i;
            draws += run.frames[i].draws.size();
        }
        EXPECT_GT(draws, 0u);

        const int frameMs = expected.frameMs;
        const size_t later = expected.frames.size() / 2;
        {
            preview::PreviewSession session(KIV_FAULT_PLUGIN_PATH);
            EXPECT_EQ(session.Configure(other), expected.warnings);
            preview::PreviewFrame frame;
            ASSERT_TRUE(session.FrameAt((int)later * frameMs, &frame));
            EXPECT_EQ(FrameDifference(frame, expected.frames[later]), "");
        }

        const std::string path = SessionPath(NewSession(c.effect));
        for (const auto& value : c.values) {
            Answer set = Post(path + "/param", {{"name", value.first}, {"value", value.second}});
            ASSERT_EQ(set.status, 200) << set.bytes;
        }
        Answer state = Get(path);
        // The worker names files as the workspace holds them.
        std::vector<std::string> relative = expected.warnings;
        for (std::string& warning : relative) {
            const std::string folder = Workspace().generic_string() + "/";
            for (size_t at; (at = warning.find(folder)) != std::string::npos;) {
                warning.erase(at, folder.size());
            }
        }
        EXPECT_EQ(state.body["warnings"], json(relative));
        EXPECT_EQ(Param(state.body, "fault")["text"], "0");
        for (size_t index : {size_t(0), later}) {
            Answer frame = Get(path + "/frame?age=" + std::to_string((int)index * frameMs));
            ASSERT_EQ(frame.status, 200) << frame.bytes;
            EXPECT_TRUE(frame.bytes == Rgba(expected.frames[index].picture)) << "frame " << index;
        }
        EXPECT_EQ(Request("DELETE", path).status, 204);
    }
}

}  // namespace
}  // namespace test
