// Background images: a PNG of any colour type decoded, scaled to the frame
// by nearest pixel and laid over the background colour; bad files refused
// with one line; the tool's frames are the preview library's.
#include <gtest/gtest.h>
#include <png.h>
#include <string.h>

#include "tests/tools/ToolFixture.h"
#include "tools/preview/drawing/BackgroundImage.h"
#include "tools/preview/formats/PngFile.h"
#include "tools/preview/running/PreviewRun.h"

namespace {

const uint32_t UNDER = 0xFF000080u;  // the background colour

// Two pixels, left and right, written by libpng in `format`; a colour-mapped
// format takes `colormap` (RGB entries) and `pixels` as indices.
std::string TwoPixelPng(png_uint_32 format, const std::vector<uint8_t>& pixels,
                        const std::vector<uint8_t>& colormap = {}) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = format;
    image.colormap_entries = (png_uint_32)(colormap.size() / 3);
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0,
                                          colormap.empty() ? nullptr : colormap.data()));
    std::string bytes(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&image, &bytes[0], &size, 0, pixels.data(), 0,
                                          colormap.empty() ? nullptr : colormap.data()));
    bytes.resize(size);
    return bytes;
}

TEST(BackgroundImage, EveryColourTypeIsRgbOverTheColour) {
    const struct {
        const char* name;
        std::string png;
        uint32_t left, right;  // as fitted
    } cases[] = {
        {"grey", TwoPixelPng(PNG_FORMAT_GRAY, {10, 250}), 0xFF0A0A0Au, 0xFFFAFAFAu},
        {"grey and alpha", TwoPixelPng(PNG_FORMAT_GA, {10, 255, 250, 0}), 0xFF0A0A0Au, UNDER},
        {"RGB", TwoPixelPng(PNG_FORMAT_RGB, {255, 0, 0, 0, 200, 7}), 0xFFFF0000u, 0xFF00C807u},
        // Half cover: (255 * 128 + 0 * 127) / 255 red, (128 * 127) / 255 blue, rounded.
        {"RGBA", TwoPixelPng(PNG_FORMAT_RGBA, {255, 0, 0, 128, 1, 2, 3, 255}), 0xFF800040u,
         0xFF010203u},
        {"palette", TwoPixelPng(PNG_FORMAT_RGB_COLORMAP, {1, 0}, {9, 8, 7, 40, 50, 60}),
         0xFF28323Cu, 0xFF090807u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const preview::Image fitted =
            preview::FitBackground(preview::DecodePngPicture(c.png, c.name), 4, 2, UNDER);
        // Nearest pixel: each source pixel covers two columns of both rows.
        const std::vector<uint32_t> expected = {c.left, c.left, c.right, c.right,
                                                c.left, c.left, c.right, c.right};
        EXPECT_EQ(fitted.pixels, expected);
    }
}

TEST(BackgroundImage, ShrinkingTakesThePixelUnderEachCentre) {
    preview::Image picture(5, 3, 0);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i] = 0xFF000000u | (uint32_t)i;
    }
    // Centres 0.25 and 0.75 of the way across fall in columns 1 and 3, rows 0 and 2.
    EXPECT_EQ(preview::FitBackground(picture, 2, 2, UNDER).pixels,
              (std::vector<uint32_t>{0xFF000001u, 0xFF000003u, 0xFF00000Bu, 0xFF00000Du}));
}

using BackgroundImageTool = test::ToolTest;

TEST_F(BackgroundImageTool, FramesAreTheLibrarysAndBadFilesAreRefused) {
    preview::Image sky(6, 4, 0xFF306090u);
    sky.pixels[0] = 0x80FFFFFFu;
    std::string error;
    const std::vector<uint8_t> png = preview::EncodePngWithAlpha(sky, &error);
    WriteBytes(PathOf("sky.png"), std::string(png.begin(), png.end()));
    WriteBytes(PathOf("notes.png"), "not a picture\n");
    const std::string fireball = "'" KIV_EXAMPLES_DIR "/fireball.txt' -r 24x16 --set duration=200";

    test::ToolRun run = RunTool(fireball + " --background-image sky.png --frames frames --no-gif");
    ASSERT_EQ(run.status, 0) << run.err;
    preview::PreviewSettings settings;
    settings.modulePath = KIV_PLUGIN_PATH;
    settings.effectPath = KIV_EXAMPLES_DIR "/fireball.txt";
    settings.overrides = {"duration=200"};
    settings.width = 24;
    settings.height = 16;
    settings.backgroundImage = PathOf("sky.png");
    const preview::Preview preview = preview::RunPreview(settings);
    std::string bytes = test::ReadFileBytes(PathOf("frames/frame-0003.png"));
    const std::vector<uint8_t> expected = preview::EncodePng(preview.frames[3].picture, &error);
    EXPECT_TRUE(bytes == std::string(expected.begin(), expected.end()));

    const std::vector<test::RefusedRun> cases = {
        {fireball + " --background-image none.png", "none.png: cannot read the background image"},
        {fireball + " --background-image notes.png", "notes.png: not a PNG picture"},
    };
    for (const test::RefusedRun& c : cases) {
        SCOPED_TRACE(c.arguments);
        test::ExpectRefused(RunTool(c.arguments), 2, c.message);
    }
}

}  // namespace
