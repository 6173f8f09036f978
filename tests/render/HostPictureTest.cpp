// Pictures from the reference host's software renderer, on small frames:
// sprites and models land where and as large as the projection says, with
// their colour, blending and depth, and the same input gives the same pixels.
#include <ctype.h>
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/gvKernel.h"
#include "host/gvModel.h"
#include "host/gvWorld.h"
#include "host/gvsh.h"
#include "host/reference/RefHost.h"
#include "host/reference/RefRender.h"

namespace {

// The expected positions in the lens test are worked out for this size, with 48 as the middle;
// another size needs new numbers there.
const int SIDE = 96;
const uint32_t BLACK = 0xFF000000u;
const float DEGREES = 0.017453292f;  // radians per degree

// Relies on D3DXVECTOR3 being three consecutive floats. The overload below does the same for
// arrays the host writes to.
const D3DXVECTOR3* AsVector(const float* xyz) {
    return reinterpret_cast<const D3DXVECTOR3*>(xyz);
}
D3DXVECTOR3* AsVector(float* xyz) {
    return reinterpret_cast<D3DXVECTOR3*>(xyz);
}

// Moves the wanted byte to the bottom and masks the rest: 0xFF336699 with shift 8 gives 0x66.
// Shift 24 gives alpha.
int Channel(uint32_t argb, int shift) {
    return static_cast<int>((argb >> shift) & 0xFFu);
}
int Red(uint32_t argb) {
    return Channel(argb, 16);
}
int Green(uint32_t argb) {
    return Channel(argb, 8);
}
int Blue(uint32_t argb) {
    return Channel(argb, 0);
}

// Pixels are stored row by row from the top, width * height of them. Being a vector of its own, a
// picture stays as it was when later frames are drawn.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    // No bounds check: x and y must lie inside the picture.
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // The pixel whose square holds the screen point.
    uint32_t AtPoint(float x, float y) const {
        // Floors instead of truncating, so a point at -0.2 maps to -1 and not to column 0. Points
        // off the picture must not be asked for.
        return At(static_cast<int>(floorf(x)), static_cast<int>(floorf(y)));
    }
};

Picture Take() {
    return {ref::RenderWidth(), ref::RenderHeight(), ref::RenderPixels()};
}

// Makes one picture of whatever `draws` draws.
Picture Draw(const std::function<void()>& draws) {
    // The begin and end calls are needed: draws made outside a frame are recorded by the host but
    // leave no pixels.
    ref::RenderBeginFrame();
    draws();
    ref::RenderEndFrame();
    return Take();
}

// Pixels that differ from the background: count, centroid of their centres
// and bounding box (in pixel edges: maxX is one past the last column).
struct Coverage {
    // With no pixel counted the box is inside out and the centre divides zero by zero, so tests
    // check count before using the rest.
    int count = 0;
    double sumX = 0.0;
    double sumY = 0.0;
    int minX = INT_MAX;
    int minY = INT_MAX;
    int maxX = INT_MIN;
    int maxY = INT_MIN;

    double CentreX() const { return sumX / count; }
    double CentreY() const { return sumY / count; }
    // Radius of the disc with the same area.
    double Radius() const { return sqrt(count / 3.14159265358979); }
};

// The comparison is exact and includes alpha, so even the faintest blend over the background
// counts as lit.
Coverage Lit(const Picture& picture, uint32_t background = BLACK) {
    Coverage c;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.At(x, y) != background) {
                ++c.count;
                // Pixel x covers x to x + 1, hence the half for its centre and the one added to
                // the maximum below. A single lit pixel at (47, 47) has its centre at 47.5 and a
                // box from 47 to 48.
                c.sumX += x + 0.5;
                c.sumY += y + 0.5;
                c.minX = std::min(c.minX, x);
                c.minY = std::min(c.minY, y);
                c.maxX = std::max(c.maxX, x + 1);
                c.maxY = std::max(c.maxY, y + 1);
            }
        }
    }
    return c;
}

// How two pictures differ, for failure messages and exact comparisons.
struct Difference {
    // The defaults describe equal pictures; the first position stays at -1 until a differing pixel
    // is found.
    int pixels = 0;   // pixels that differ at all
    int largest = 0;  // largest difference of one channel
    int firstX = -1;
    int firstY = -1;
};

std::ostream& operator<<(std::ostream& out, const Difference& d) {
    return out << d.pixels << " pixels differ, by up to " << d.largest << " levels, first at ("
               << d.firstX << ", " << d.firstY << ")";
}

// Pictures of different sizes count as INT_MAX differing pixels, with no position, so a check for
// zero fails without reading past the smaller one.
Difference Compare(const Picture& a, const Picture& b) {
    Difference d;
    if (a.width != b.width || a.height != b.height) {
        d.pixels = INT_MAX;
        return d;
    }
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const uint32_t p = a.At(x, y);
            const uint32_t q = b.At(x, y);
            if (p == q) {
                continue;
            }
            // Counts the pixel and recognises the first one in the same step, since the old count
            // is compared.
            if (d.pixels++ == 0) {
                d.firstX = x;
                d.firstY = y;
            }
            // Goes through all four bytes, alpha included, so a picture that differs only in alpha
            // shows a non-zero level too.
            for (int shift = 0; shift < 32; shift += 8) {
                d.largest = std::max(d.largest, abs(Channel(p, shift) - Channel(q, shift)));
            }
        }
    }
    return d;
}

std::string Hex(uint32_t argb) {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", argb);
    return text;
}

