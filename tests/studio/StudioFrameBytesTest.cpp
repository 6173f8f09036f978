// A frame's zlib stream as the worker packs it: one packer keeps its
// threads and buffers from frame to frame, so frames of every size one
// after another (larger, smaller, a single pixel, one band or many) must
// each inflate to exactly that frame's RGBA bytes.
#include <gtest/gtest.h>

#include <string>

#include "tests/studio/ZlibBytes.h"
#include "tools/explode-studio/FrameBytes.h"

namespace {

preview::Image Picture(int width, int height, bool busy) {
    preview::Image picture(width, height, 0xFF203040u);
    if (busy) {
        uint32_t state = 12345;
        for (uint32_t& pixel : picture.pixels) {
            state = state * 1103515245u + 12345u;
            pixel = (state >> 8) | 0x80000000u;
        }
    }
    return picture;
}

TEST(StudioFrameBytes, OnePackerPacksFramesOfEverySizeOneAfterAnother) {
    const struct {
        int width, height;
        bool busy;
    } frames[] = {{1280, 720, true}, {64, 48, false},    {1, 1, true},     {2048, 2048, false},
                  {333, 7, true},    {1280, 720, false}, {1280, 720, true}};
    studio::FrameDeflater deflater;
    for (const auto& frame : frames) {
        const preview::Image picture = Picture(frame.width, frame.height, frame.busy);
        const std::string rgba = studio::RgbaBytes(picture);
        std::string packed;
        ASSERT_TRUE(deflater.Deflate(picture, &packed));
        EXPECT_TRUE(Inflate(packed, rgba.size()) == rgba)
            << frame.width << "x" << frame.height << (frame.busy ? " busy" : " flat");
    }
}

}  // namespace
