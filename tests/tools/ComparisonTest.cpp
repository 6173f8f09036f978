// Variants side by side: each column of the comparison sheet holds the
// cells a run of its own settings shows, every column is labelled, the
// GIF's frames are the columns side by side, and a variant the class
// refuses is bad input that names it.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/ToolFixture.h"
#include "tools/preview/drawing/BitmapFont.h"
#include "tools/preview/running/Comparison.h"
#include "tools/preview/drawing/ComparisonSheet.h"
#include "tools/preview/drawing/ContactSheet.h"

namespace {

using Comparing = test::ToolTest;

const std::string EXAMPLES = KIV_EXAMPLES_DIR;
const int WIDTH = 40;
const int HEIGHT = 32;
const int CELLS = 5;
// Cells this small draw their labels at scale 1: a gap of 2 pixels around
// cells, and a band 11 pixels high for the column labels above them.
const int GAP = 2;
const int LABEL_BAND = 11;

preview::PreviewSettings Fireball() {
    preview::PreviewSettings settings;
    settings.modulePath = KIV_PLUGIN_PATH;
    settings.effectPath = EXAMPLES + "/fireball.txt";
    settings.width = WIDTH;
    settings.height = HEIGHT;
    settings.overrides = {"size_var=0"};
    return settings;
}

preview::Image Crop(const preview::Image& image, int x, int y, int width, int height) {
    preview::Image part(width, height, 0);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            part.pixels[(size_t)(row * width + column)] =
                image.pixels[(size_t)((y + row) * image.width + x + column)];
        }
    }
    return part;
}

// Pixels of the two images that differ, for the failure message.
int Differing(const preview::Image& a, const preview::Image& b) {
    if (a.width != b.width || a.height != b.height) {
        return a.width * a.height + b.width * b.height;
    }
    int count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        count += a.pixels[i] != b.pixels[i] ? 1 : 0;
    }
    return count;
}

// Row `row` of a one-column contact sheet of the run alone.
preview::Image SingleCell(const preview::Image& sheet, int row) {
    return Crop(sheet, GAP, GAP + row * (HEIGHT + GAP), WIDTH, HEIGHT);
}

preview::Image ComparedCell(const preview::Image& sheet, int column, int row) {
    return Crop(sheet, GAP + column * (WIDTH + GAP), GAP + LABEL_BAND + row * (HEIGHT + GAP), WIDTH,
                HEIGHT);
}

TEST_F(Comparing, EachColumnHoldsTheCellsOfItsOwnRun) {
    const preview::PreviewSettings base = Fireball();
    preview::PreviewSettings bigger = base;
    bigger.overrides.push_back("size=40");
    const preview::Image alone = preview::DrawContactSheet(preview::RunPreview(base), {}, CELLS, 1);
    const preview::Image grown =
        preview::DrawContactSheet(preview::RunPreview(bigger), {}, CELLS, 1);

    preview::ComparisonRequest request;
    request.variants = {"size=40"};
    const preview::Comparison comparison = preview::RunComparison(base, request);
    ASSERT_EQ(comparison.runs.size(), 2u);
    // The cells alone are compared: the timelines may stay empty.
    const preview::Image sheet = preview::DrawComparisonSheet(comparison, {{}, {}}, CELLS);
    int changed = 0;
    for (int row = 0; row < CELLS; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Differing(ComparedCell(sheet, 0, row), SingleCell(alone, row)), 0);
        EXPECT_EQ(Differing(ComparedCell(sheet, 1, row), SingleCell(grown, row)), 0);
        changed += Differing(SingleCell(alone, row), SingleCell(grown, row));
    }
    EXPECT_GT(changed, 0) << "the variant changed nothing, so the test shows nothing";
}

