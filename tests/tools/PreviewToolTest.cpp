// explode-preview as a user runs it: bad input gives one line on stderr,
// status 2 and no output files; the same input and seed give the same
// bytes; an example gives a sheet and a GIF of the asked dimensions.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/tools/ToolFixture.h"

namespace {

using PreviewTool = test::ToolTest;

const std::string EXAMPLES = KIV_EXAMPLES_DIR;

struct BadRun {
    std::string arguments;
    std::string message;  // part of the one line on stderr
};

TEST_F(PreviewTool, BadInputFailsWithStatus2AndWritesNothing) {
    WriteBytes(PathOf("unknown.txt"), "// *** Module autosave ***\nmodule = x\nsise = 2\n");
    WriteBytes(PathOf("malformed.txt"), "duration = 500\r\ncolor = 1 2 3\r\n");
    WriteBytes(PathOf("a-file"), "not a folder");
    const std::string fireball = EXAMPLES + "/fireball.txt";
    const std::vector<BadRun> cases = {
        {"missing.txt", "cannot read effect file missing.txt: No such file or directory"},
        {".", "cannot read effect file .: Is a directory"},
        {"unknown.txt", "unknown.txt:3: unknown parameter 'sise': sise = 2"},
        {"malformed.txt", "malformed.txt:2: expected 4 values, got 3"},
        {fireball + " --set sise=2", "--set sise=2: unknown parameter 'sise'"},
        {fireball + " --set duration=long", "--set duration=long: 'long' is not an integer"},
        {fireball + " --set duration", "--set duration: expected name=value"},
        {fireball + " --module no-such-module.so", "cannot load module no-such-module.so"},
        {fireball + " --module a-file", "cannot load module a-file"},
        {fireball + " -r 0x64", "resolution 0x64 is not possible"},
        {fireball + " -r 64", "--resolution 64: expected WIDTHxHEIGHT"},
        {fireball + " --fps 0", "fps 0 is not possible"},
        {fireball + " --fps many", "--fps"},
        {fireball + " --length -5", "length -5 ms is negative"},
        {fireball + " --events 0", "events 0 is not possible"},
        {fireball + " --layout grid", "--layout grid: expected row or scatter"},
        {fireball + " --camera 1,2", "--camera 1,2: expected three finite numbers"},
        {fireball + " --background orange", "--background orange: expected a hex colour"},
        {fireball + " --columns 0", "columns 0 is not possible"},
        {fireball + " -o same.png --gif same.png", "two outputs would be written to same.png"},
        // The sheet could be written, the GIF cannot, so neither is.
        {fireball + " -o fine.png --gif a-file/anim.gif", "cannot write a-file/anim.gif"},
        {"--no-such-option", "--no-such-option"},
    };
    const std::set<std::string> before = FolderContents();
    for (const BadRun& c : cases) {
        SCOPED_TRACE(c.arguments);
        test::ToolRun run = RunTool("-r 32x32 " + c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(FolderContents(), before);
    }
}

TEST_F(PreviewTool, SameInputAndSeedGiveTheSameBytes) {
    // Smoke draws random sizes and rolls, so the seed shows in every output.
    const std::string smoke = EXAMPLES + "/smoke.txt -r 48x40 --fps 20 -n 3 --layout scatter";
    const char* outputs = " -o sheet.png --gif anim.gif --trace trace.csv --frames frames";
    std::vector<std::string> files = {"sheet.png", "anim.gif", "trace.csv",
                                      "frames/frame-0010.png"};
    std::vector<std::vector<std::string>> runs;
    for (const char* seed : {"5", "5", "6"}) {
        test::ToolRun run = RunTool(smoke + " --seed " + seed + outputs);
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::string> bytes;
        for (const std::string& file : files) {
            bytes.push_back(ReadBytes(PathOf(file)));
            EXPECT_FALSE(bytes.back().empty()) << file;
        }
        runs.push_back(bytes);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_TRUE(runs[0][i] == runs[1][i]) << files[i] << " differs between equal runs";
        EXPECT_FALSE(runs[0][i] == runs[2][i]) << files[i] << " ignores the seed";
    }
}

// Width and height from a PNG's header chunk.
void PngSize(const std::string& bytes, int* width, int* height) {
    auto word = [&bytes](size_t at) {
        return (int)((unsigned char)bytes[at] << 24 | (unsigned char)bytes[at + 1] << 16 |
                     (unsigned char)bytes[at + 2] << 8 | (unsigned char)bytes[at + 3]);
    };
    ASSERT_GE(bytes.size(), 24u);
    ASSERT_EQ(bytes.substr(1, 3), "PNG");
    *width = word(16);
    *height = word(20);
}

TEST_F(PreviewTool, ExamplePreviewHasTheAskedDimensions) {
    test::ToolRun run =
        RunTool(EXAMPLES + "/fireball.txt -r 60x40 --cells 6 --columns 3 --frames frames");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "out/fireball.png\nout/fireball.gif\nframes\n");
    EXPECT_EQ(run.err, "");

    // 1200 ms at 33 ms frames: drawn at 0 to 1188 ms.
    const int frames = 37;
    int width = 0, height = 0;
    PngSize(ReadBytes(PathOf("out/fireball.png")), &width, &height);
    EXPECT_EQ(width, 2 + 3 * (60 + 2));
    EXPECT_GT(height, 2 + 2 * (40 + 2));  // the grid, with the timeline under it
    PngSize(ReadBytes(PathOf("frames/frame-0036.png")), &width, &height);
    EXPECT_EQ(width, 60);
    EXPECT_EQ(height, 40);
    EXPECT_EQ(FolderContents().count("frames/frame-0037.png"), 0u);

    int error = 0;
    GifFileType* gif = DGifOpenFileName(PathOf("out/fireball.gif").c_str(), &error);
    ASSERT_NE(gif, nullptr) << GifErrorString(error);
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, 60);
    EXPECT_EQ(gif->SHeight, 40);
    EXPECT_EQ(gif->ImageCount, frames);
    DGifCloseFile(gif, &error);
}

}  // namespace