// Sets the renderer's whole camera; fields of ref::Camera not named here keep their defaults.
void SetCamera(const float position[3], const float target[3], float fov) {
    ref::Camera camera;
    for (int i = 0; i < 3; ++i) {
        camera.position[i] = position[i];
        camera.target[i] = target[i];
    }
    camera.fovDegrees = fov;
    ref::RenderSetCamera(camera);
}

// Only DrawScene destroys its shaders; the other tests drop the handle and leave the rest to the
// fixture's ResetHost.
kivQShaderHandle MakeShader(const char* name) {
    kivQShaderHandle shader = nullptr;
    kivQShader_CreateShader(name, 0, DEFAULT_TYPE_SPRITE, &shader, 0);
    return shader;
}

// Starts from null, so a load that fails without touching the handle gives null as well.
kivQModelHandle LoadModel(const char* name) {
    kivQModelHandle model = nullptr;
    kivQModel_LoadModel(name, &model, 0, 0);
    return model;
}

void DrawSprite(kivQShaderHandle shader, const float position[3], float size, uint32_t color,
                float rotation = 0.0f) {
    // The blend and depth bias arguments are the same for every sprite drawn in these tests, so
    // differences between pictures come from the other arguments.
    kivQShader_DrawSprite(shader, AsVector(position), size, color, rotation, 8, 1.0f);
}

// Row-vector placement: row i is model axis i scaled and turned (about x by
// `pitch`, then about y by `yaw`, degrees), row 3 the position.
struct Placement {
    float scale[3];
    float pitch;
    float yaw;
    float position[3];

    // Sends each scaled model axis through both turns and stores the result as a row. With scale
    // 8, pitch 0 and yaw 90, the x axis (8, 0, 0) becomes (0, 0, -8) and the z axis becomes (8, 0,
    // 0). With pitch 90 and yaw 0, the y axis becomes (0, 0, 8).
    std::vector<float> Matrix() const {
        std::vector<float> m(16, 0.0f);
        for (int axis = 0; axis < 3; ++axis) {
            float v[3] = {0.0f, 0.0f, 0.0f};
            v[axis] = scale[axis];
            const float cp = cosf(pitch * DEGREES), sp = sinf(pitch * DEGREES);
            const float cy = cosf(yaw * DEGREES), sy = sinf(yaw * DEGREES);
            const float y1 = v[1] * cp - v[2] * sp;
            const float z1 = v[1] * sp + v[2] * cp;
            m[4 * axis + 0] = v[0] * cy + z1 * sy;
            m[4 * axis + 1] = y1;
            m[4 * axis + 2] = -v[0] * sy + z1 * cy;
        }
        // Elements 3, 7 and 11 keep the zero they were created with, so the last column is (0, 0,
        // 0, 1).
        m[12] = position[0];
        m[13] = position[1];
        m[14] = position[2];
        m[15] = 1.0f;
        return m;
    }
};

// Screen box of a model box under a placement, from its eight projected corners.
struct ScreenBox {
    // Starts inside out, so the first projected corner sets all four sides.
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
};

// The three low bits of the corner number choose low or high for x, y and z: corner 5 is high x,
// low y, high z. The camera must be set beforehand, with every corner in front of it.
ScreenBox Project(const float low[3], const float high[3], const std::vector<float>& m) {
    ScreenBox box;
    for (int corner = 0; corner < 8; ++corner) {
        const float p[3] = {corner & 1 ? high[0] : low[0], corner & 2 ? high[1] : low[1],
                            corner & 4 ? high[2] : low[2]};
        float world[3];
        for (int c = 0; c < 3; ++c) {
            // A row vector times the matrix. For scale 10 at (20, -10, 0), the corner (1, 1, 1)
            // lands at (30, 0, 10).
            world[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
        }
        float x, y;
        EXPECT_TRUE(ref::RenderProject(world, &x, &y, nullptr)) << "corner " << corner;
        box.minX = std::min(box.minX, x);
        box.minY = std::min(box.minY, y);
        box.maxX = std::max(box.maxX, x);
        box.maxY = std::max(box.maxY, y);
    }
    return box;
}

// Sets the pose before rendering and pops the matrix it pushed, because TearDown expects an empty
// stack. The render time follows the animation position at a tenth of it: position 5 gives 0.5.
void DrawModel(kivQModelHandle model, kivQShaderHandle shader, const std::vector<float>& m,
               float animationPosition = 0.0f) {
    kivQShader_PushMatrix(reinterpret_cast<const Matrix4*>(m.data()));
    kivQModel_RewindAnimation(model, animationPosition);
    kivQModel_Render(model, shader, animationPosition * 0.1f, 0, -1);
    kivQShader_PopMatrix();
}

// Names the instances of a table-driven test after their cases.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    // GoogleTest takes only letters, digits and underscores here and needs each name to be unique
    // within its suite, so case names must have no spaces.
    return info.param.name;
}

// Each test starts on a reset host with a 96 x 96 target, and tests that set no camera use the one
// the reset leaves. The error lists and the matrix stack are checked before the final reset, so a
// test that leaves a push without its pop fails even if its pictures are right.
class HostPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ref::ResetHost();
        ref::RenderSetTarget(SIDE, SIDE);
    }
    void TearDown() override {
        EXPECT_TRUE(ref::ShaderErrors().empty());
        EXPECT_TRUE(ref::ModelErrors().empty());
        EXPECT_EQ(ref::MatrixStackDepth(), 0);
        ref::ResetHost();
    }
};

// The lens: where world points land on a 96 x 96 frame, worked out by hand
// (vertical fov 60: a point 100 tan 30 = 57.735 units off the axis at depth
// 100 lies on the frame's edge). The view is left-handed, like Direct3D's.

struct LensCase {
    const char* name;
    float camera[3];
    float target[3];
    float point[3];
    bool visible;
    // In pixels from the top left corner, and depth in world units; not compared when visible is
    // false.
    float x, y, depth;
};

