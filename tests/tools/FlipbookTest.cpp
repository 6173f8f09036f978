// The flipbook: its cells are the preview's frames drawn over transparent
// black with straight alpha, laid out near square; its JSON says how to
// play it; the tool writes both alike on any number of threads and leaves
// the other outputs as they are without it.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/tools/ToolFixture.h"
#include "tools/preview/drawing/ContactSheet.h"
#include "tools/preview/drawing/Curves.h"
#include "tools/preview/drawing/Flipbook.h"
#include "tools/preview/running/PreviewRun.h"

namespace {

using Flipbook = test::ToolTest;

// The shift picks the channel of an ARGB pixel: 24 is alpha, 16 red, 8 green and 0 blue. The
// result is a signed int so that callers can subtract two channels and take the absolute value.
int Channel(uint32_t argb, int shift) {
    return (int)((argb >> shift) & 0xFFu);
}

// The picture is 40x30 while flipbook cells are square, so a test that compares pixels with a cell
// has to set its own size. At 50 fps a frame lasts 20 ms, which the timing checks rely on.
preview::PreviewSettings Fireball() {
    preview::PreviewSettings settings;
    settings.modulePath = KIV_PLUGIN_PATH;
    settings.width = 40;
    settings.height = 30;
    settings.fps = 50;
    settings.overrides = {"shader=fireball", "duration=300", "grow=200",
                          "size=3",          "grow_from=1",  "fade_time=100"};
    return settings;
}

TEST_F(Flipbook, CellsAreTheFramesOverTransparentUnmultiplied) {
    const preview::PreviewSettings settings = Fireball();
    const preview::Preview run = preview::RunPreview(settings);
    const int cell = 16;
    const preview::Flipbook book = preview::MakeFlipbook(settings, run, cell, 5);
    // Five frames need a 3 by 2 grid, which leaves the sixth cell empty for the check on unused
    // cells below.
    ASSERT_EQ(book.timesMs.size(), 5u);
    EXPECT_EQ(book.columns, 3);
    EXPECT_EQ(book.rows, 2);
    ASSERT_EQ(book.picture.width, 3 * cell);
    ASSERT_EQ(book.picture.height, 2 * cell);
    EXPECT_EQ(book.totalMs, (int)run.frames.size() * 20);
    // The run's length is shared out evenly among the five cells, and the quotient need not be a
    // whole number of milliseconds.
    EXPECT_DOUBLE_EQ(book.frameMs, book.totalMs / 5.0);

    // The same frames over opaque black at the cell's size: the colour of
    // each pixel is the straight colour times its alpha.
    preview::PreviewSettings black = settings;
    // With the run drawn at 16x16, pixel (x, y) of a frame lines up with pixel (x, y) of its cell
    // and no scaling is needed.
    black.width = cell;
    black.height = cell;
    black.background = 0xFF000000u;
    const preview::Preview opaque = preview::RunPreview(black);
    // These are indices into the run's frames, one for each filled cell. The time check further
    // down confirms that the flipbook picked the same ones.
    const std::vector<size_t> shown = preview::SheetFrames(run.frames.size(), 5);
    size_t partial = 0;
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE("cell " + std::to_string(i));
        const int left = (int)(i % 3) * cell;
        const int top = (int)(i / 3) * cell;
        size_t wrong = 0;
        size_t drawn = 0;
        for (int y = 0; y < cell; ++y) {
            for (int x = 0; x < cell; ++x) {
                const uint32_t pixel =
                    book.picture.pixels[(size_t)(top + y) * book.picture.width + left + x];
                // This has to come before shown[i] is read, because shown has five entries and the
                // grid six cells.
                if (i == 5) {
                    wrong += pixel != 0u;  // no frame here
                    continue;
                }
                const uint32_t under = opaque.frames[shown[i]].picture.pixels[(size_t)y * cell + x];
                const int alpha = Channel(pixel, 24);
                // A pixel with zero alpha must be zero in its colour channels too, so no colour
                // may be left behind in transparent areas.
                bool right = alpha > 0 || pixel == 0u;
                for (int shift : {16, 8, 0}) {
                    // Adding 127 rounds the division to the nearest step: colour 200 at alpha 128
                    // gives (25600 + 127) / 255 = 100. One step of difference is allowed because
                    // the stored straight colour is itself rounded to 8 bits.
                    right = right && abs((Channel(pixel, shift) * alpha + 127) / 255 -
                                         Channel(under, shift)) <= 1;
                }
                wrong += !right;
                drawn += alpha > 0;
                partial += alpha > 0 && alpha < 255;
            }
        }
        // Mismatches are counted and checked once per cell, so a broken cell gives one failure
        // rather than up to 256.
        EXPECT_EQ(wrong, 0u);
        if (i < 5) {
            EXPECT_EQ(book.timesMs[i], run.frames[shown[i]].timeMs);
            EXPECT_EQ(book.picture.pixels[(size_t)top * book.picture.width + left], 0u)
                << "a corner the fireball does not reach";
            EXPECT_GT(drawn, 0u) << "the frame shows nothing";
        }
    }
    // At alpha 255 straight and premultiplied colours are equal, so only partly covered pixels can
    // tell the two apart.
    EXPECT_GT(partial, 0u) << "no partly covered pixel";
}

