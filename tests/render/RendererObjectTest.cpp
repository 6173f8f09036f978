// The renderer as an object: renderers that share a process draw
// independently, one after the other, interleaved or on two threads at
// once; a frame's pixels do not depend on how many threads draw it; over a
// transparent background the coverage is kept as straight alpha; and the
// worker pool runs every task of a job exactly once.
#include <math.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/gvModel.h"
#include "host/gvWorld.h"
#include "host/gvsh.h"
#include "host/reference/RefHost.h"
#include "render/Model.h"
#include "render/Renderer.h"
#include "render/WorkerPool.h"

namespace {

const float DEGREES = 0.017453292f;  // radians per degree

// Pseudo-random values from a seed, the same on every machine.
class Numbers {
public:
    explicit Numbers(uint32_t seed) : state_(seed * 2654435761u + 1u) {}
    float Between(float low, float high) {
        state_ = state_ * 1664525u + 1013904223u;
        return low + (high - low) * static_cast<float>(state_ >> 8) * (1.0f / 16777216.0f);
    }
    int Below(int count) { return static_cast<int>(Between(0.0f, static_cast<float>(count))); }

private:
    uint32_t state_;
};

// Row-vector placement: the model's axes scaled and turned about y, then moved.
std::vector<float> Placement(float scale, float yawDegrees, float x, float y, float z) {
    const float c = cosf(yawDegrees * DEGREES);
    const float s = sinf(yawDegrees * DEGREES);
    return {scale * c, 0.0f, -scale * s, 0.0f, 0.0f, scale, 0.0f, 0.0f,
            scale * s, 0.0f, scale * c,  0.0f, x,    y,     z,    1.0f};
}

// What one frame draws: sprites of every shader, from under a pixel to more
// than the frame, turned every way, in front of, among and behind models.
struct Scene {
    const char* name;
    int width;
    int height;
    int sprites;
    int models;
    uint32_t seed;
};

void PrintTo(const Scene& scene, std::ostream* out) {
    *out << scene.name;
}

// The models a scene draws, loaded once and shared by every renderer.
const std::vector<std::unique_ptr<render::Model>>& Models() {
    static const std::vector<std::unique_ptr<render::Model>> models = [] {
        std::vector<std::unique_ptr<render::Model>> loaded;
        for (const char* name : {"crate", "shockwave", "debris", "fireball_shell"}) {
            loaded.push_back(render::Model::Load(name));
        }
        return loaded;
    }();
    return models;
}

const uint32_t BACKGROUND = 0xFF102030u;

// What a frame is drawn over.
enum class Backdrop {
    COLOUR,       // BACKGROUND
    TRANSPARENT,  // transparent black, straight alpha
    PICTURE,      // BackdropPicture
};

const char* BackdropName(Backdrop backdrop) {
    return backdrop == Backdrop::COLOUR        ? "colour"
           : backdrop == Backdrop::TRANSPARENT ? "transparent"
                                               : "picture";
}

// A background picture that differs from pixel to pixel and row to row, so
// a band cleared from the wrong rows shows.
std::vector<uint32_t> BackdropPicture(int width, int height) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.push_back(0xFF000000u | static_cast<uint32_t>(x * 255 / width) << 16 |
                             static_cast<uint32_t>(y * 255 / height) << 8 |
                             static_cast<uint32_t>((x * 7 + y * 13) & 0xFF));
        }
    }
    return pixels;
}

// A renderer for the scene: its size, a camera above the origin, the backdrop.
void Prepare(const Scene& scene, int threads, render::Renderer* renderer,
             Backdrop backdrop = Backdrop::COLOUR) {
    render::Camera camera;
    camera.position[1] = 20.0f;
    camera.position[2] = 120.0f;
    renderer->SetCamera(camera);
    const bool transparent = backdrop == Backdrop::TRANSPARENT;
    renderer->SetBackground(transparent ? 0u : BACKGROUND);
    renderer->SetStraightAlpha(transparent);
    renderer->SetTarget(scene.width, scene.height);
    if (backdrop == Backdrop::PICTURE) {
        renderer->SetBackgroundPicture(scene.width, scene.height,
                                       BackdropPicture(scene.width, scene.height));
    }
    renderer->SetThreads(threads);
}

