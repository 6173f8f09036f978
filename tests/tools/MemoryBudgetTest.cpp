// The memory budget: a run's estimate takes its real length and outputs,
// so a large picture of a short effect fits and a huge sheet or a long run
// at a high frame rate does not; a refused run says what is large, exits
// with status 2 and writes nothing, and so does a run the machine cannot
// give the memory it planned for.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/tools/ToolFixture.h"
#include "tools/preview/running/MemoryBudget.h"

#if defined(__SANITIZE_ADDRESS__)
#define KIV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIV_ASAN 1
#endif
#endif

namespace {

using MemoryBudget = test::ToolTest;

struct BudgetCase {
    std::string label;
    int width, height;
    int frameMs, endMs;  // the fireball lives 1200 ms
    int cells, columns;
    uint64_t maxMemory;
    std::string refused;  // the part the refusal names; empty: the run fits
};

TEST(MemoryEstimate, TakesTheRunsLengthAndOutputs) {
    const uint64_t standard = preview::DEFAULT_MAX_MEMORY;
    const std::vector<BudgetCase> cases = {
        {"fireball at 2048 x 2048", 2048, 2048, 33, 1200, 16, 4, standard, ""},
        {"the default run", 256, 256, 33, 1200, 16, 4, standard, ""},
        {"1000 fps for a second", 256, 256, 1, 1000, 16, 4, standard, ""},
        {"a 8192 x 1 frame's sheet", 8192, 1, 33, 1200, 16, 4, standard, "the contact sheet"},
        {"every frame in 1000 columns", 256, 256, 5, 1200, 0, 1000, standard, "the contact sheet"},
        {"1000 fps for ten seconds", 256, 256, 1, 10000, 16, 4, standard, "frames kept"},
        {"a small budget", 256, 256, 33, 1200, 16, 4, 1 << 20, "the contact sheet"},
    };
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(c.label);
        preview::PreviewSettings settings;
        settings.width = c.width;
        settings.height = c.height;
        settings.threads = 1;
        settings.maxMemory = c.maxMemory;
        preview::OutputOptions outputs;
        outputs.sheetPath = "sheet.png";
        outputs.gifPath = "anim.gif";
        outputs.cells = c.cells;
        outputs.columns = c.columns;
        const preview::RunLength length{c.frameMs, c.endMs};
        try {
            preview::CheckMemory(settings, &outputs, length);
            EXPECT_EQ(c.refused, "") << "accepted";
        } catch (const preview::InputError& e) {
            const std::string message = e.what();
            EXPECT_NE(c.refused, "") << message;
            EXPECT_NE(message.find("the largest part is "), std::string::npos) << message;
            EXPECT_NE(message.find(c.refused), std::string::npos) << message;
        }
    }
}

TEST(MemoryEstimate, CountsEveryOutputAsked) {
    preview::PreviewSettings settings;
    settings.threads = 1;
    const preview::RunLength length{33, 1200};
    auto total = [&](const preview::OutputOptions* outputs) {
        uint64_t bytes = 0;
        for (const preview::MemoryPart& part : preview::EstimateMemory(settings, outputs, length)) {
            bytes += part.bytes;
        }
        return bytes;
    };
    preview::OutputOptions none;
    const uint64_t frames = total(nullptr);
    // 38 frames of 256 x 256 at four bytes: each run holds them whatever it writes.
    EXPECT_GE(frames, 38u * 256 * 256 * 4);
    EXPECT_EQ(total(&none), frames);
    uint64_t before = frames;
    preview::OutputOptions outputs;
    for (std::string* path : {&outputs.sheetPath, &outputs.gifPath, &outputs.framesDir,
                              &outputs.tracePath, &outputs.flipbookPath}) {
        *path = "x";
        const uint64_t now = total(&outputs);
        EXPECT_GT(now, before) << "an output adds nothing";
        before = now;
    }
}

struct SizeCase {
    std::string text;
    uint64_t bytes;  // 0: refused
};

TEST(MemoryEstimate, SizesParse) {
    const std::vector<SizeCase> cases = {
        {"512M", 512ull << 20},
        {"4G", 4ull << 30},
        {"4g", 4ull << 30},
        {"1.5G", 3ull << 29},
        {"2GiB", 2ull << 30},
        {"64KB", 64ull << 10},
        {"65536", 65536},
        {"1T", 1ull << 40},
        {"0", 0},
        {"-1G", 0},
        {"", 0},
        {"G", 0},
        {"4Q", 0},
        {"4 G", 0},
        {"nanG", 0},
        {"1e30T", 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            EXPECT_EQ(preview::ParseMemorySize("--max-memory", c.text), c.bytes);
        } catch (const preview::InputError& e) {
            EXPECT_EQ(c.bytes, 0u);
            EXPECT_NE(std::string(e.what()).find("--max-memory"), std::string::npos);
        }
    }
}

// The written form, as --help shows a default, reads back as the same size.
TEST(MemoryEstimate, SizesWrittenReadBack) {
    const std::vector<SizeCase> cases = {
        {"2G", 2ull << 30}, {"512M", 512ull << 20}, {"64K", 64ull << 10},
        {"1536", 1536},     {"1024T", 1ull << 50},  {"3", 3},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(preview::FormatMemorySize(c.bytes), c.text);
        EXPECT_EQ(preview::ParseMemorySize("--max-memory", c.text), c.bytes);
    }
}

TEST_F(MemoryBudget, ToolRefusesALargeRunBeforeItStarts) {
    const std::string fireball = "'" KIV_EXAMPLES_DIR "/fireball.txt' ";
    const std::vector<test::RefusedRun> cases = {
        {"-r 8192x1", "the contact sheet (33278 x "},
        {"--cells 0 --columns 1000 --fps 200", "lower --cells, --columns or the resolution"},
        {"--fps 1000 --length 10000", "the 10002 frames kept (256 x 256 pixels each)"},
        {"--max-memory 1M", "more than the 1.0 MiB of --max-memory"},
    };
    const std::set<std::string> before = FolderContents();
    for (const test::RefusedRun& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Refused before the frames or the renderer's picture are made: it
        // starts in an address space far smaller than the run would take.
        test::ToolRun run = RunTool(fireball + c.arguments, 300,
#ifdef KIV_ASAN
                                    0
#else
                                    1 << 20
#endif
        );
        test::ExpectRefused(run, 2, c.message);
        EXPECT_NE(run.err.find("explode-preview: error: this run would need up to "),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(FolderContents(), before);
    }
}

TEST_F(MemoryBudget, RunningOutOfMemoryIsOneLineAndWritesNothing) {
#ifdef KIV_ASAN
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
#endif
    if (!test::CanLimitAddressSpace()) {
        GTEST_SKIP() << "no limit of the address space here";
    }
    // The budget lets it through; the address space does not.
    test::ToolRun run =
        RunTool("'" KIV_EXAMPLES_DIR "/fireball.txt' -r 1024x1024 --threads 1 --max-memory 64G",
                300, 200 * 1024);
    test::ExpectRefused(run, 2, "explode-preview: error: out of memory: lower the resolution");
    EXPECT_TRUE(FolderContents().empty());
}

}  // namespace
