// The sprite fill against the texture it samples: whether a row is filled a
// texel cell at a time (magnified sprites) or pixel by pixel (small ones),
// every covered pixel is the bilinear texture at its centre, tinted and
// blended over what was there, and every other pixel is left as it was,
// with and without the depth test, at any turn and size.
#include <math.h>
#include <stdint.h>

#include <vector>

#include <gtest/gtest.h>

#include "render/Camera.h"
#include "render/ShaderTextures.h"
#include "render/SpriteRaster.h"
#include "render/Target.h"

namespace {

const int WIDTH = 160;
const int HEIGHT = 120;

struct FillCase {
    const char* name;
    render::ShaderKind shader;
    float side;      // pixels across the square
    float rotation;  // degrees
    float dx, dy;    // centre off the screen centre, pixels
    bool depthTested;
};

void PrintTo(const FillCase& c, std::ostream* out) {
    *out << c.name;
}

// The texture's own bilinear value at padded texel coordinates (s, t), from
// its texels (each cell's base), in double precision.
render::Rgba Bilinear(const render::ShaderTexture& texture, double s, double t) {
    s = std::max(0.0, std::min(s, render::TEXTURE_SIDE + 0.999));
    t = std::max(0.0, std::min(t, render::TEXTURE_SIDE + 0.999));
    const int i = static_cast<int>(s);
    const int j = static_cast<int>(t);
    const double fs = s - i;
    const double ft = t - j;
    const auto texel = [&](int di, int dj) {
        return texture.cells[static_cast<size_t>((j + dj) * render::TEXTURE_STRIDE + i + di)].base;
    };
    const render::Rgba b00 = texel(0, 0), b10 = texel(1, 0), b01 = texel(0, 1), b11 = texel(1, 1);
    const auto mix = [&](float c00, float c10, float c01, float c11) {
        return static_cast<float>((c00 * (1 - fs) + c10 * fs) * (1 - ft) +
                                  (c01 * (1 - fs) + c11 * fs) * ft);
    };
    return {mix(b00.r, b10.r, b01.r, b11.r), mix(b00.g, b10.g, b01.g, b11.g),
            mix(b00.b, b10.b, b01.b, b11.b), mix(b00.a, b10.a, b01.a, b11.a)};
}

class SpriteFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(SpriteFill, EveryCoveredPixelIsTheBilinearTextureAtItsCentre) {
    const FillCase& c = GetParam();
    render::ShaderTextureCache textures;
    const render::ShaderTexture* texture = textures.Get(c.shader, 0.5f);
    ASSERT_NE(texture, nullptr);

    render::View view{};
    view.right[0] = 1.0f;
    view.up[1] = 1.0f;
    view.forward[2] = 1.0f;
    view.focal = 1.0f;
    view.centreX = 0.5f * WIDTH;
    view.centreY = 0.5f * HEIGHT;
    const float depth = 2.0f;
    render::SpriteJob job{{c.dx * depth, c.dy * depth, depth},
                          c.side * depth,
                          0xC0FFD080u,
                          c.rotation,
                          c.shader,
                          0.5f};
    render::SpriteSetup sprite;
    ASSERT_TRUE(render::SetUpSprite(view, WIDTH, HEIGHT, job, *texture, &sprite));

    // A background that differs from pixel to pixel, and a depth buffer
    // with every third pixel in front of the sprite.
    const size_t pixels = static_cast<size_t>(WIDTH) * HEIGHT;
    std::vector<render::Rgba> before(pixels);
    std::vector<float> depths(pixels);
    for (size_t p = 0; p < pixels; ++p) {
        before[p] = {0.1f + 0.5f * static_cast<float>(p % 7) / 7.0f, 0.3f,
                     0.2f + 0.6f * static_cast<float>(p % 11) / 11.0f, 1.0f};
        depths[p] = c.depthTested && p % 3 == 0 ? 1.0f : 10.0f;
    }
    std::vector<float> rowDepth(HEIGHT, c.depthTested ? 1.0f : 10.0f);
    const render::Band whole = {0, HEIGHT};

    // Which pixels the sprite covers: an opaque flat fill marks them.
    std::vector<render::Rgba> coverage(pixels, render::Rgba{0.0f, 0.0f, 0.0f, 0.0f});
    std::vector<float> far(pixels, 10.0f);
    std::vector<float> farRows(HEIGHT, 10.0f);
    render::SpriteSetup marker = sprite;
    marker.tint = {1.0f, 1.0f, 1.0f, 1.0f};
    const render::Target marked = {WIDTH, whole, coverage.data(), far.data()};
    const uint64_t covered =
        render::FillSprite(marked, marker, farRows.data(), render::SpriteFill::FLAT);
    ASSERT_GT(covered, 100u) << "the sprite must show";

