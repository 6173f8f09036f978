// The preview's GIF read back with giflib: every example's frames kept to
// at least 38 dB and with every palette entry the frames can use, colours
// kept exactly when there are few, dithering that stays put where the
// picture does, the same pixels from the same frames, delays of at least
// two hundredths that add up to the run, the loop block and the hold.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/ToolFixture.h"
#include "tools/preview/formats/GifFile.h"
#include "tools/preview/formats/GifQuality.h"
#include "tools/preview/running/PreviewRun.h"

namespace {

using preview::Image;

struct Animation {
    std::vector<Image> images;
    std::vector<int> times;

    std::vector<const Image*> Frames() const {
        std::vector<const Image*> frames;
        for (const Image& image : images) {
            frames.push_back(&image);
        }
        return frames;
    }

    std::vector<uint8_t> Encode(const preview::GifOptions& options = preview::GifOptions(),
                                int lastMs = 33) const {
        std::string error;
        std::vector<uint8_t> gif = preview::EncodeGif(Frames(), times, lastMs, &error, options);
        EXPECT_FALSE(gif.empty()) << error;
        return gif;
    }
};

// `count` frames `frameMs` apart, 2x2 pixels each of one colour that names
// the frame: green its index, red 255 minus it.
Animation Numbered(int count, int frameMs) {
    Animation animation;
    for (int f = 0; f < count; ++f) {
        animation.images.emplace_back(2, 2,
                                      0xFF000000u | (uint32_t)(255 - f) << 16 | (uint32_t)f << 8);
        animation.times.push_back(f * frameMs);
    }
    return animation;
}

// A dark, soft gradient as smoke makes it, drifting `shift` pixels: more
// than 256 colours, none far from its neighbours.
Image Gradient(int width, int height, int shift) {
    Image image(width, height, 0xFF000000u);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t grey = (uint32_t)(20 + ((x + shift) % width) * 60 / width);
            const uint32_t warm = (uint32_t)(y * 24 / height);
            image.pixels[(size_t)y * (size_t)width + (size_t)x] =
                0xFF000000u | (grey + warm) << 16 | (grey + warm / 2) << 8 | grey;
        }
    }
    return image;
}

size_t ColorCount(const std::vector<const Image*>& frames) {
    std::set<uint32_t> colors;
    for (const Image* frame : frames) {
        for (uint32_t pixel : frame->pixels) {
            colors.insert(pixel & 0xFFFFFFu);
        }
    }
    return colors.size();
}

using GifExamples = test::ToolTest;

TEST_F(GifExamples, EveryExampleKeeps38DecibelsAndUsesThePalette) {
    for (const char* example : {"debris", "fireball", "flash", "shockwave", "smoke"}) {
        SCOPED_TRACE(example);
        preview::PreviewSettings settings;
        settings.modulePath = KIV_PLUGIN_PATH;
        settings.effectPath = std::string(KIV_EXAMPLES_DIR) + "/" + example + ".txt";
        settings.width = 64;
        settings.height = 64;
        settings.events = 3;
        settings.layout = preview::EventLayout::Scatter;
        const preview::Preview run = preview::RunPreview(settings);
        const preview::GifFrames frames = preview::FramesOf(run.frames);
        std::string error;
        const std::vector<uint8_t> gif =
            preview::EncodeGif(frames.pictures, frames.times, run.frameMs, &error);
        EXPECT_FALSE(gif.empty()) << error;
        const preview::GifQuality quality = preview::MeasureGif(gif, frames.pictures, frames.times);
        ASSERT_EQ(quality.error, "");
        EXPECT_GE(quality.psnr, 38.0);
        EXPECT_EQ(quality.entriesUsed, (int)std::min<size_t>(256, ColorCount(frames.pictures)));
    }
}