// The draws of frame `frame` of the scene, which move and age from frame to frame.
void DrawCalls(const Scene& scene, int frame, render::Renderer* renderer) {
    Numbers numbers(scene.seed * 7919u + static_cast<uint32_t>(frame));
    for (int i = 0; i < scene.models; ++i) {
        const std::unique_ptr<render::Model>& model = Models()[i % Models().size()];
        const std::vector<float> m =
            Placement(numbers.Between(5.0f, 40.0f), numbers.Between(0.0f, 360.0f),
                      numbers.Between(-60.0f, 60.0f), numbers.Between(-30.0f, 30.0f),
                      numbers.Between(-80.0f, 60.0f));
        const render::Rgba tint =
            render::ShaderTint(static_cast<render::ShaderKind>(numbers.Below(6)));
        renderer->DrawModel(*model, numbers.Between(0.0f, 12.0f), m.data(), tint);
    }
    for (int i = 0; i < scene.sprites; ++i) {
        const float position[3] = {numbers.Between(-90.0f, 90.0f), numbers.Between(-50.0f, 60.0f),
                                   numbers.Between(-150.0f, 110.0f)};
        // Mostly ordinary sizes, and now and then a speck or one past the frame.
        const float kind = numbers.Between(0.0f, 1.0f);
        const float size = kind < 0.1f   ? numbers.Between(0.01f, 1.0f)
                           : kind < 0.2f ? numbers.Between(200.0f, 900.0f)
                                         : numbers.Between(5.0f, 120.0f);
        const uint32_t color = static_cast<uint32_t>(numbers.Between(0.0f, 255.0f)) << 24 |
                               static_cast<uint32_t>(numbers.Between(0.0f, 16777215.0f));
        renderer->QueueSprite(static_cast<render::ShaderKind>(numbers.Below(6)), position, size,
                              color, numbers.Between(-720.0f, 720.0f), numbers.Between(0.0f, 1.0f));
    }
}

// How two pictures differ, for failure messages.
struct Difference {
    size_t pixels = 0;
    size_t first = 0;
};

std::ostream& operator<<(std::ostream& out, const Difference& d) {
    return out << d.pixels << " pixels differ, the first at index " << d.first;
}

Difference Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    Difference d;
    if (a.size() != b.size()) {
        d.pixels = a.size() > b.size() ? a.size() : b.size();
        return d;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && d.pixels++ == 0) {
            d.first = i;
        }
    }
    return d;
}

size_t Lit(const std::vector<uint32_t>& pixels, uint32_t background) {
    size_t lit = 0;
    for (uint32_t pixel : pixels) {
        lit += pixel != background;
    }
    return lit;
}

// Pixels that differ from the backdrop behind them.
size_t Lit(const std::vector<uint32_t>& pixels, const Scene& scene, Backdrop backdrop) {
    if (backdrop != Backdrop::PICTURE) {
        return Lit(pixels, backdrop == Backdrop::TRANSPARENT ? 0u : BACKGROUND);
    }
    return Compare(pixels, BackdropPicture(scene.width, scene.height)).pixels;
}

const int FRAMES = 3;

// Every frame of the scene drawn by a fresh renderer with `threads` threads.
std::vector<std::vector<uint32_t>> DrawFrames(const Scene& scene, int threads,
                                              Backdrop backdrop = Backdrop::COLOUR) {
    render::Renderer renderer;
    Prepare(scene, threads, &renderer, backdrop);
    std::vector<std::vector<uint32_t>> pictures;
    for (int frame = 0; frame < FRAMES; ++frame) {
        renderer.BeginFrame();
        DrawCalls(scene, frame, &renderer);
        renderer.EndFrame();
        pictures.push_back(renderer.Pixels());
    }
    return pictures;
}