    std::vector<render::Rgba> colour = before;
    const render::Target target = {WIDTH, whole, colour.data(), depths.data()};
    EXPECT_EQ(render::FillSprite(target, sprite, rowDepth.data(), render::SpriteFill::TEXTURED),
              covered);

    int checked = 0;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const size_t p = static_cast<size_t>(y) * WIDTH + static_cast<size_t>(x);
            const render::Rgba& got = colour[p];
            render::Rgba expected = before[p];
            if (coverage[p].a == 1.0f && sprite.depth < depths[p]) {
                // Texel coordinates of the pixel centre, as the sprite's
                // steps along the row and its turn place them.
                const double dx = x + 0.5 - sprite.centreX;
                const double dy = sprite.centreY - (y + 0.5);
                const double s = (dx * sprite.c + dy * sprite.s) * sprite.scale +
                                 0.5 * render::TEXTURE_SIDE + 0.5;
                const double t = (-dx * sprite.s + dy * sprite.c) * sprite.scale +
                                 0.5 * render::TEXTURE_SIDE + 0.5;
                const render::Rgba texel = Bilinear(*texture, s, t);
                const render::Rgba source = {texel.r * sprite.tint.r, texel.g * sprite.tint.g,
                                             texel.b * sprite.tint.b, texel.a * sprite.tint.a};
                const float keep = 1.0f - source.a;
                expected = {source.r + before[p].r * keep, source.g + before[p].g * keep,
                            source.b + before[p].b * keep, source.a + before[p].a * keep};
                ++checked;
            }
            // A hundredth of an eight-bit level.
            const float tolerance = 0.01f / 255.0f;
            ASSERT_NEAR(got.r, expected.r, tolerance) << "pixel " << x << ", " << y;
            ASSERT_NEAR(got.g, expected.g, tolerance) << "pixel " << x << ", " << y;
            ASSERT_NEAR(got.b, expected.b, tolerance) << "pixel " << x << ", " << y;
            ASSERT_NEAR(got.a, expected.a, tolerance) << "pixel " << x << ", " << y;
        }
    }
    EXPECT_GT(checked, 50);
}

// Sides from under a texel a pixel (sampled pixel by pixel) to dozens of
// pixels a texel; turns on and off the axes, both ways, and past them;
// sprites cut by the screen's edges.
INSTANTIATE_TEST_SUITE_P(
    Render, SpriteFill,
    ::testing::Values(
        FillCase{"SmallSampledEachPixel", render::ShaderKind::SMOKE, 40.0f, 0.0f, 0.3f, -0.2f,
                 false},
        FillCase{"SmallTurnedAndTested", render::ShaderKind::FIREBALL, 50.0f, 17.0f, 0.0f, 0.0f,
                 true},
        FillCase{"TexelAPixel", render::ShaderKind::FLASH, 64.0f, 0.0f, 0.0f, 0.0f, false},
        FillCase{"MagnifiedUpright", render::ShaderKind::FLASH, 110.0f, 0.0f, 0.25f, 0.5f, false},
        FillCase{"MagnifiedTurned", render::ShaderKind::FIREBALL, 110.0f, 33.0f, -0.4f, 0.1f,
                 false},
        FillCase{"MagnifiedTurnedBack", render::ShaderKind::SMOKE, 100.0f, -71.0f, 0.0f, 0.0f,
                 false},
        FillCase{"UpsideDown", render::ShaderKind::UV, 90.0f, 180.0f, 0.0f, 0.0f, false},
        FillCase{"QuarterTurn", render::ShaderKind::UV, 90.0f, 90.0f, 0.5f, 0.5f, false},
        FillCase{"JustOffTheAxis", render::ShaderKind::RING, 120.0f, 0.01f, 0.0f, 0.0f, false},
        FillCase{"FortyFiveDegrees", render::ShaderKind::WHITE, 118.0f, 45.0f, 0.0f, 0.0f, false},
        FillCase{"TurnedAndTested", render::ShaderKind::FIREBALL, 110.0f, 205.0f, 0.0f, 0.0f, true},
        FillCase{"TexelsDozensOfPixels", render::ShaderKind::UV, 2600.0f, 12.0f, 0.0f, 0.0f, false},
        FillCase{"CutByTheEdges", render::ShaderKind::SMOKE, 180.0f, 60.0f, 70.0f, -50.0f, false}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return info.param.name; });

}  // namespace
