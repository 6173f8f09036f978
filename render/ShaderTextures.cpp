// Baking of shader textures: each row of the square shaded in one call,
// then premultiplied, so that bilinear sampling does not darken soft edges,
// and kept as the bilinear patch of every cell between four texels. A
// texture depends only on its shader and time step.
#include "render/ShaderTextures.h"

#include <utility>

namespace render {
namespace {

Rgba Difference(const Rgba& a, const Rgba& b) {
    return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a};
}

void Bake(ShaderKind kind, int step, ShaderTexture* texture) {
    const size_t size = static_cast<size_t>(TEXTURE_STRIDE) * TEXTURE_STRIDE;
    std::vector<Rgba> texels(size, Rgba{0.0f, 0.0f, 0.0f, 0.0f});
    const float time = static_cast<float>(step) / TIME_STEPS;
    const float texel = 2.0f / TEXTURE_SIDE;
    for (int j = 0; j < TEXTURE_SIDE; ++j) {
        Rgba* row = &texels[static_cast<size_t>(j + 1) * TEXTURE_STRIDE + 1];
        const float v = -1.0f + (static_cast<float>(j) + 0.5f) * texel;
        ShadeRow(kind, time, v, -1.0f + 0.5f * texel, texel, TEXTURE_SIDE, row);
        for (int i = 0; i < TEXTURE_SIDE; ++i) {
            row[i].r *= row[i].a;
            row[i].g *= row[i].a;
            row[i].b *= row[i].a;
        }
    }
    texture->cells.assign(size, TextureCell{});
    texture->visible.assign(size, 0);
    for (int j = 0; j + 1 < TEXTURE_STRIDE; ++j) {
        for (int i = 0; i + 1 < TEXTURE_STRIDE; ++i) {
            const size_t at = static_cast<size_t>(j) * TEXTURE_STRIDE + static_cast<size_t>(i);
            const Rgba& b00 = texels[at];
            const Rgba& b10 = texels[at + 1];
            const Rgba& b01 = texels[at + TEXTURE_STRIDE];
            const Rgba& b11 = texels[at + TEXTURE_STRIDE + 1];
            TextureCell& cell = texture->cells[at];
            cell.base = b00;
            cell.alongS = Difference(b10, b00);
            cell.alongT = Difference(b01, b00);
            cell.cross = Difference(Difference(b11, b10), cell.alongT);
            texture->visible[at] = b00.a > 0.0f || b10.a > 0.0f || b01.a > 0.0f || b11.a > 0.0f;
        }
    }
}

}  // namespace

const ShaderTexture* ShaderTextureCache::Get(ShaderKind kind, float time) {
    const float t = time >= 0.0f ? Clamp01(time) : 0.0f;  // NaN too
    const int step = ShaderAnimates(kind) ? static_cast<int>(t * TIME_STEPS + 0.5f) : 0;
    const size_t slot = static_cast<size_t>(kind) * (TIME_STEPS + 1) + static_cast<size_t>(step);
    try {
        if (baked_.empty()) {
            baked_.resize(static_cast<size_t>(SHADER_KIND_COUNT) * (TIME_STEPS + 1));
        }
        if (slot >= baked_.size()) {
            return nullptr;
        }
        if (baked_[slot] == nullptr) {
            std::unique_ptr<ShaderTexture> texture(new ShaderTexture);
            Bake(kind, step, texture.get());
            baked_[slot] = std::move(texture);
        }
        return baked_[slot].get();
    } catch (...) {
        return nullptr;  // no memory for the texture: the sprite is not drawn
    }
}

}  // namespace render