TEST_F(Comparing, ColumnsAreLabelledWithWhatDiffers) {
    WriteBytes(PathOf("same.txt"), ReadBytes(EXAMPLES + "/fireball.txt"));
    preview::ComparisonRequest request;
    request.variants = {"size=40,grow=2", "shader=smoke"};
    request.compared = {EXAMPLES + "/flash.txt", PathOf("same.txt")};
    const preview::Comparison comparison = preview::RunComparison(Fireball(), request);
    ASSERT_EQ(comparison.labels.size(), 5u);
    EXPECT_EQ(comparison.labels[0], "fireball.txt");
    EXPECT_EQ(comparison.labels[1], "size=40, grow=2");
    EXPECT_EQ(comparison.labels[2], "shader=smoke");
    // Read back from the class: what the flash sets differently, nothing it shares.
    const std::string& flash = comparison.labels[3];
    EXPECT_EQ(flash.rfind("flash.txt: ", 0), 0u) << flash;
    EXPECT_NE(flash.find("duration=320"), std::string::npos) << flash;
    EXPECT_NE(flash.find("shader=flash"), std::string::npos) << flash;
    EXPECT_EQ(flash.find("size_var"), std::string::npos) << flash;  // 0 in both, by --set
    EXPECT_EQ(comparison.labels[4], "same.txt: the same");

    // Each label band holds the label's pixels over the sheet's background.
    const preview::Image sheet =
        preview::DrawComparisonSheet(comparison, std::vector<preview::Curves>(5), CELLS);
    for (int column = 0; column < 5; ++column) {
        const preview::Image band =
            Crop(sheet, GAP + column * (WIDTH + GAP), GAP, WIDTH, LABEL_BAND);
        EXPECT_GT(Differing(band, preview::Image(WIDTH, LABEL_BAND, preview::SHEET_BACKGROUND)), 0)
            << "column " << column;
    }
}

// Rows at chosen ages follow the longest run; a run that ended by then
// shows the background under the age.
TEST_F(Comparing, ARunThatEndedShowsTheBackground) {
    preview::ComparisonRequest request;
    request.compared = {EXAMPLES + "/smoke.txt"};
    const preview::Comparison comparison = preview::RunComparison(Fireball(), request);
    ASSERT_EQ(comparison.runs.size(), 2u);
    const preview::Preview& fireball = comparison.runs[0];
    const preview::Preview& smoke = comparison.runs[1];
    ASSERT_LT(fireball.frames.back().timeMs, 2000);
    const std::vector<size_t> shown = {preview::FrameAtAge(smoke, 100),
                                       preview::FrameAtAge(smoke, 2000)};
    const preview::Image sheet =
        preview::DrawComparisonSheet(comparison, std::vector<preview::Curves>(2), shown);

    const int ended = smoke.frames[shown[1]].timeMs;
    preview::Image cell(WIDTH, HEIGHT, 0);
    preview::DrawSheetCell(cell, preview::Image(WIDTH, HEIGHT, comparison.background), ended, 0, 0,
                           1);
    EXPECT_EQ(Differing(ComparedCell(sheet, 0, 1), cell), 0);
    preview::DrawSheetCell(cell, smoke.frames[shown[1]].picture, ended, 0, 0, 1);
    EXPECT_EQ(Differing(ComparedCell(sheet, 1, 1), cell), 0);
    preview::DrawSheetCell(cell, fireball.frames[shown[0]].picture, 99, 0, 0, 1);
    EXPECT_EQ(Differing(ComparedCell(sheet, 0, 0), cell), 0);

    // The command takes the ages with variants too, and says what they picked.
    test::ToolRun run = RunTool(EXAMPLES + "/fireball.txt -r 24x24 --compare " + EXAMPLES +
                                "/smoke.txt --at 100,2000 -o s.png --no-gif");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("--at 2000 ms: the frame at 1980 ms"), std::string::npos) << run.err;
    run = RunTool(EXAMPLES + "/fireball.txt -r 24x24 --variant size=2 --at 1300 -o s.png");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--at 1300 ms is after the run"), std::string::npos) << run.err;
}

TEST_F(Comparing, LongLabelsAreCutToTheColumn) {
    const std::string label = "size=40, grow=2, shader=smoke";
    for (int width : {400, 60, 20, 6}) {
        SCOPED_TRACE(width);
        const std::string fitted = preview::FitLabel(label, width, 1);
        EXPECT_LE(preview::TextWidth(fitted, 1), std::max(width, preview::TextWidth("...", 1)));
        if (fitted != label) {
            EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
            EXPECT_EQ(label.rfind(fitted.substr(0, fitted.size() - 3), 0), 0u) << fitted;
        }
    }
    EXPECT_EQ(preview::FitLabel(label, 400, 1), label);
    EXPECT_EQ(preview::FitLabel(label, 60, 1), "size=40...");
}

