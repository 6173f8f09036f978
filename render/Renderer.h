// A software renderer as an object: its camera, target size, background,
// colour and depth buffers and the frame's queued draws all live in it, so
// a program may hold several, each drawing on its own thread. A frame is
// drawn at its end, band by band, over the renderer's worker threads; the
// picture is the same for any number of threads.
#ifndef RENDER_RENDERER_H
#define RENDER_RENDERER_H

#include <stdint.h>

#include <vector>

#include "render/Camera.h"
#include "render/LineRaster.h"
#include "render/Mesh.h"
#include "render/MeshRaster.h"
#include "render/Model.h"
#include "render/PixelColour.h"
#include "render/ProceduralShaders.h"
#include "render/ShaderTextures.h"
#include "render/SpriteRaster.h"
#include "render/WorkerPool.h"

namespace render {

// Largest side of a frame SetTarget takes: a larger side is cut to it, so
// that a mistaken size cannot ask for gigabytes.
const int MAX_TARGET_SIDE = 8192;

// What the last finished frame drew.
struct FrameStats {
    int sprites = 0;              // sprites on the screen
    int triangles = 0;            // triangles on the screen
    uint64_t spritePixels = 0;    // pixels blended by sprites, each sprite's counted
    uint64_t trianglePixels = 0;  // pixels depth-tested by triangles
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void SetCamera(const Camera& camera);
    const Camera& GetCamera() const { return camera_; }
    // Frame size in pixels, each side at most MAX_TARGET_SIDE; 0 x 0 (or
    // any side 0 or less) switches rasterising off. Ends a picture in progress without finishing
    // it.
    void SetTarget(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetBackground(uint32_t argb) { background_ = argb; }  // 0xAARRGGBB
    uint32_t Background() const { return background_; }
    // A picture behind everything in place of the background colour: opaque
    // 0xAARRGGBB pixels, rows top to bottom, exactly the target's size
    // (`width` x `height` must match it when a frame begins, else the colour
    // is used). Empty: none. Not drawn with straight alpha, whose pictures
    // are laid over others.
    void SetBackgroundPicture(int width, int height, const std::vector<uint32_t>& argb);
    // Threads that draw a frame: 0 for one per processor core, 1 for the
    // calling thread alone. The workers are started here, not per frame.
    void SetThreads(int count);
    int Threads() const { return pool_.Workers() + 1; }
    void SetSpriteFill(SpriteFill fill) { fill_ = fill; }
    // Pictures to be laid over others, drawn over a background that is not
    // opaque (transparent black for a flipbook): packed with straight, not
    // premultiplied, colour and the coverage as alpha. Off, the default, the
    // blended colour is packed as it is, which over an opaque background is
    // the picture.
    void SetStraightAlpha(bool straight) { straightAlpha_ = straight; }
    // Lines drawn in every picture until replaced: after the models and
    // depth-tested against them, under the sprites; none by default.
    void SetSceneLines(const std::vector<SceneLine>& lines) { sceneLines_ = lines; }

    // Starts a picture. The camera and background in force now are the
    // picture's; draws outside a picture are ignored.
    void BeginFrame();
    // True between BeginFrame and EndFrame while rasterising is on.
    bool Drawing() const { return drawing_; }
    // Queues a sprite for the end of the frame; `shaderTime` is 0..1.
    void QueueSprite(ShaderKind shader, const float position[3], float size, uint32_t color,
                     float rotation, float shaderTime) noexcept;
    // Draws a mesh placed by `matrix` (row vectors, model to world), lit and
    // tinted; a model draws its pose at `animationPosition`.
    void DrawMesh(const Mesh& mesh, const float matrix[16], const Rgba& tint) noexcept;
    void DrawModel(const Model& model, float animationPosition, const float matrix[16],
                   const Rgba& tint) noexcept;
    // Ends the picture: the models depth-tested in the order drawn, then the
    // sprites blended over them back to front (sprites at one depth in the
    // order queued).
    void EndFrame();

    // Pixels of the last finished picture, 0xAARRGGBB, rows top to bottom;
    // the background until a picture is finished, empty with rasterising off.
    const std::vector<uint32_t>& Pixels() const { return finished_; }
    const FrameStats& LastFrame() const { return stats_; }

    // Screen position (pixels, origin top left; pixel (i, j) covers [i, i+1)
    // x [j, j+1)) and view depth of a world point under the current camera;
    // false when it is behind the camera (or nearer than NEAR_DEPTH) or
    // rasterising is off. Null outputs are skipped.
    bool Project(const float world[3], float* x, float* y, float* depth) const;
    // Pixels covered by one world unit at a view depth, at the screen centre.
    float PixelsPerUnit(float depth) const;

    // Camera back to the default, target 0 x 0, background opaque black and
    // no background picture, textured sprites, colour packed as blended, no scene lines, baked
    // textures dropped; the threads stay.
    void Reset();

private:
    static void FillBand(void* self, int task, int slot);
    void FillBand(int band, int slot);
    // Sprites set up and every draw listed under the bands it touches;
    // false when there is no memory for it.
    bool PrepareBands();

    Camera camera_;
    int width_ = 0;
    int height_ = 0;
    uint32_t background_;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    std::vector<Rgba> backgroundPicture_;  // unpacked once, copied into each band
    SpriteFill fill_ = SpriteFill::TEXTURED;
    bool straightAlpha_ = false;
    std::vector<SceneLine> sceneLines_;
    std::vector<uint32_t> finished_;  // the last finished picture
    FrameStats stats_;

    // The frame being drawn.
    bool drawing_ = false;
    View view_{};
    Rgba frameBackground_{};
    bool framePicture_ = false;  // bands are cleared from backgroundPicture_
    std::vector<SpriteJob> sprites_;
    std::vector<ScreenTriangle> triangles_;

    // Kept from frame to frame, so drawing allocates only while they grow.
    ShaderTextureCache textures_;
    Mesh pose_;
    MeshScratch meshScratch_;
    std::vector<SpriteSetup> setups_;
    std::vector<ScreenLine> lines_;
    // Draws by band: band b's are items[start[b]] .. items[start[b + 1] - 1].
    std::vector<uint32_t> triangleStart_, triangleItems_;
    std::vector<uint32_t> spriteStart_, spriteItems_;
    std::vector<uint32_t> lineStart_, lineItems_;
    std::vector<FrameStats> bandStats_;
    std::vector<float> bandCost_;
    std::vector<int> bandOrder_;  // bands in the order the threads take them
    // Colour and depth of the band each thread is drawing, by the pool's
    // thread slot: a band's worth of rows, which stays in the core's cache.
    struct BandBuffers {
        std::vector<Rgba> colour;
        std::vector<float> depth;
    };
    std::vector<BandBuffers> bandBuffers_;

    WorkerPool pool_;
};

}  // namespace render

#endif