// At depth 50 the half height of 48 pixels spans 50 tan 30 = 28.87 units, or 1.663 pixels a unit,
// so the point (10, -10, 50) lands 16.63 pixels left of and below the middle: (31.372, 64.628).
// Seen from +z, +x points left; looking along +x, it is -z that points right.
TEST_F(HostPictureTest, ProjectionFollowsTheLensAndTheLeftHandedView) {
    const LensCase cases[] = {
        {"Target", {0, 0, 100}, {0, 0, 0}, {0, 0, 0}, true, 48, 48, 100},
        {"TopEdge", {0, 0, 100}, {0, 0, 0}, {0, 57.735f, 0}, true, 48, 0, 100},
        {"PlusXIsLeft", {0, 0, 100}, {0, 0, 0}, {57.735f, 0, 0}, true, 0, 48, 100},
        {"NearerSpreadsOut", {0, 0, 100}, {0, 0, 0}, {10, -10, 50}, true, 31.372f, 64.628f, 50},
        {"LookingAlongX", {0, 0, 0}, {10, 0, 0}, {100, 0, -57.735f}, true, 96, 48, 100},
        {"Behind", {0, 0, 100}, {0, 0, 0}, {0, 0, 150}, false, 0, 0, 0},
    };
    for (const LensCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetCamera(c.camera, c.target, 60.0f);
        float x = -1, y = -1, depth = -1;
        const bool visible = ref::RenderProject(c.point, &x, &y, &depth);
        EXPECT_EQ(visible, c.visible);
        // When visibility is wrong the check above has already failed, and the coordinates would
        // only add noise.
        if (visible && c.visible) {
            EXPECT_NEAR(x, c.x, 0.01);
            EXPECT_NEAR(y, c.y, 0.01);
            EXPECT_NEAR(depth, c.depth, 0.001);
        }
    }
    // Uses the lens left by the last case, 60 degrees: 48 pixels / 57.735 units = 0.83138.
    EXPECT_NEAR(ref::RenderPixelsPerUnit(100.0f), 0.83138f, 1e-4);
}

// Sprites: placement and size.

struct PlacementCase {
    const char* name;
    float camera[3];
    float target[3];
    // Vertical field of view in degrees.
    float fov;
    float position[3];
    float size;
};

// GoogleTest finds this by argument type and prints the case's name; without it a failure would
// show the bytes of the struct.
void PrintTo(const PlacementCase& c, std::ostream* out) {
    *out << c.name;
}

class SpritePlacement : public HostPictureTest,
                        public ::testing::WithParamInterface<PlacementCase> {};