TEST_F(Comparing, VariantsSplitAtCommasBeforeANameOnly) {
    struct Split {
        std::string text;
        std::vector<std::string> assignments;
    };
    const std::vector<Split> cases = {
        {"size=40", {"size=40"}},
        {"size=40,grow=2", {"size=40", "grow=2"}},
        {"color=255 0 0 255,size = 3", {"color=255 0 0 255", "size = 3"}},
        {"model=parts,2.obj,size=1", {"model=parts,2.obj", "size=1"}},
    };
    for (const Split& c : cases) {
        EXPECT_EQ(preview::SplitVariant(c.text), c.assignments) << c.text;
    }
    for (const char* bad : {"", "size", "=3", ",size=3"}) {
        EXPECT_THROW(preview::SplitVariant(bad), preview::InputError) << bad;
    }
}

// The command: the GIF's frames are the columns side by side, to the
// longest run; the trace leads each row with its column.
TEST_F(Comparing, TheGifAndTraceHoldEveryColumn) {
    const std::string fireball = EXAMPLES + "/fireball.txt";
    test::ToolRun run = RunTool(fireball + " -r 40x32 --variant size=40 --compare " + EXAMPLES +
                                "/smoke.txt -o sheet.png --gif anim.gif --trace trace.csv");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "sheet.png\nanim.gif\ntrace.csv\n");

    std::set<int> frames[3];
    const std::string trace = ReadBytes(PathOf("trace.csv"));
    ASSERT_EQ(trace.rfind("variant,frame,time_ms,", 0), 0u);
    for (size_t at = trace.find('\n') + 1; at < trace.size(); at = trace.find('\n', at) + 1) {
        int column = -1, frame = -1;
        ASSERT_EQ(sscanf(trace.c_str() + at, "%d,%d,", &column, &frame), 2);
        ASSERT_TRUE(column >= 0 && column < 3) << column;
        frames[column].insert(frame);
    }
    // The fireball and its variant last 1200 ms, the smoke longer.
    EXPECT_EQ(frames[0].size(), 37u);
    EXPECT_EQ(frames[1].size(), 37u);
    EXPECT_GT(frames[2].size(), 37u);

    int error = 0;
    GifFileType* gif = DGifOpenFileName(PathOf("anim.gif").c_str(), &error);
    ASSERT_NE(gif, nullptr) << GifErrorString(error);
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, 3 * 40);
    EXPECT_EQ(gif->SHeight, 32);
    EXPECT_EQ(gif->ImageCount, (int)frames[2].size());
    DGifCloseFile(gif, &error);
}

// The columns' memory is counted for as long as they really run: the
// fireball's 1.2 s fits where a run as long as one may be without a length
// (10 s) would not, and a length that long is refused.
TEST_F(Comparing, TheColumnsMemoryIsCountedForTheirRealLength) {
    const std::string run = EXAMPLES + "/fireball.txt -r 256x256 --max-memory 150M " +
                            "--variant size=2 -o s.png --no-gif";
    EXPECT_EQ(RunTool(run).status, 0);
    test::ToolRun tooLong = RunTool(run + " --length 10000");
    EXPECT_EQ(tooLong.status, 2);
    EXPECT_NE(tooLong.err.find("more than the 150 MiB of --max-memory"), std::string::npos)
        << tooLong.err;
}

TEST_F(Comparing, BadVariantsAreRefusedAndNothingIsWritten) {
    WriteBytes(PathOf("broken.txt"), "size = 1\nsise = 2\n");
    const std::string fireball = EXAMPLES + "/fireball.txt";
    const std::vector<test::RefusedRun> cases = {
        {"--variant sise=2", "--variant sise=2: unknown parameter 'sise'"},
        {"--variant size=40,grow=fast", "--variant size=40,grow=fast: 'fast' is not an integer"},
        {"--variant size=40 --variant duration=x", "--variant duration=x: 'x' is not an integer"},
        {"--variant size", "--variant size: expected NAME=VALUE"},
        {"--compare missing.txt", "cannot read effect file missing.txt"},
        {"--compare broken.txt", "broken.txt:2: unknown parameter 'sise'"},
        {"--compare broken.txt -o broken.txt", "output broken.txt is a compared file"},
        {"--variant size=2 --set sise=1", "--set sise=1: unknown parameter 'sise'"},
        // One run would fit; the columns' frames together do not.
        {"-r 1024x1024 --length 3000 --max-memory 1G --variant size=2",
         "more than the 1.0 GiB of --max-memory"},
    };
    const std::set<std::string> before = FolderContents();
    for (const test::RefusedRun& c : cases) {
        SCOPED_TRACE(c.arguments);
        test::ToolRun run = RunTool(fireball + " -r 24x24 " + c.arguments);
        test::ExpectRefused(run, 2, c.message);
        EXPECT_EQ(FolderContents(), before);
    }
}

}  // namespace