TEST(GifFile, FewColoursAreKeptAndManyUseEveryEntry) {
    Animation few = Numbered(40, 33);
    const preview::GifQuality exact = preview::MeasureGif(few.Encode(), few.Frames(), few.times);
    EXPECT_EQ(exact.psnr, INFINITY);
    EXPECT_EQ(exact.entriesUsed, 40);

    Animation soft;
    for (int f = 0; f < 4; ++f) {
        soft.images.push_back(Gradient(96, 64, f * 5));
        soft.times.push_back(f * 33);
    }
    ASSERT_GT(ColorCount(soft.Frames()), 256u);
    const preview::GifQuality quality =
        preview::MeasureGif(soft.Encode(), soft.Frames(), soft.times);
    EXPECT_GE(quality.psnr, 45.0);
    EXPECT_EQ(quality.entriesUsed, 256);
}

TEST(GifFile, DitheringStaysPutWherePictureDoes) {
    // The left half is the same gradient in both frames, the right half
    // changes: the left half's pixels must not move.
    Animation animation;
    for (int f = 0; f < 2; ++f) {
        Image image = Gradient(64, 32, 0);
        const Image other = Gradient(64, 32, 17 + f * 9);
        for (int y = 0; y < 32; ++y) {
            for (int x = 32; x < 64; ++x) {
                image.pixels[(size_t)(y * 64 + x)] = other.pixels[(size_t)(y * 64 + x)] ^ 0x300000u;
            }
        }
        animation.images.push_back(image);
        animation.times.push_back(f * 100);
    }
    const preview::DecodedGif gif = preview::DecodeGif(animation.Encode());
    ASSERT_EQ(gif.error, "");
    ASSERT_EQ(gif.pictures.size(), 2u);
    int moved = 0;
    int dithered = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const size_t p = (size_t)(y * 64 + x);
            moved += gif.pictures[0][p] != gif.pictures[1][p] ? 1 : 0;
            dithered += gif.pictures[0][p] != (animation.images[0].pixels[p] & 0xFFFFFFu) ? 1 : 0;
        }
    }
    EXPECT_EQ(moved, 0);
    EXPECT_GT(dithered, 0) << "the test needs colours the palette cannot keep";
}

// FNV-1a over what the GIF shows, its delays included.
uint64_t Fingerprint(const preview::DecodedGif& gif) {
    uint64_t hash = 14695981039346656037ull;
    auto add = [&hash](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            hash = (hash ^ ((value >> shift) & 0xFF)) * 1099511628211ull;
        }
    };
    for (size_t i = 0; i < gif.pictures.size(); ++i) {
        add((uint32_t)gif.delays[i]);
        for (uint32_t pixel : gif.pictures[i]) {
            add(pixel);
        }
    }
    return hash;
}

TEST(GifFile, SameFramesGiveTheSamePixelsEverywhere) {
    Animation animation;
    for (int f = 0; f < 3; ++f) {
        animation.images.push_back(Gradient(48, 40, f * 7));
        animation.times.push_back(f * 16);
    }
    const std::vector<uint8_t> first = animation.Encode();
    EXPECT_TRUE(first == animation.Encode());
    // Integer arithmetic in a fixed order: this value holds for every
    // machine and compiler; a deliberate change of the palette or the
    // dithering changes it.
    EXPECT_EQ(Fingerprint(preview::DecodeGif(first)), 15331141699454942608ull);
}

struct Shown {
    int frame;
    int delay;  // hundredths
};

struct DelayCase {
    int fps;
    int frames;
    std::vector<Shown> opening;  // the first images
};