// The camera stays set after drawing, so the host's own projection supplies the expected centre.
// For size 40 at depth 100 the radius is 20 * 0.83138 = 16.6 pixels, about 870 pixels of area, and
// the measured radius is worked back from that area.
TEST_P(SpritePlacement, CentredOnItsProjectionWithRadiusFromItsSize) {
    const PlacementCase& c = GetParam();
    SetCamera(c.camera, c.target, c.fov);
    kivQShaderHandle white = MakeShader("white");
    const Picture picture = Draw([&] { DrawSprite(white, c.position, c.size, 0xFFFFFFFFu); });

    float x, y, depth;
    ASSERT_TRUE(ref::RenderProject(c.position, &x, &y, &depth));
    const Coverage lit = Lit(picture);
    // Stops here on an empty picture, whose centre would be a division by zero.
    ASSERT_GT(lit.count, 0);
    EXPECT_NEAR(lit.CentreX(), x, 0.75);
    EXPECT_NEAR(lit.CentreY(), y, 0.75);
    // The soft edge leaves the outermost few hundredths of the radius dark.
    const double radius = c.size * 0.5 * ref::RenderPixelsPerUnit(depth);
    EXPECT_NEAR(lit.Radius(), radius, 0.75) << "covering " << lit.count << " pixels";
    // The exact comparison demands that the middle of the white texture is fully opaque and that
    // the sprite's colour passes unchanged.
    EXPECT_EQ(picture.AtPoint(x, y), 0xFFFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(
    Render, SpritePlacement,
    ::testing::Values(PlacementCase{"AtTheTarget", {0, 0, 100}, {0, 0, 0}, 60, {0, 0, 0}, 40},
                      PlacementCase{
                          "OffCentreAndNearer", {0, 0, 100}, {0, 0, 0}, 60, {20, -12, 5}, 36},
                      PlacementCase{"FarAway", {0, 0, 100}, {0, 0, 0}, 60, {-10, 15, -60}, 60},
                      PlacementCase{"ObliqueCamera", {60, 40, 70}, {5, 0, -5}, 45, {10, 5, 0}, 28},
                      PlacementCase{"WideLens", {0, 0, 100}, {0, 0, 0}, 90, {0, 20, 40}, 40}),
    CaseName<PlacementCase>);

// The "uv" shader shows u as red and v as green, so the turn of the texture
// on the screen can be read off.
struct TurnCase {
    const char* name;
    float rotation;  // degrees
    float uX, uY;    // screen direction of the texture's +u (y down)
};

void PrintTo(const TurnCase& c, std::ostream* out) {
    *out << c.name;
}

class SpriteTurn : public HostPictureTest, public ::testing::WithParamInterface<TurnCase> {};

// Samples four points around the centre, along the texture's expected +u and +v directions and
// their opposites. A turn the wrong way swaps the bright and the dark sample in the quarter cases.
TEST_P(SpriteTurn, PositiveRotationTurnsCounterClockwise) {
    const TurnCase& c = GetParam();
    kivQShaderHandle uv = MakeShader("uv");
    const float position[3] = {0, 0, 0};
    const Picture picture = Draw([&] { DrawSprite(uv, position, 60.0f, 0xFFFFFFFFu, c.rotation); });

    float x, y, depth;
    ASSERT_TRUE(ref::RenderProject(position, &x, &y, &depth));
    // Six tenths of the half size 30, in pixels: 18 * 0.83138 = 15 at depth 100. For QuarterLeft
    // the +u sample is thus taken 15 pixels above the centre.
    const float reach = 0.6f * 30.0f * ref::RenderPixelsPerUnit(depth);
    // +v is +u turned a quarter counter-clockwise: (uX, uY) -> (uY, -uX) with y down.
    const uint32_t plusU = picture.AtPoint(x + c.uX * reach, y + c.uY * reach);
    const uint32_t minusU = picture.AtPoint(x - c.uX * reach, y - c.uY * reach);
    const uint32_t plusV = picture.AtPoint(x + c.uY * reach, y - c.uX * reach);
    const uint32_t minusV = picture.AtPoint(x - c.uY * reach, y + c.uX * reach);
    // u = +-0.6 gives red 0.8 or 0.2 of full, likewise v for green.
    EXPECT_NEAR(Red(plusU), 204, 12) << Hex(plusU);
    EXPECT_NEAR(Red(minusU), 51, 12) << Hex(minusU);
    EXPECT_NEAR(Green(plusV), 204, 12) << Hex(plusV);
    EXPECT_NEAR(Green(minusV), 51, 12) << Hex(minusV);
}

INSTANTIATE_TEST_SUITE_P(Render, SpriteTurn,
                         ::testing::Values(TurnCase{"None", 0.0f, 1, 0},
                                           TurnCase{"QuarterLeft", 90.0f, 0, -1},
                                           TurnCase{"Half", 180.0f, -1, 0},
                                           TurnCase{"QuarterRight", -90.0f, 0, 1}),
                         CaseName<TurnCase>);

// Sprites: colour, alpha and order.

struct BlendCase {
    const char* name;
    uint32_t color;
    uint32_t background;
    int red, green, blue;  // expected at the sprite's centre
};

void PrintTo(const BlendCase& c, std::ostream* out) {
    *out << c.name;
}

class SpriteBlend : public HostPictureTest, public ::testing::WithParamInterface<BlendCase> {};

// The expected value is colour * alpha + background * (1 - alpha). Alpha 0x80 is 128 / 255 =
// 0.502, so half green over blue gives green 128 and blue 127, and alpha 0 leaves the background
// as it was.
TEST_P(SpriteBlend, ColourTimesTextureOverTheBackground) {
    const BlendCase& c = GetParam();
    ref::RenderSetBackground(c.background);
    kivQShaderHandle white = MakeShader("white");
    const float position[3] = {0, 0, 0};
    const Picture picture = Draw([&] { DrawSprite(white, position, 40.0f, c.color); });

    float x, y;
    ASSERT_TRUE(ref::RenderProject(position, &x, &y, nullptr));
    const uint32_t centre = picture.AtPoint(x, y);
    EXPECT_NEAR(Red(centre), c.red, 2) << Hex(centre);
    EXPECT_NEAR(Green(centre), c.green, 2) << Hex(centre);
    EXPECT_NEAR(Blue(centre), c.blue, 2) << Hex(centre);
    // The sprite's radius is under 17 pixels, so the corner lies well outside it.
    EXPECT_EQ(picture.At(0, 0), c.background) << "corners keep the background";
}

INSTANTIATE_TEST_SUITE_P(
    Render, SpriteBlend,
    ::testing::Values(BlendCase{"OpaqueWhite", 0xFFFFFFFFu, BLACK, 255, 255, 255},
                      BlendCase{"OpaqueColour", 0xFF336699u, BLACK, 0x33, 0x66, 0x99},
                      BlendCase{"HalfRedOverBlack", 0x80FF0000u, BLACK, 128, 0, 0},
                      BlendCase{"HalfGreenOverBlue", 0x8000FF00u, 0xFF0000FFu, 0, 128, 127},
                      BlendCase{"Invisible", 0x00FFFFFFu, 0xFF204060u, 0x20, 0x40, 0x60}),
    CaseName<BlendCase>);

// Both sprites lie on the view axis, red at depth 70 and opaque green at depth 130. Blended back
// to front, half red over green gives (128, 127, 0) whichever is drawn first; blending in draw
// order would leave pure green when green comes last.
TEST_F(HostPictureTest, SpritesBlendBackToFrontWhateverTheirDrawOrder) {
    kivQShaderHandle white = MakeShader("white");
    const float nearer[3] = {0, 0, 30};
    const float farther[3] = {0, 0, -30};
    const auto nearRed = [&] { DrawSprite(white, nearer, 20.0f, 0x80FF0000u); };
    const auto farGreen = [&] { DrawSprite(white, farther, 40.0f, 0xFF00FF00u); };
    const Picture nearFirst = Draw([&] {
        nearRed();
        farGreen();
    });
    const Picture farFirst = Draw([&] {
        farGreen();
        nearRed();
    });

    float x, y;
    ASSERT_TRUE(ref::RenderProject(nearer, &x, &y, nullptr));
    const uint32_t centre = nearFirst.AtPoint(x, y);
    EXPECT_NEAR(Red(centre), 128, 2) << Hex(centre);
    EXPECT_NEAR(Green(centre), 127, 2) << Hex(centre);
    const Difference d = Compare(nearFirst, farFirst);
    // Exact equality also covers the soft edges, where a different blending order would show as
    // well.
    EXPECT_EQ(d.pixels, 0) << d;
}

// Switching rasterising on and off, and the world's frames.

int DrawingEntity(kivQEntityRef* entity, void* data, int message) {
    // Updates are ignored. The data block holds the shader handle that SpawnDrawingEntity stored,
    // and the position is read from the header at each render.
    if (message == KIV_ENTITY_RENDER) {
        kivQShader_DrawSprite(*static_cast<kivQShaderHandle*>(data), AsVector(entity->position),
                              30.0f, 0xFFFFFFFFu, 0.0f, 8, 1.0f);
    }
    return 0;
}

kivQEntityRef* SpawnDrawingEntity(kivQShaderHandle shader, float x, float y, float z) {
    // The block needs room for one handle only. It holds the handle itself, so the shader must
    // stay alive as long as the entity is rendered.
    kivQEntityRef* entity = kivQWorld_CreateEntity(0, sizeof shader, 0);
    *static_cast<kivQShaderHandle*>(kivQWorld_GetEntityData(entity)) = shader;
    entity->position[0] = x;
    entity->position[1] = y;
    entity->position[2] = z;
    // Must be set before the next world frame, which calls it.
    entity->callback = DrawingEntity;
    return entity;
}

// The log is cleared after the entity is made, so it holds just the frame's own calls: rasterising
// must add none to the single sprite draw. Draw is not used, since WorldRunFrame makes the picture
// itself.
TEST_F(HostPictureTest, WorldFrameMakesOnePictureAndLogsAsBefore) {
    kivQShaderHandle white = MakeShader("white");
    SpawnDrawingEntity(white, 10.0f, 5.0f, 0.0f);
    ref::CallLogClear();
    ref::WorldRunFrame();

    EXPECT_EQ(ref::CallLogFunctions(), std::vector<std::string>{"kivQShader_DrawSprite"});
    EXPECT_EQ(ref::SpriteDraws().size(), 1u);
    const float position[3] = {10.0f, 5.0f, 0.0f};
    float x, y;
    ASSERT_TRUE(ref::RenderProject(position, &x, &y, nullptr));
    const Coverage lit = Lit(Take());
    ASSERT_GT(lit.count, 0);
    EXPECT_NEAR(lit.CentreX(), x, 0.75);
    EXPECT_NEAR(lit.CentreY(), y, 0.75);

    // Render messages alone make a picture too.
    ref::RenderSetBackground(0xFF101010u);
    // The changed background in the corner proves that a new picture was made and not the previous
    // one returned.
    ref::WorldRender();
    EXPECT_EQ(Take().At(0, 0), 0xFF101010u);
    EXPECT_GT(Lit(Take(), 0xFF101010u).count, 0);
}

// A 0 x 0 target turns rasterising off. Projection then reports nothing visible and the scale is
// 0, but draws are still recorded, so tests that need only the call records work without pixels.
TEST_F(HostPictureTest, NothingIsDrawnWithRasterisingOff) {
    kivQShaderHandle white = MakeShader("white");
    SpawnDrawingEntity(white, 0.0f, 0.0f, 0.0f);
    ref::RenderSetTarget(0, 0);
    ref::WorldRunFrame();
    EXPECT_TRUE(ref::RenderPixels().empty());
    EXPECT_EQ(ref::SpriteDraws().size(), 1u);  // still recorded
    const float origin[3] = {0, 0, 0};
    // The output pointers may be null.
    EXPECT_FALSE(ref::RenderProject(origin, nullptr, nullptr, nullptr));
    EXPECT_EQ(ref::RenderPixelsPerUnit(100.0f), 0.0f);

    // On again: a blank picture until a frame is finished, and draws outside
    // a frame are only recorded.
    ref::RenderSetTarget(32, 16);
    EXPECT_EQ(Lit(Take()).count, 0);
    EXPECT_EQ(Take().pixels.size(), 32u * 16u);
    // Drawn with no frame begun: it raises the recorded draws from one to two, and ending a frame
    // that never began must leave the picture blank.
    DrawSprite(white, origin, 30.0f, 0xFFFFFFFFu);
    ref::RenderEndFrame();
    EXPECT_EQ(Lit(Take()).count, 0);
    EXPECT_EQ(ref::SpriteDraws().size(), 2u);
}

// Sets the camera through the world and reads it through the renderer, then the other way round,
// so that neither side can keep a copy of its own unnoticed.
TEST_F(HostPictureTest, WorldAndRendererShareOneCamera) {
    ref::WorldSetCamera(1.0f, 2.0f, 3.0f);
    ref::WorldSetCameraTarget(4.0f, 5.0f, 6.0f);
    EXPECT_EQ(std::vector<float>(ref::RenderCamera().position, ref::RenderCamera().position + 3),
              (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(std::vector<float>(ref::RenderCamera().target, ref::RenderCamera().target + 3),
              (std::vector<float>{4, 5, 6}));

    const float position[3] = {-7, 8, 9};
    const float target[3] = {0, 1, 0};
    SetCamera(position, target, 50.0f);
    float gotPosition[3];
    float gotTarget[3];
    kivQWorld_GetClientCamera(AsVector(gotPosition), AsVector(gotTarget));
    EXPECT_EQ(std::vector<float>(gotPosition, gotPosition + 3), (std::vector<float>{-7, 8, 9}));
    EXPECT_EQ(std::vector<float>(gotTarget, gotTarget + 3), (std::vector<float>{0, 1, 0}));

    ref::WorldReset();
    // The target pointer may be null here when only the position is wanted.
    kivQWorld_GetClientCamera(AsVector(gotPosition), nullptr);
    EXPECT_EQ(std::vector<float>(gotPosition, gotPosition + 3), (std::vector<float>{0, 0, 100}));
}

// Models: placement, the matrix stack and depth.

struct CubeCase {
    const char* name;
    Placement placement;
};

void PrintTo(const CubeCase& c, std::ostream* out) {
    *out << c.name;
}

class CubePlacement : public HostPictureTest, public ::testing::WithParamInterface<CubeCase> {};

// The crate is a cube from -1 to 1. ScaledByTen spans x from 10 to 30 with its near face at depth
// 90, so its left side is at 48 - 30 * 83.138 / 90 = 20.3; the right side comes from the far face
// at depth 110, 48 - 10 * 83.138 / 110 = 40.4.
TEST_P(CubePlacement, CoversItsProjectedBox) {
    const CubeCase& c = GetParam();
    kivQModelHandle cube = LoadModel("crate");
    const std::vector<float> m = c.placement.Matrix();
    const Picture picture = Draw([&] { DrawModel(cube, nullptr, m); });

    const float low[3] = {-1, -1, -1};
    const float high[3] = {1, 1, 1};
    ScreenBox expected = Project(low, high, m);
    // Lit pixels end at the frame, so the expected box must too: in PartlyOffScreen the left side
    // projects to about -2.8 and is taken as 0.
    const auto onScreen = [](float v) { return std::min(std::max(v, 0.0f), float(SIDE)); };
    expected = {onScreen(expected.minX), onScreen(expected.minY), onScreen(expected.maxX),
                onScreen(expected.maxY)};
    const Coverage lit = Lit(picture);
    ASSERT_GT(lit.count, 0);
    EXPECT_NEAR(lit.minX, expected.minX, 1.0);
    EXPECT_NEAR(lit.maxX, expected.maxX, 1.0);
    EXPECT_NEAR(lit.minY, expected.minY, 1.0);
    EXPECT_NEAR(lit.maxY, expected.maxY, 1.0);
    float x, y;
    // The crate is symmetric about its origin, so the placement's position is its centre.
    ASSERT_TRUE(ref::RenderProject(c.placement.position, &x, &y, nullptr));
    EXPECT_NE(picture.AtPoint(x, y), BLACK) << "the cube's centre is covered";
    kivQModel_DestroyModel(&cube);
}

INSTANTIATE_TEST_SUITE_P(
    Render, CubePlacement,
    ::testing::Values(CubeCase{"ScaledByTen", {{10, 10, 10}, 0, 0, {20, -10, 0}}},
                      CubeCase{"Stretched", {{4, 12, 6}, 0, 0, {-20, 15, -10}}},
                      CubeCase{"Turned", {{8, 8, 8}, 20, 30, {0, 0, 20}}},
                      CubeCase{"PartlyOffScreen", {{10, 10, 10}, 0, 0, {45, 0, 0}}}),
    CaseName<CubeCase>);

// The right cube is rendered with both placements pushed and the left one after a single pop.
// Equality with the cubes drawn apart also shows that a push replaces the placement in force;
// multiplied together, the two would scale by 36.
TEST_F(HostPictureTest, PopRestoresThePlacementInForceBefore) {
    kivQModelHandle cube = LoadModel("crate");
    const std::vector<float> left = Placement{{6, 6, 6}, 0, 0, {-20, 0, 0}}.Matrix();
    const std::vector<float> right = Placement{{6, 6, 6}, 0, 0, {20, 0, 0}}.Matrix();
    const auto render = [&] { kivQModel_Render(cube, nullptr, 0.0f, 0, -1); };
    const auto push = [](const std::vector<float>& m) {
        kivQShader_PushMatrix(reinterpret_cast<const Matrix4*>(m.data()));
    };
    const Picture nested = Draw([&] {
        push(left);
        push(right);
        render();
        kivQShader_PopMatrix();
        render();
        kivQShader_PopMatrix();
    });
    const Picture apart = Draw([&] {
        push(right);
        render();
        kivQShader_PopMatrix();
        push(left);
        render();
        kivQShader_PopMatrix();
    });
    EXPECT_GT(Lit(nested).count, 0);
    const Difference d = Compare(nested, apart);
    EXPECT_EQ(d.pixels, 0) << d;
    kivQModel_DestroyModel(&cube);
}

// The sprite behind is drawn before the cube and the one in front after it. At depth 140 the first
// has a radius of about 30 pixels, against 9 for half the cube's near face, so it must show around
// the cube without changing any of its pixels.
TEST_F(HostPictureTest, ModelsHideTheSpritesBehindThem) {
    kivQModelHandle cube = LoadModel("crate");
    kivQShaderHandle white = MakeShader("white");
    const std::vector<float> m = Placement{{10, 10, 10}, 0, 0, {0, 0, 0}}.Matrix();
    const float behind[3] = {0, 0, -40};
    const float inFront[3] = {0, 0, 40};
    const Picture cubeAlone = Draw([&] { DrawModel(cube, nullptr, m); });
    const Picture withBehind = Draw([&] {
        DrawSprite(white, behind, 100.0f, 0xFFFFFFFFu);
        DrawModel(cube, nullptr, m);
    });
    const Picture withInFront = Draw([&] {
        DrawModel(cube, nullptr, m);
        DrawSprite(white, inFront, 10.0f, 0xFFFFFFFFu);
    });

    int hiddenChanged = 0;
    int aroundLit = 0;
    for (int y = 0; y < SIDE; ++y) {
        for (int x = 0; x < SIDE; ++x) {
            if (cubeAlone.At(x, y) != BLACK) {
                // The comparison adds 1 for each changed pixel and 0 otherwise.
                hiddenChanged += withBehind.At(x, y) != cubeAlone.At(x, y);
            } else {
                aroundLit += withBehind.At(x, y) != BLACK;
            }
        }
    }
    EXPECT_EQ(hiddenChanged, 0) << "pixels of the cube changed by the sprite behind it";
    EXPECT_GT(aroundLit, 0) << "the sprite shows around the cube";
    const float centre = SIDE * 0.5f;
    // The sprite in front covers the middle of the frame with a radius of about 7 pixels, inside
    // the cube's outline.
    EXPECT_EQ(withInFront.AtPoint(centre, centre), 0xFFFFFFFFu);
    kivQModel_DestroyModel(&cube);
}

// Models: boxes, built-in animations and OBJ files.

void ExpectBox(kivQModelHandle model, const std::vector<float>& low,
               const std::vector<float>& high) {
    // The corners are compared exactly, as vectors, so that a failure prints all three
    // coordinates.
    float gotLow[3];
    float gotHigh[3];
    kivQModel_GetModelBox(model, AsVector(gotLow), AsVector(gotHigh));
    EXPECT_EQ(std::vector<float>(gotLow, gotLow + 3), low);
    EXPECT_EQ(std::vector<float>(gotHigh, gotHigh + 3), high);
}

class BuiltInModel : public HostPictureTest, public ::testing::WithParamInterface<const char*> {};

// Seen at a slant, so that flat shapes show.
TEST_P(BuiltInModel, EveryPoseStaysInTheBoxAndTheLastIsHeld) {
    // Poses 0, 2.5, 5 and 10 cover the animation and 30 lies past its end. The box from the host,
    // put through the same placement, must hold every one of them, so it has to bound the whole
    // animation and not just the first pose.
    const float camera[3] = {70, 40, 50};
    const float target[3] = {0, 0, 0};
    SetCamera(camera, target, 60.0f);
    kivQModelHandle model = LoadModel(GetParam());
    ASSERT_NE(model, nullptr);
    float low[3];
    float high[3];
    kivQModel_GetModelBox(model, AsVector(low), AsVector(high));
    const std::vector<float> m = Placement{{20, 20, 20}, 0, 0, {0, 0, 0}}.Matrix();
    const ScreenBox box = Project(low, high, m);

    std::vector<Picture> poses;
    for (float position : {0.0f, 2.5f, 5.0f, 10.0f, 30.0f}) {
        poses.push_back(Draw([&] { DrawModel(model, nullptr, m, position); }));
        const Coverage lit = Lit(poses.back());
        SCOPED_TRACE("animation position " + std::to_string(position));
        // Skips the box checks for an empty picture, whose starting values would only produce
        // misleading failures.
        if (lit.count == 0) {
            ADD_FAILURE() << "nothing drawn";
            continue;
        }
        EXPECT_GE(lit.minX, box.minX - 1.0f);
        EXPECT_LE(lit.maxX, box.maxX + 1.0f);
        EXPECT_GE(lit.minY, box.minY - 1.0f);
        EXPECT_LE(lit.maxY, box.maxY + 1.0f);
    }
    // Index 3 is position 10 and index 4 is position 30: the first pose must differ from position
    // 10, and position 30 must equal it.
    EXPECT_GT(Compare(poses[0], poses[3]).pixels, 0) << "the animation moves the shape";
    const Difference held = Compare(poses[3], poses[4]);
    EXPECT_EQ(held.pixels, 0) << held;

    std::string shouted = GetParam();
    for (char& ch : shouted) {
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    }
    // Model names match without regard to case: the upper-case name must load a model with the
    // same box.
    kivQModelHandle same = LoadModel(shouted.c_str());
    ExpectBox(same, std::vector<float>(low, low + 3), std::vector<float>(high, high + 3));
    kivQModel_DestroyModel(&same);
    kivQModel_DestroyModel(&model);
}

INSTANTIATE_TEST_SUITE_P(Render, BuiltInModel,
                         ::testing::Values("shockwave", "debris", "fireball_shell"));

TEST_F(HostPictureTest, ModelBoxesAndWhatFailsToLoad) {
    const std::string path = ::testing::TempDir() + "hostPictureTestSlab.obj";
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // One four-cornered face, tilted so that each axis has an extent. The least and greatest
    // coordinates give the expected box, (-2, 0, -1) to (3, 4, 1).
    fputs("v -2 0 -1\nv 3 0 -1\nv 3 4 1\nv -2 4 1\nf 1 2 3 4\n", file);
    fclose(file);

    kivQModelHandle slab = LoadModel(path.c_str());
    ASSERT_NE(slab, nullptr);
    ExpectBox(slab, {-2, 0, -1}, {3, 4, 1});
    const std::vector<float> m = Placement{{5, 5, 5}, 0, 0, {0, 0, 0}}.Matrix();
    EXPECT_GT(Lit(Draw([&] { DrawModel(slab, nullptr, m); })).count, 0);

    kivQModelHandle crate = LoadModel("crate");
    ExpectBox(crate, {-1, -1, -1}, {1, 1, 1});
    const float low[3] = {-4, 0, -2};
    const float high[3] = {4, 2, 2};
    // Set before the load, so the built-in model must take this box in place of its own.
    ref::ModelSetBox("debris", low, high);
    kivQModelHandle debris = LoadModel("debris");
    ExpectBox(debris, {-4, 0, -2}, {4, 2, 2});

    // Containing a known model's name is not enough. TearDown still expects no model errors, so a
    // failed load must not be recorded as one.
    EXPECT_EQ(LoadModel("missing_shockwave"), nullptr);
    EXPECT_EQ(LoadModel((::testing::TempDir() + "noSuchFile.obj").c_str()), nullptr);
    // Makes even a built-in name fail, and is switched off again straight after the check.
    ref::ModelFailLoading(true);
    EXPECT_EQ(LoadModel("shockwave"), nullptr);
    ref::ModelFailLoading(false);

    kivQModel_DestroyModel(&slab);
    kivQModel_DestroyModel(&crate);
    kivQModel_DestroyModel(&debris);
    remove(path.c_str());
}

// A scene of every kind of draw: drawn again with its textures already
// baked, and again on a fresh host, it gives the same pixels.
Picture DrawScene() {
    // Makes and destroys all its own shaders and models, so that it can run repeatedly on one host
    // and on a reset one.
    kivQShaderHandle fireball = MakeShader("fireball");
    kivQShaderHandle ring = MakeShader("ring");
    kivQModelHandle shockwave = LoadModel("shockwave");
    kivQModelHandle crate = LoadModel("crate");
    const Picture picture = Draw([&] {
        DrawModel(crate, fireball, Placement{{8, 8, 8}, 10, 40, {-15, -5, 0}}.Matrix());
        DrawModel(shockwave, ring, Placement{{30, 30, 30}, 0, 60, {10, 0, -10}}.Matrix(), 4.0f);
        for (int i = 0; i < 6; ++i) {
            // Runs from (-30, 10, -20) to (30, -10, 20), passing both models from back to front;
            // the sprites are translucent, so the order of blending affects the pixels.
            const float position[3] = {-30.0f + 12.0f * i, 10.0f - 4.0f * i, -20.0f + 8.0f * i};
            kivQShader_SetTime(0.15f * i);
            // Even sprites use the ring and odd ones the fireball.
            DrawSprite(i % 2 ? fireball : ring, position, 25.0f, 0xC0FFE0C0u, 35.0f * i);
        }
        // A negative time hands the shaders back to the host clock, so the scene's last time does
        // not carry over into later draws.
        kivQShader_SetTime(-1.0f);
    });
    kivQModel_DestroyModel(&crate);
    kivQModel_DestroyModel(&shockwave);
    kivQShader_DestroyShader(&ring);
    kivQShader_DestroyShader(&fireball);
    return picture;
}

TEST_F(HostPictureTest, SameSceneGivesTheSamePixels) {
    const Picture first = DrawScene();
    // At least a tenth of the frame, more than 921 pixels, must be lit; otherwise equal but nearly
    // empty pictures would pass.
    EXPECT_GT(Lit(first).count, SIDE * SIDE / 10);
    const Picture again = DrawScene();
    // The reset also undoes the fixture's setup, so the target is set again as in SetUp.
    ref::ResetHost();
    ref::RenderSetTarget(SIDE, SIDE);
    const Picture fresh = DrawScene();
    const Difference cached = Compare(first, again);
    EXPECT_EQ(cached.pixels, 0) << cached;
    const Difference reset = Compare(first, fresh);
    EXPECT_EQ(reset.pixels, 0) << reset;
}

// Shaders: animation over the shader time and the host clock, names.

class AnimatedShader : public HostPictureTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The time is set inside the frame before the sprite and put back to -1 after it. Passing -1
    // as the time draws by the host clock.
    Picture DrawAt(kivQShaderHandle shader, float time) {
        const float position[3] = {0, 0, 0};
        return Draw([&] {
            kivQShader_SetTime(time);
            DrawSprite(shader, position, 80.0f, 0xFFFFFFFFu);
            kivQShader_SetTime(-1.0f);
        });
    }
};

TEST_P(AnimatedShader, FollowsTheShaderTimeOrTheHostClock) {
    kivQShaderHandle shader = MakeShader(GetParam());
    const Picture early = DrawAt(shader, 0.2f);
    const Picture late = DrawAt(shader, 0.7f);
    EXPECT_GT(Lit(early).count, 0);
    // More than 96 pixels must differ, so a change in a few stray pixels does not pass as
    // animation.
    EXPECT_GT(Compare(early, late).pixels, SIDE) << "too little changes between times";
    const Difference again = Compare(early, DrawAt(shader, 0.2f));
    EXPECT_EQ(again.pixels, 0) << again;

    // The host clock at 1250 ms runs a quarter into its one-second loop.
    ref::TimerSetFrameTime(1250);
    ref::TimerBeginFrame();
    const Difference onClock = Compare(DrawAt(shader, 0.25f), DrawAt(shader, -1.0f));
    EXPECT_EQ(onClock.pixels, 0) << onClock;
}

INSTANTIATE_TEST_SUITE_P(Render, AnimatedShader,
                         ::testing::Values("fireball", "smoke", "flash", "ring"));

TEST_F(HostPictureTest, ShaderNamesMatchWithoutCaseAndUnknownOnesDrawWhite) {
    const float position[3] = {0, 0, 0};
    // Makes a new shader for each name and fixes the time at 0.4, so that only the name can make
    // two pictures differ.
    const auto picture = [&](const char* name) {
        kivQShaderHandle shader = MakeShader(name);
        return Draw([&] {
            kivQShader_SetTime(0.4f);
            DrawSprite(shader, position, 60.0f, 0xFFFFFFFFu);
            kivQShader_SetTime(-1.0f);
        });
    };
    const Difference fireball = Compare(picture("fireball"), picture("FireBall"));
    EXPECT_EQ(fireball.pixels, 0) << fireball;
    const Difference unknown = Compare(picture("white"), picture("lava"));
    EXPECT_EQ(unknown.pixels, 0) << unknown;
    // Guards the two comparisons above: if every name drew the same picture, they would pass
    // without proving anything.
    EXPECT_GT(Compare(picture("white"), picture("fireball")).pixels, 0);
}

}  // namespace