class RendererScene : public ::testing::TestWithParam<Scene> {};

TEST_P(RendererScene, SamePixelsWithAnyNumberOfThreads) {
    const Scene& scene = GetParam();
    for (Backdrop backdrop : {Backdrop::COLOUR, Backdrop::TRANSPARENT, Backdrop::PICTURE}) {
        const std::vector<std::vector<uint32_t>> first = DrawFrames(scene, 1, backdrop);
        EXPECT_GT(Lit(first[0], scene, backdrop),
                  static_cast<size_t>(scene.width * scene.height / 20))
            << "the scene draws too little to tell over " << BackdropName(backdrop);
        for (int threads : {2, 3, 16}) {
            const std::vector<std::vector<uint32_t>> many = DrawFrames(scene, threads, backdrop);
            for (int frame = 0; frame < FRAMES; ++frame) {
                const Difference d = Compare(first[frame], many[frame]);
                EXPECT_EQ(d.pixels, 0u) << threads << " threads, frame " << frame << " over "
                                        << BackdropName(backdrop) << ": " << d;
            }
        }
    }
}

int Channel(uint32_t argb, int shift) {
    return static_cast<int>((argb >> shift) & 0xFFu);
}

// Over transparent black the colour blends as over opaque black; only the
// alpha differs. So each straight channel times the alpha is the channel of
// the picture over black, to within the rounding of the two bytes; and
// where nothing is drawn the pixel is 0.
TEST_P(RendererScene, TransparentPictureTimesItsAlphaIsThePictureOverBlack) {
    const Scene& scene = GetParam();
    const std::vector<std::vector<uint32_t>> straight = DrawFrames(scene, 2, Backdrop::TRANSPARENT);
    std::vector<std::vector<uint32_t>> black;
    {
        render::Renderer renderer;
        Prepare(scene, 2, &renderer);
        renderer.SetBackground(0xFF000000u);
        for (int frame = 0; frame < FRAMES; ++frame) {
            renderer.BeginFrame();
            DrawCalls(scene, frame, &renderer);
            renderer.EndFrame();
            black.push_back(renderer.Pixels());
        }
    }
    size_t partial = 0;
    for (int frame = 0; frame < FRAMES; ++frame) {
        size_t wrong = 0;
        size_t first = 0;
        for (size_t i = 0; i < straight[frame].size(); ++i) {
            const uint32_t pixel = straight[frame][i];
            const int alpha = Channel(pixel, 24);
            bool right = alpha > 0 || pixel == 0u;
            for (int shift : {16, 8, 0}) {
                const int multiplied = (Channel(pixel, shift) * alpha + 127) / 255;
                right = right && abs(multiplied - Channel(black[frame][i], shift)) <= 1;
            }
            partial += alpha > 0 && alpha < 255;
            if (!right && wrong++ == 0) {
                first = i;
            }
        }
        EXPECT_EQ(wrong, 0u) << "frame " << frame << ": " << wrong << " pixels, the first "
                             << std::hex << straight[frame][first] << " over black "
                             << black[frame][first];
    }
    if (scene.sprites > 0) {
        EXPECT_GT(partial, 0u) << "no partly covered pixel to tell by";
    }
}

