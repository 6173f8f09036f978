// The renderer's frame: draws are queued (models as screen triangles,
// sprites as jobs) while the frame runs, and at its end the sprites are
// sorted, every draw is listed under the bands of rows it touches, and the
// bands are filled in parallel: cleared, models, scene lines, sprites, packed.
#include "render/Renderer.h"

#include <float.h>
#include <math.h>
#include <stddef.h>

#include <algorithm>
#include <thread>

namespace render {
namespace {

const uint32_t DEFAULT_BACKGROUND = 0xFF000000u;  // opaque black
// Rows per band: a band's colour and depth rows stay in the core's cache
// while every draw over them is filled, and there are enough bands to share
// a frame between the threads.
const int BAND_ROWS = 4;

int BandCount(int height) {
    return (height + BAND_ROWS - 1) / BAND_ROWS;
}

// Lists item i under every band from its first row / BAND_ROWS to its last
// row / BAND_ROWS, in item order, and adds its cost to each band's.
template <typename Rows>
void ListByBand(size_t items, int bands, Rows rows, std::vector<uint32_t>* start,
                std::vector<uint32_t>* listed, std::vector<float>* cost) {
    start->assign(static_cast<size_t>(bands) + 1, 0);
    for (size_t i = 0; i < items; ++i) {
        int first, last;
        float itemCost;
        rows(i, &first, &last, &itemCost);
        for (int b = first / BAND_ROWS; b <= last / BAND_ROWS; ++b) {
            ++(*start)[static_cast<size_t>(b) + 1];
            (*cost)[static_cast<size_t>(b)] += itemCost;
        }
    }
    for (int b = 0; b < bands; ++b) {
        (*start)[static_cast<size_t>(b) + 1] += (*start)[static_cast<size_t>(b)];
    }
    listed->resize((*start)[static_cast<size_t>(bands)]);
    std::vector<uint32_t>& next = *start;  // advanced per band below, then restored
    for (size_t i = 0; i < items; ++i) {
        int first, last;
        float itemCost;
        rows(i, &first, &last, &itemCost);
        for (int b = first / BAND_ROWS; b <= last / BAND_ROWS; ++b) {
            (*listed)[next[static_cast<size_t>(b)]++] = static_cast<uint32_t>(i);
        }
    }
    // Each band's entry now holds the next band's start: shift them back.
    for (int b = bands; b > 0; --b) {
        next[static_cast<size_t>(b)] = next[static_cast<size_t>(b) - 1];
    }
    next[0] = 0;
}

}  // namespace

Renderer::Renderer() : background_(DEFAULT_BACKGROUND) {}

Renderer::~Renderer() = default;

void Renderer::SetCamera(const Camera& camera) {
    camera_ = camera;
}

void Renderer::SetTarget(int width, int height) {
    drawing_ = false;
    sprites_.clear();
    triangles_.clear();
    if (width <= 0 || height <= 0) {
        width = 0;
        height = 0;
    }
    width = std::min(width, MAX_TARGET_SIDE);
    height = std::min(height, MAX_TARGET_SIDE);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    try {
        finished_.assign(pixels, background_);
        width_ = width;
        height_ = height;
    } catch (...) {
        // No memory for the picture: rasterising stays off.
        finished_.clear();
        width_ = 0;
        height_ = 0;
    }
}

void Renderer::SetBackgroundPicture(int width, int height, const std::vector<uint32_t>& argb) {
    backgroundPicture_.clear();
    pictureWidth_ = 0;
    pictureHeight_ = 0;
    if (width <= 0 || height <= 0 ||
        argb.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        return;
    }
    try {
        backgroundPicture_.resize(argb.size());
    } catch (...) {
        return;  // no memory for it: the background colour
    }
    std::transform(argb.begin(), argb.end(), backgroundPicture_.begin(), Unpack);
    pictureWidth_ = width;
    pictureHeight_ = height;
}

void Renderer::SetThreads(int count) {
    if (count <= 0) {
        count = static_cast<int>(std::thread::hardware_concurrency());
    }
    count = std::max(count, 1);
    if (count != Threads()) {
        pool_.Resize(count - 1);
    }
}

void Renderer::BeginFrame() {
    if (width_ == 0) {
        return;
    }
    view_ = MakeView(camera_, width_, height_);
    frameBackground_ = Unpack(background_);
    framePicture_ = !straightAlpha_ && !backgroundPicture_.empty() && pictureWidth_ == width_ &&
                    pictureHeight_ == height_;
    sprites_.clear();
    triangles_.clear();
    drawing_ = true;
}

void Renderer::QueueSprite(ShaderKind shader, const float position[3], float size, uint32_t color,
                           float rotation, float shaderTime) noexcept {
    if (!drawing_ || position == nullptr) {
        return;
    }
    SpriteJob sprite;
    ToView(view_, position, sprite.view);
    // Sorting needs finite depths; what is behind the eye is never drawn anyway.
    if (!(sprite.view[2] >= NEAR_DEPTH) || !isfinite(sprite.view[2])) {
        return;
    }
    sprite.size = size;
    sprite.color = color;
    sprite.rotation = rotation;
    sprite.shader = shader;
    sprite.shaderTime = shaderTime;
    try {
        sprites_.push_back(sprite);
    } catch (...) {
        // Out of memory: this sprite is not drawn.
    }
}

void Renderer::DrawMesh(const Mesh& mesh, const float matrix[16], const Rgba& tint) noexcept {
    if (!drawing_ || matrix == nullptr) {
        return;
    }
    const size_t before = triangles_.size();
    try {
        ProjectMesh(view_, width_, height_, mesh, matrix, tint, &meshScratch_, &triangles_);
    } catch (...) {
        triangles_.resize(before);  // out of memory: the mesh is missing from this picture
    }
}

void Renderer::DrawModel(const Model& model, float animationPosition, const float matrix[16],
                         const Rgba& tint) noexcept {
    if (!drawing_ || matrix == nullptr) {
        return;
    }
    try {
        DrawMesh(model.Pose(animationPosition, &pose_), matrix, tint);
    } catch (...) {
        // Out of memory for the pose: the model is missing from this picture.
    }
}

bool Renderer::PrepareBands() {
    try {
        // Stable, so sprites at one depth keep the order they were queued in.
        std::stable_sort(
            sprites_.begin(), sprites_.end(),
            [](const SpriteJob& a, const SpriteJob& b) { return a.view[2] > b.view[2]; });
        setups_.clear();
        setups_.reserve(sprites_.size());
        for (const SpriteJob& sprite : sprites_) {
            const ShaderTexture* texture = textures_.Get(sprite.shader, sprite.shaderTime);
            SpriteSetup setup;
            if (texture != nullptr &&
                SetUpSprite(view_, width_, height_, sprite, *texture, &setup)) {
                setups_.push_back(setup);
            }
        }
        lines_.clear();
        for (const SceneLine& line : sceneLines_) {
            ScreenLine setup;
            if (SetUpLine(view_, width_, height_, line, &setup)) {
                lines_.push_back(setup);
            }
        }
        const int bands = BandCount(height_);
        // A band's cost, roughly: the widths of the draws over it, a model's
        // pixel counted twice a sprite's.
        bandCost_.assign(static_cast<size_t>(bands), 0.0f);
        ListByBand(
            triangles_.size(), bands,
            [this](size_t i, int* first, int* last, float* cost) {
                *first = triangles_[i].y0;
                *last = triangles_[i].y1;
                *cost = 2.0f * static_cast<float>(triangles_[i].x1 - triangles_[i].x0 + 1);
            },
            &triangleStart_, &triangleItems_, &bandCost_);
        ListByBand(
            setups_.size(), bands,
            [this](size_t i, int* first, int* last, float* cost) {
                *first = setups_[i].y0;
                *last = setups_[i].y1;
                *cost = std::min(2.0f * setups_[i].reach, static_cast<float>(width_));
            },
            &spriteStart_, &spriteItems_, &bandCost_);
        ListByBand(
            lines_.size(), bands,
            [this](size_t i, int* first, int* last, float* cost) {
                *first = lines_[i].y0Row;
                *last = lines_[i].y1Row;
                *cost = 1.0f;
            },
            &lineStart_, &lineItems_, &bandCost_);
        // The dearest bands go first, so the last to finish are cheap ones.
        bandOrder_.resize(static_cast<size_t>(bands));
        for (int b = 0; b < bands; ++b) {
            bandOrder_[static_cast<size_t>(b)] = b;
        }
        std::stable_sort(bandOrder_.begin(), bandOrder_.end(), [this](int a, int b) {
            return bandCost_[static_cast<size_t>(a)] > bandCost_[static_cast<size_t>(b)];
        });
        bandStats_.assign(static_cast<size_t>(bands), FrameStats());
        bandBuffers_.resize(static_cast<size_t>(Threads()));
        const size_t bandPixels =
            static_cast<size_t>(BAND_ROWS) * static_cast<size_t>(width_) + ROW_PADDING;
        for (BandBuffers& buffers : bandBuffers_) {
            buffers.colour.resize(bandPixels);
            buffers.depth.resize(bandPixels);
        }
        return true;
    } catch (...) {
        return false;
    }
}

void Renderer::EndFrame() {
    if (!drawing_) {
        return;
    }
    drawing_ = false;
    if (!PrepareBands()) {
        // No memory to list the draws: the picture is the background alone.
        setups_.clear();
        triangles_.clear();
        uint32_t background = Pack(frameBackground_);
        if (straightAlpha_) {
            PackStraightRow(&frameBackground_, &background, 1);
        }
        if (framePicture_) {
            PackRow(backgroundPicture_.data(), finished_.data(), finished_.size());
        } else {
            std::fill(finished_.begin(), finished_.end(), background);
        }
        stats_ = FrameStats();
        return;
    }
    pool_.Run(BandCount(height_), &Renderer::FillBand, this);
    stats_ = FrameStats();
    stats_.sprites = static_cast<int>(setups_.size());
    stats_.triangles = static_cast<int>(triangles_.size());
    for (const FrameStats& band : bandStats_) {
        stats_.spritePixels += band.spritePixels;
        stats_.trianglePixels += band.trianglePixels;
    }
    sprites_.clear();
    triangles_.clear();
}

void Renderer::FillBand(void* self, int task, int slot) {
    Renderer* renderer = static_cast<Renderer*>(self);
    renderer->FillBand(renderer->bandOrder_[static_cast<size_t>(task)], slot);
}

// Only this band's rows of the picture are written, so bands run in parallel.
void Renderer::FillBand(int b, int slot) {
    const Band band = {b * BAND_ROWS, std::min((b + 1) * BAND_ROWS, height_)};
    BandBuffers& buffers = bandBuffers_[static_cast<size_t>(slot)];
    const size_t pixels = static_cast<size_t>(band.end - band.first) * static_cast<size_t>(width_);
    if (framePicture_) {
        const auto first = backgroundPicture_.begin() +
                           static_cast<ptrdiff_t>(band.first) * static_cast<ptrdiff_t>(width_);
        std::copy(first, first + static_cast<ptrdiff_t>(pixels), buffers.colour.begin());
    } else {
        std::fill(buffers.colour.begin(), buffers.colour.begin() + pixels, frameBackground_);
    }
    std::fill(buffers.depth.begin(), buffers.depth.begin() + pixels, FLT_MAX);
    const Target target = {width_, band, buffers.colour.data(), buffers.depth.data()};
    FrameStats& stats = bandStats_[static_cast<size_t>(b)];

    const size_t index = static_cast<size_t>(b);
    // The nearest depth of each row, so sprites in front of all of a row
    // skip the per-pixel test.
    float rowDepth[BAND_ROWS];
    std::fill(rowDepth, rowDepth + BAND_ROWS, FLT_MAX);
    for (uint32_t k = triangleStart_[index]; k < triangleStart_[index + 1]; ++k) {
        stats.trianglePixels += FillTriangle(target, triangles_[triangleItems_[k]], rowDepth);
    }
    for (uint32_t k = lineStart_[index]; k < lineStart_[index + 1]; ++k) {
        FillLine(target, lines_[lineItems_[k]]);
    }
    for (uint32_t k = spriteStart_[index]; k < spriteStart_[index + 1]; ++k) {
        stats.spritePixels += FillSprite(target, setups_[spriteItems_[k]], rowDepth, fill_);
    }
    uint32_t* packed = finished_.data() + static_cast<size_t>(band.first) * width_;
    if (straightAlpha_) {
        PackStraightRow(buffers.colour.data(), packed, pixels);
    } else {
        PackRow(buffers.colour.data(), packed, pixels);
    }
}

bool Renderer::Project(const float world[3], float* x, float* y, float* depth) const {
    if (width_ == 0 || world == nullptr) {
        return false;
    }
    const View view = MakeView(camera_, width_, height_);
    float point[3];
    ToView(view, world, point);
    if (!(point[2] >= NEAR_DEPTH) || !isfinite(point[2])) {
        return false;
    }
    float screenX;
    float screenY;
    ToScreen(view, point, &screenX, &screenY);
    if (x != nullptr) {
        *x = screenX;
    }
    if (y != nullptr) {
        *y = screenY;
    }
    if (depth != nullptr) {
        *depth = point[2];
    }
    return true;
}

float Renderer::PixelsPerUnit(float depth) const {
    if (width_ == 0 || !(depth > 0.0f)) {
        return 0.0f;
    }
    return MakeView(camera_, width_, height_).focal / depth;
}

void Renderer::Reset() {
    camera_ = Camera();
    background_ = DEFAULT_BACKGROUND;
    SetBackgroundPicture(0, 0, {});
    fill_ = SpriteFill::TEXTURED;
    straightAlpha_ = false;
    sceneLines_.clear();
    textures_ = ShaderTextureCache();
    SetTarget(0, 0);
    stats_ = FrameStats();
}

}  // namespace render