TEST(GifFile, DelaysAreTwoHundredthsAtLeastAndAddUpToTheRun) {
    const std::vector<DelayCase> cases = {
        // 0, 33, 66, 99 ms: on the running clock, 3, 4, 3 hundredths.
        {30, 30, {{0, 3}, {1, 4}, {2, 3}, {3, 3}, {4, 4}}},
        // 16 ms frames, 2 hundredths each at most: now and then one is left out.
        {60, 62, {{0, 2}, {1, 2}, {2, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {9, 2}}},
        {100, 100, {{0, 2}, {2, 2}, {4, 2}}},
        // A frame is placed on its nearest hundredth: frames 0 to 4 ms on the first, 15 to 24 on
        // the second.
        {1000, 250, {{4, 2}, {24, 2}, {44, 2}}},
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.fps);
        const int frameMs = 1000 / c.fps;
        const Animation animation = Numbered(c.frames, frameMs);
        const preview::DecodedGif gif =
            preview::DecodeGif(animation.Encode(preview::GifOptions(), frameMs));
        ASSERT_EQ(gif.error, "");
        int total = 0;
        std::vector<int> shown;
        for (size_t i = 0; i < gif.pictures.size(); ++i) {
            EXPECT_GE(gif.delays[i], 2) << "image " << i;
            const int frame = (int)((gif.pictures[i][0] >> 8) & 0xFF);
            // The latest frame at the image's start, the last frame last.
            if (i + 1 < gif.pictures.size()) {
                EXPECT_LE((frame * frameMs + 5) / 10, total) << "image " << i;
                EXPECT_GT(((frame + 1) * frameMs + 5) / 10, total) << "image " << i;
            }
            shown.push_back(frame);
            total += gif.delays[i];
        }
        EXPECT_NEAR(total * 10, c.frames * frameMs, 10);
        EXPECT_EQ(shown.back(), c.frames - 1);
        for (size_t i = 0; i < c.opening.size() && i < shown.size(); ++i) {
            EXPECT_EQ(shown[i], c.opening[i].frame) << "image " << i;
            EXPECT_EQ(gif.delays[i], c.opening[i].delay) << "image " << i;
        }
    }
}

struct HoldCase {
    int holdMs;
    int lastDelay;
};

TEST(GifFile, HoldLengthensTheLastFrame) {
    // Ten frames at 30 fps: the last starts at 297 ms, 30 hundredths, and
    // ends at 330 ms without a hold.
    const Animation animation = Numbered(10, 33);
    for (const HoldCase& c : std::vector<HoldCase>{{0, 3}, {5, 4}, {500, 53}, {1234, 126}}) {
        preview::GifOptions options;
        options.holdMs = c.holdMs;
        const preview::DecodedGif gif = preview::DecodeGif(animation.Encode(options));
        ASSERT_EQ(gif.error, "");
        ASSERT_EQ(gif.delays.size(), 10u);
        EXPECT_EQ(gif.delays.back(), c.lastDelay) << "hold " << c.holdMs;
        EXPECT_EQ(gif.delays[8], 4) << "hold " << c.holdMs;
    }
}

struct LoopCase {
    int loop;
    std::string block;  // after the global colour table; empty: none
};

TEST(GifFile, LoopBlockCountsThePlaysAfterTheFirst) {
    const std::string head = std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
    const std::vector<LoopCase> cases = {
        {0, head + std::string("\x00\x00\x00", 3)},  // forever
        {1, ""},                                     // once: no block at all
        {2, head + std::string("\x01\x00\x00", 3)},
        {300, head + std::string("\x2B\x01\x00", 3)},
        {65536, head + std::string("\xFF\xFF\x00", 3)},
    };
    const Animation animation = Numbered(3, 33);
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.loop);
        preview::GifOptions options;
        options.loop = c.loop;
        const std::vector<uint8_t> gif = animation.Encode(options);
        const std::string bytes(gif.begin(), gif.end());
        // Header, screen and a 256-entry global table come first.
        const size_t after = 6 + 7 + 3 * 256;
        ASSERT_GT(bytes.size(), after + 19);
        EXPECT_EQ(bytes.find("NETSCAPE2.0") == std::string::npos, c.block.empty());
        if (c.block.empty()) {
            EXPECT_EQ(bytes.substr(after, 2), "\x21\xF9") << "a graphics control block";
        } else {
            EXPECT_EQ(bytes.substr(after, c.block.size()), c.block);
        }
    }
}

}  // namespace