// Two renderers in one process: one after the other, interleaved call by
// call on one thread, and each on a thread of its own at the same time.
TEST_P(RendererScene, TwoRenderersDrawIndependently) {
    const Scene& first = GetParam();
    Scene second = first;
    second.seed += 1000;
    second.width = first.height + 7;  // another size, another scene
    second.height = first.width;
    const std::vector<std::vector<uint32_t>> alone[2] = {DrawFrames(first, 1),
                                                         DrawFrames(second, 3)};

    render::Renderer a;
    render::Renderer b;
    Prepare(first, 1, &a);
    Prepare(second, 3, &b);
    for (int frame = 0; frame < FRAMES; ++frame) {
        // The frames overlap: a's ends while b's is still open.
        a.BeginFrame();
        b.BeginFrame();
        DrawCalls(first, frame, &a);
        DrawCalls(second, frame, &b);
        a.EndFrame();
        b.EndFrame();
        EXPECT_EQ(Compare(a.Pixels(), alone[0][frame]).pixels, 0u)
            << "interleaved, frame " << frame;
        EXPECT_EQ(Compare(b.Pixels(), alone[1][frame]).pixels, 0u)
            << "interleaved, frame " << frame;
    }

    std::vector<std::vector<uint32_t>> together[2];
    std::thread other([&] { together[1] = DrawFrames(second, 3); });
    together[0] = DrawFrames(first, 2);
    other.join();
    for (int k = 0; k < 2; ++k) {
        for (int frame = 0; frame < FRAMES; ++frame) {
            const Difference d = Compare(together[k][frame], alone[k][frame]);
            EXPECT_EQ(d.pixels, 0u)
                << "renderer " << k << " on its own thread, frame " << frame << ": " << d;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Renderer, RendererScene,
    ::testing::Values(Scene{"Sprites", 97, 61, 60, 0, 1}, Scene{"Models", 80, 80, 0, 12, 2},
                      Scene{"SpritesAmongModels", 131, 67, 80, 8, 3},
                      Scene{"OneColumn", 1, 45, 40, 4, 4}, Scene{"OneRow", 150, 1, 300, 4, 5}),
    [](const ::testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });

// A frame with nothing drawn is the background picture to the byte; a
// picture not of the target's size, or a transparent frame, leaves it out.
TEST(Renderer, BackgroundPictureIsWhatAnEmptyFrameShows) {
    const std::vector<uint32_t> picture = BackdropPicture(37, 23);
    const struct {
        const char* name;
        int width, height;  // of the target
        bool straight;
        bool shown;
    } cases[] = {
        {"the target's size", 37, 23, false, true},
        {"another size", 37, 22, false, false},
        {"straight alpha", 37, 23, true, false},
    };
    for (const auto& c : cases) {
        render::Renderer renderer;
        renderer.SetBackground(BACKGROUND);
        renderer.SetStraightAlpha(c.straight);
        renderer.SetTarget(c.width, c.height);
        renderer.SetBackgroundPicture(37, 23, picture);
        renderer.SetThreads(3);
        renderer.BeginFrame();
        renderer.EndFrame();
        if (c.shown) {
            EXPECT_EQ(Compare(renderer.Pixels(), picture).pixels, 0u) << c.name;
        } else {
            // Opaque, so straight packing gives the colour as it is.
            EXPECT_EQ(Lit(renderer.Pixels(), BACKGROUND), 0u) << c.name;
        }
    }
}

// The flat fill is the benchmarks' yardstick for the textured one: it must
// blend over exactly the pixels the textured fill does.
TEST(Renderer, FlatFillCoversTheTexturedPixels) {
    render::Renderer renderer;
    renderer.SetTarget(90, 70);
    const auto draw = [&](render::SpriteFill fill) {
        renderer.SetSpriteFill(fill);
        renderer.BeginFrame();
        Numbers numbers(9);
        for (int i = 0; i < 12; ++i) {
            const float position[3] = {numbers.Between(-50.0f, 50.0f),
                                       numbers.Between(-40.0f, 40.0f), 0.0f};
            // The uv shader is opaque across its whole square.
            renderer.QueueSprite(render::ShaderKind::UV, position, numbers.Between(3.0f, 40.0f),
                                 0xFFFFFFFFu, numbers.Between(0.0f, 90.0f), 0.0f);
        }
        renderer.EndFrame();
        return renderer.Pixels();
    };
    const std::vector<uint32_t> textured = draw(render::SpriteFill::TEXTURED);
    const uint64_t texturedPixels = renderer.LastFrame().spritePixels;
    const std::vector<uint32_t> flat = draw(render::SpriteFill::FLAT);
    EXPECT_EQ(renderer.LastFrame().spritePixels, texturedPixels);
    size_t differ = 0;
    for (size_t i = 0; i < flat.size(); ++i) {
        differ += (textured[i] == 0xFF000000u) != (flat[i] == 0xFF000000u);
    }
    EXPECT_EQ(differ, 0u) << "pixels one fill reaches and the other does not";
    EXPECT_GT(Lit(flat, 0xFF000000u), 0u);
}

// Flat sprites over a transparent background: the pixel at the centre,
// under all of them, is the "over" blend of their colours, back to front,
// as straight colour and alpha; a model there is opaque.
TEST(Renderer, StraightAlphaIsTheBlendOverTransparent) {
    struct Case {
        std::vector<uint32_t> colours;  // back to front, all at one depth
        bool model;                     // a crate in front of the sprites
    };
    const std::vector<Case> cases = {
        {{0x80FF4020u}, false},
        {{0xFF0000FFu, 0x40FF0000u}, false},
        {{0x80FFFFFFu, 0x80000000u}, false},
        {{0x20FF8000u, 0x60208040u, 0x90C0C0FFu}, false},
        {{0x01FFFFFFu}, false},
        {{0x80FF4020u}, true},
    };
    render::Renderer renderer;
    render::Camera camera;
    camera.position[2] = 100.0f;
    renderer.SetCamera(camera);
    renderer.SetBackground(0u);
    renderer.SetStraightAlpha(true);
    renderer.SetTarget(21, 15);
    renderer.SetSpriteFill(render::SpriteFill::FLAT);
    const std::unique_ptr<render::Model> crate = render::Model::Load("crate");
    for (const Case& c : cases) {
        renderer.BeginFrame();
        const float origin[3] = {0.0f, 0.0f, 0.0f};
        float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;  // premultiplied
        for (uint32_t colour : c.colours) {
            renderer.QueueSprite(render::ShaderKind::WHITE, origin, 60.0f, colour, 0.0f, 0.0f);
            const float alpha = static_cast<float>(colour >> 24) / 255.0f;
            const float keep = 1.0f - alpha;
            r = static_cast<float>(Channel(colour, 16)) / 255.0f * alpha + r * keep;
            g = static_cast<float>(Channel(colour, 8)) / 255.0f * alpha + g * keep;
            b = static_cast<float>(Channel(colour, 0)) / 255.0f * alpha + b * keep;
            a = alpha + a * keep;
        }
        if (c.model) {
            const std::vector<float> m = Placement(5.0f, 0.0f, 0.0f, 0.0f, 40.0f);
            renderer.DrawModel(*crate, 0.0f, m.data(), render::Rgba{1.0f, 1.0f, 1.0f, 1.0f});
        }
        renderer.EndFrame();
        const std::vector<uint32_t>& pixels = renderer.Pixels();
        const uint32_t centre = pixels[7 * 21 + 10];
        SCOPED_TRACE(::testing::Message() << std::hex << "centre " << centre);
        EXPECT_EQ(pixels[0], 0u) << "a corner no sprite reaches";
        if (c.model) {
            EXPECT_EQ(Channel(centre, 24), 255);
            continue;
        }
        const int alpha = static_cast<int>(a * 255.0f + 0.5f);
        EXPECT_EQ(Channel(centre, 24), alpha);
        const float expected[3] = {r / a, g / a, b / a};
        const int shifts[3] = {16, 8, 0};
        for (int k = 0; k < 3; ++k) {
            // Straight colour from eight-bit alpha: exact to a level, more
            // where the alpha is too small to carry the colour's precision.
            const int tolerance = alpha < 8 ? 255 / (2 * alpha) + 1 : 1;
            EXPECT_NEAR(Channel(centre, shifts[k]), expected[k] * 255.0f, tolerance) << k;
        }
    }
}

// The host's renderer draws the world's frames alike on any number of
// threads: sprites blended over a model that hides part of them.
struct HostDraw {
    kivQShaderHandle shader;
    kivQModelHandle model;  // null: a sprite
};

int DrawingEntity(kivQEntityRef* entity, void* data, int message) {
    if (message != KIV_ENTITY_RENDER) {
        return 0;
    }
    const HostDraw& draw = *static_cast<HostDraw*>(data);
    const float* at = entity->position;
    if (draw.model == nullptr) {
        kivQShader_DrawSprite(draw.shader, reinterpret_cast<const D3DXVECTOR3*>(at), 45.0f,
                              0xC0FFFFFFu, at[0] * 3.0f, 8, 1.0f);
        return 0;
    }
    const std::vector<float> m = Placement(12.0f, 30.0f, at[0], at[1], at[2]);
    kivQShader_PushMatrix(reinterpret_cast<const Matrix4*>(m.data()));
    kivQModel_Render(draw.model, draw.shader, 0.0f, 0, -1);
    kivQShader_PopMatrix();
    return 0;
}

void Spawn(const HostDraw& draw, float x, float y, float z) {
    kivQEntityRef* entity = kivQWorld_CreateEntity(0, sizeof draw, 0);
    *static_cast<HostDraw*>(kivQWorld_GetEntityData(entity)) = draw;
    entity->position[0] = x;
    entity->position[1] = y;
    entity->position[2] = z;
    entity->callback = DrawingEntity;
}

TEST(Renderer, HostPicturesAreTheSameOnAnyNumberOfThreads) {
    ref::ResetHost();
    ref::RenderSetTarget(120, 90);
    kivQShaderHandle smoke = nullptr;
    kivQShader_CreateShader("smoke", 0, DEFAULT_TYPE_SPRITE, &smoke, 0);
    kivQModelHandle crate = nullptr;
    kivQModel_LoadModel("crate", &crate, 0, 0);
    Spawn({smoke, crate}, 0.0f, 0.0f, -10.0f);
    for (int i = 0; i < 9; ++i) {
        Spawn({smoke, nullptr}, -40.0f + 10.0f * static_cast<float>(i),
              static_cast<float>(i % 3) * 8.0f, static_cast<float>(i % 4) * -15.0f);
    }
    const auto picture = [](int threads) {
        ref::RenderSetThreads(threads);
        ref::WorldRender();
        return ref::RenderPixels();
    };
    const std::vector<uint32_t> one = picture(1);
    EXPECT_EQ(ref::RenderThreads(), 1);
    EXPECT_GT(Lit(one, 0xFF000000u), 120u * 90u / 10u);
    for (int threads : {2, 3, 16}) {
        const std::vector<uint32_t> many = picture(threads);
        EXPECT_EQ(ref::RenderThreads(), threads);
        const Difference d = Compare(one, many);
        EXPECT_EQ(d.pixels, 0u) << threads << " threads: " << d;
    }
    ref::RenderSetThreads(1);
    kivQModel_DestroyModel(&crate);
    kivQShader_DestroyShader(&smoke);
    ref::ResetHost();
}

// Tasks counted by index: each must be run once, on whatever thread.
struct Tally {
    std::vector<std::atomic<int>> runs;
    explicit Tally(int count) : runs(static_cast<size_t>(count)) {}
    static void Count(void* self, int index, int) {
        static_cast<Tally*>(self)->runs[static_cast<size_t>(index)].fetch_add(1);
    }
};

TEST(WorkerPool, RunsEveryTaskOnceWhateverTheWorkers) {
    struct Case {
        int workers;
        int tasks;
    };
    const Case cases[] = {{0, 0}, {0, 5}, {1, 1}, {3, 2}, {3, 7}, {15, 1000}};
    render::WorkerPool pool;
    for (const Case& c : cases) {
        pool.Resize(c.workers);
        EXPECT_EQ(pool.Workers(), c.workers);
        for (int job = 0; job < 3; ++job) {
            Tally tally(c.tasks);
            pool.Run(c.tasks, &Tally::Count, &tally);
            int wrong = 0;
            for (const std::atomic<int>& runs : tally.runs) {
                wrong += runs.load() != 1;
            }
            EXPECT_EQ(wrong, 0) << c.workers << " workers, " << c.tasks << " tasks, job " << job;
        }
    }
}

}  // namespace