// The extra runs reset the one host: a preview after them draws as before.
TEST_F(Flipbook, RunsForTheOutputsLeaveThePreviewAsItWas) {
    const preview::PreviewSettings settings = Fireball();
    const preview::Preview before = preview::RunPreview(settings);
    preview::MakeFlipbook(settings, before, 32, 0);
    preview::SampleCurves(settings);
    const preview::Preview after = preview::RunPreview(settings);
    ASSERT_EQ(after.frames.size(), before.frames.size());
    for (size_t i = 0; i < before.frames.size(); ++i) {
        EXPECT_TRUE(after.frames[i].picture.pixels == before.frames[i].picture.pixels) << i;
    }
}

TEST_F(Flipbook, GridIsNearSquareAndWithinATexture) {
    struct Case {
        int count;
        int cell;
        int rows;  // 0: refused
        int columns;
    };
    // The last rows probe the size limit. 64 cells of 1024 make a side of 8 * 1024 = 8192, which
    // is accepted; a 65th would need a ninth column, 9216 wide, and two cells of 8192 would also
    // exceed it.
    const std::vector<Case> cases = {
        {1, 128, 1, 1},  {2, 128, 1, 2},  {4, 128, 2, 2},   {5, 128, 2, 3},   {10, 128, 3, 4},
        {16, 128, 4, 4}, {17, 128, 4, 5}, {64, 1024, 8, 8}, {65, 1024, 0, 0}, {2, 8192, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " cells of " + std::to_string(c.cell));
        int rows = 0;
        int columns = 0;
        if (c.rows == 0) {
            EXPECT_THROW(preview::FlipbookGrid(c.count, c.cell, &rows, &columns),
                         preview::InputError);
            continue;
        }
        preview::FlipbookGrid(c.count, c.cell, &rows, &columns);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(columns, c.columns);
    }
}

struct Png {
    int width = 0;
    int height = 0;
    bool alpha = false;
};

// Only the header is read, no pixels are decoded. When the bytes are not a readable PNG the result
// keeps its zero size, so the caller's size checks fail.
Png ReadPngHeader(const std::string& bytes) {
    png_image image;
    memset(&image, 0, sizeof image);
    // libpng requires the version to be set, and the rest of the structure cleared, before reading
    // begins.
    image.version = PNG_IMAGE_VERSION;
    Png png;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        png.width = (int)image.width;
        png.height = (int)image.height;
        png.alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    }
    // The read is never finished, so the state libpng holds for it has to be released here.
    png_image_free(&image);
    return png;
}

TEST_F(Flipbook, ToolWritesPictureAndJsonAloneAndAlikeOnAnyThreads) {
    const std::string effect =
        "--set duration=200 --set grow=150 --fps 50 -r 40x30 -o sheet.png --gif anim.gif "
        "--frames frames";
    // Four of the ten frames are indices 0, 3, 6 and 9, hence times 60 ms apart, while frame_ms is
    // the run divided by the cells, 200 / 4 = 50.
    const std::string flipbook = " --flipbook book.png --flipbook-cell 32 --flipbook-frames 4";
    // A run of 200 ms at 50 fps has ten frames, so these are the first and the last of them.
    const std::vector<std::string> ordinary = {"sheet.png", "anim.gif", "frames/frame-0000.png",
                                               "frames/frame-0009.png"};
    test::ToolRun plain = RunTool(effect + " --threads 1");
    ASSERT_EQ(plain.status, 0) << plain.err;
    std::vector<std::string> plainBytes;
    for (const std::string& file : ordinary) {
        // The bytes are kept in memory because the later runs write to the same paths.
        plainBytes.push_back(ReadBytes(PathOf(file)));
    }
    // This must be checked before the loop, whose runs create the file.
    EXPECT_FALSE(std::filesystem::exists(PathOf("book.png")));

    std::vector<std::string> books;
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(std::string(threads) + " threads");
        test::ToolRun run = RunTool(effect + flipbook + " --threads " + threads);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "sheet.png\nanim.gif\nframes\nbook.png\nbook.json\n");
        for (size_t i = 0; i < ordinary.size(); ++i) {
            EXPECT_TRUE(ReadBytes(PathOf(ordinary[i])) == plainBytes[i])
                << ordinary[i] << " changed with a flipbook";
        }
        // Picture and JSON are joined into one string per thread count, read before the next run
        // overwrites both.
        books.push_back(ReadBytes(PathOf("book.png")) + ReadBytes(PathOf("book.json")));
    }
    EXPECT_TRUE(books[0] == books[1]) << "the flipbook differs between 1 and 4 threads";

    const Png png = ReadPngHeader(ReadBytes(PathOf("book.png")));
    EXPECT_EQ(png.width, 64);
    EXPECT_EQ(png.height, 64);
    EXPECT_TRUE(png.alpha);
    // Ten frames, 0 to 180 ms; four of them spread evenly.
    EXPECT_EQ(ReadBytes(PathOf("book.json")),
              "{\n"
              "  \"image\": \"book.png\",\n"
              "  \"rows\": 2,\n"
              "  \"columns\": 2,\n"
              "  \"cell\": 32,\n"
              "  \"frames\": 4,\n"
              "  \"frame_ms\": 50.000,\n"
              "  \"total_ms\": 200,\n"
              "  \"times_ms\": [0, 60, 120, 180],\n"
              "  \"order\": \"rows from the top, each left to right\",\n"
              "  \"alpha\": \"straight\"\n"
              "}\n");
}

}  // namespace
