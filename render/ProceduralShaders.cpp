// Bodies of the built-in procedural shaders. Each shader is a small functor
// set up once from the shader time and run over a row of texels, so the
// choice of shader and the noise lattice are looked up once per row.
#include "render/ProceduralShaders.h"

#include <math.h>
#include <strings.h>

#include "render/ValueNoise.h"
#include "math/kivScalar.h"

namespace render {
namespace {

// Computes rows of colour for a named shader, from a time and a position on a square where u and v
// run from -1 to 1. ShadeRow clamps the time, builds the functor for the kind, which works out its
// time-dependent factors once, and passes it to Shade, which calls its Row in short chunks. Row
// then fills the texels, some shaders sampling a stretch of noise beforehand. The functors are not
// changed after construction and nothing is shared but constant tables, so rows do not depend on
// each other.
struct NamedKind {
    const char* name;
    ShaderKind kind;
};

// Read by both ShaderKindFromName and ShaderKindNames; the order here is the order in which the
// names are listed.
const NamedKind KINDS[] = {
    {"white", ShaderKind::WHITE}, {"fireball", ShaderKind::FIREBALL}, {"smoke", ShaderKind::SMOKE},
    {"flash", ShaderKind::FLASH}, {"ring", ShaderKind::RING},         {"uv", ShaderKind::UV},
};

const Rgba TRANSPARENT = {0.0f, 0.0f, 0.0f, 0.0f};
const int NOISE_CHUNK = 64;  // texels whose noise is kept on the stack at once

// Eases from 0 at edge0 to 1 at edge1, flat at both ends. The edges must differ, as their distance
// is the divisor. With edges 0 and 1, x = 0.25 gives about 0.16 and x = 0.5 gives 0.5.
float Smoothstep(float edge0, float edge1, float x) {
    const float t = Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

float Mix(float a, float b, float t) {
    return a + (b - a) * t;
}

// Fades the last stretch before the square's inscribed circle, so no shape
// shows the quad's edge.
float DiscEdge(float r) {
    // Full strength up to radius 0.85, half at 0.925 and nothing from 1 on.
    return 1.0f - Smoothstep(0.85f, 1.0f, r);
}

// Shaders defined point by point: the row is each of its points in turn.
template <typename Shader>
struct Pointwise {
    void Row(float v, float u0, float du, int count, Rgba* out) const {
        // The cast holds only when a shader derives from Pointwise of itself, as White and Flash
        // do. It finds At at compile time, without a virtual call per texel.
        const Shader& shader = static_cast<const Shader&>(*this);
        for (int i = 0; i < count; ++i) {
            // u is computed from the index instead of by repeated adding, so rounding errors do
            // not pile up along the row.
            out[i] = shader.At(u0 + static_cast<float>(i) * du, v);
        }
    }
};

struct White : Pointwise<White> {
    Rgba At(float u, float v) const {
        const float r2 = u * u + v * v;
        // Comparing the squared radius settles the texels outside the disc without a square root.
        if (r2 >= 1.0f) {
            return TRANSPARENT;
        }
        return {1.0f, 1.0f, 1.0f, 1.0f - Smoothstep(0.3f, 1.0f, sqrtf(r2))};
    }
};

struct Fireball {
    float invGrowth;  // the ball grows to the full disc over its life
    float heatScale;  // and cools
    float flow;       // turbulence drifts upwards
    float fade;

    // `t` must lie in 0..1. From start to end the ball's radius grows from 0.55 to 1, heat drops
    // to 0.35 of its value and opacity to 0.6.
    explicit Fireball(float t)
        : invGrowth(1.0f / (0.55f + 0.45f * t)),
          heatScale(1.0f - 0.65f * t),
          flow(1.7f * t),
          fade(1.0f - 0.4f * t) {}

    // Expects heat in 0..1, since Mix does not clamp. Neighbouring bands share their end colours,
    // so there is no visible step between them. Heat 0.5 is halfway through the middle band and
    // gives (0.925, 0.435, 0.06).
    static Rgba Ramp(float heat) {
        // dark red rim -> orange -> yellow -> white-hot core
        if (heat < 0.35f) {
            const float k = heat / 0.35f;
            return {Mix(0.25f, 0.85f, k), Mix(0.02f, 0.25f, k), Mix(0.0f, 0.02f, k), 1.0f};
        }
        if (heat < 0.65f) {
            const float k = (heat - 0.35f) / 0.3f;
            return {Mix(0.85f, 1.0f, k), Mix(0.25f, 0.62f, k), Mix(0.02f, 0.1f, k), 1.0f};
        }
        const float k = (heat - 0.65f) / 0.35f;
        return {1.0f, Mix(0.62f, 1.0f, k), Mix(0.1f, 0.85f, k), 1.0f};
    }

    void Row(float v, float u0, float du, int count, Rgba* out) const {
        // Noise is scaled by the same factor as the radius, so the lumps widen together with the
        // ball.
        const float scale = 2.6f * invGrowth;
        float noise[NOISE_CHUNK];
        // Fills the noise for the whole chunk, texels outside the disc included; `count` must not
        // exceed NOISE_CHUNK, which Shade ensures.
        TurbulenceRow(u0 * scale + 11.3f, du * scale, v * scale - flow, count, noise);
        for (int i = 0; i < count; ++i) {
            const float u = u0 + static_cast<float>(i) * du;
            const float r2 = u * u + v * v;
            if (r2 >= 1.0f) {
                out[i] = TRANSPARENT;
                continue;
            }
            const float r = sqrtf(r2);
            // Depth below the ball's ragged surface: positive inside, negative outside. At t = 0,
            // radius 0.275 with noise 0.5 gives 0.5, which is fully opaque and mid-ramp in colour.
            const float inside = 1.0f - (r * invGrowth + (noise[i] - 0.5f) * 0.55f);
            out[i] = Ramp(Clamp01(inside) * heatScale);
            // Replaces the ramp's alpha of 1. `inside` needs no clamp here because Smoothstep
            // clamps it, so points beyond the surface get 0.
            out[i].a = Smoothstep(0.0f, 0.3f, inside) * DiscEdge(r) * fade;
        }
    }
};

struct Smoke {
    float spread;
    float drift;
    float density;

    // Over its life the puff doubles its spread from 0.5 to 1 and thins to a fifth of its density.
    explicit Smoke(float t) : spread(0.5f + 0.5f * t), drift(1.3f * t), density(1.0f - 0.8f * t) {}

    void Row(float v, float u0, float du, int count, Rgba* out) const {
        float noise[NOISE_CHUNK];
        TurbulenceRow(u0 * 2.2f + 3.7f, du * 2.2f, v * 2.2f - drift, count, noise);
        for (int i = 0; i < count; ++i) {
            const float u = u0 + static_cast<float>(i) * du;
            const float r2 = u * u + v * v;
            if (r2 >= 1.0f) {
                out[i] = TRANSPARENT;
                continue;
            }
            const float r = sqrtf(r2);
            const float n = noise[i];
            // Noise shifts the radius before the falloff, which frays the outline. At t = 0 and
            // noise 0.5 the puff is solid up to radius 0.175 and gone at 0.5.
            const float shape = 1.0f - Smoothstep(spread * 0.35f, spread, r + (n - 0.5f) * 0.4f);
            // The same noise sets brightness and opacity, so the denser parts are also the lighter
            // ones.
            const float grey = 0.4f + 0.3f * n;
            out[i] = {grey, grey, grey, shape * (0.55f + 0.45f * n) * density * DiscEdge(r)};
        }
    }
};

// Adds two bell curves over the radius: a core that dies out by t = 1, and a ring that travels
// from radius 0.15 to 0.9 while it widens and weakens.
struct Flash : Pointwise<Flash> {
    float coreWidth2;
    float coreStrength;
    float ringRadius;
    float invRingWidth;
    float ringStrength;

    explicit Flash(float t)
        : coreWidth2(0.04f + 0.1f * t),
          coreStrength(1.0f - t),
          ringRadius(0.15f + 0.75f * t),
          invRingWidth(1.0f / (0.06f + 0.05f * t)),
          ringStrength(1.0f - 0.8f * t) {}

    Rgba At(float u, float v) const {
        const float r2 = u * u + v * v;
        if (r2 >= 1.0f) {
            return TRANSPARENT;
        }
        const float r = sqrtf(r2);
        // coreWidth2 is already a squared width, so it divides r2 directly. At t = 0 a squared
        // radius of 0.04 leaves about 0.37 of the core.
        const float core = ExpOf(-r2 / coreWidth2) * coreStrength;
        const float x = (r - ringRadius) * invRingWidth;
        const float ring = ExpOf(-x * x) * ringStrength;
        // The core's share of the light picks between the ring's amber and near white. The tiny
        // term prevents 0/0 where both curves have faded to nothing.
        const float coreShare = core / (core + ring + 1e-6f);
        return {1.0f, Mix(0.85f, 1.0f, coreShare), Mix(0.55f, 0.95f, coreShare),
                Clamp01(core + ring) * DiscEdge(r)};
    }
};

struct Ring {
    float radius;
    float invWidth;
    float strength;

    // The ring runs from radius 0.1 to 0.9 while its width shrinks from 0.205 to 0.025. The
    // constant 0.025 keeps the divisor above zero at t = 1.
    explicit Ring(float t)
        : radius(0.1f + 0.8f * t),
          invWidth(1.0f / (0.18f * (1.0f - t) + 0.025f)),
          strength(1.0f - 0.85f * t) {}

    void Row(float v, float u0, float du, int count, Rgba* out) const {
        // Starts at zero because the noise is added to what the buffer holds.
        float noise[NOISE_CHUNK] = {};
        AddValueNoiseRow(u0 * 5.0f + 1.1f, du * 5.0f, v * 5.0f - 2.3f, 1.0f, count, noise);
        for (int i = 0; i < count; ++i) {
            const float u = u0 + static_cast<float>(i) * du;
            const float r2 = u * u + v * v;
            if (r2 >= 1.0f) {
                out[i] = TRANSPARENT;
                continue;
            }
            const float r = sqrtf(r2);
            // Distance from the ring's centre line in ring widths, with the noise making the line
            // waver slightly. The brightness peaks where this is 0.
            const float x = (r + (noise[i] - 0.5f) * 0.06f - radius) * invWidth;
            out[i] = {0.85f, 0.92f, 1.0f, ExpOf(-x * x) * strength * DiscEdge(r)};
        }
    }
};

struct Uv {
    void Row(float v, float u0, float du, int count, Rgba* out) const {
        for (int i = 0; i < count; ++i) {
            const float u = u0 + static_cast<float>(i) * du;
            // The edges count as inside. NaN fails the comparisons and comes out transparent.
            const bool inside = u >= -1.0f && u <= 1.0f && v >= -1.0f && v <= 1.0f;
            out[i] = inside ? Rgba{(u + 1.0f) * 0.5f, (v + 1.0f) * 0.5f, 0.0f, 1.0f} : TRANSPARENT;
        }
    }
};

// Runs the shader over the row in chunks that fit its stack buffers.
template <typename Shader>
void Shade(const Shader& shader, float v, float u0, float du, int count, Rgba* out) {
    // A row of 150 texels runs as 64, 64 and 22. Each chunk's u starts from its offset in the full
    // row, so the pattern continues across the joins; a count of zero or less writes nothing.
    for (int start = 0; start < count; start += NOISE_CHUNK) {
        const int chunk = count - start < NOISE_CHUNK ? count - start : NOISE_CHUNK;
        shader.Row(v, u0 + static_cast<float>(start) * du, du, chunk, out + start);
    }
}

}  // namespace

ShaderKind ShaderKindFromName(const char* name) {
    if (name != nullptr) {
        for (const NamedKind& known : KINDS) {
            if (strcasecmp(name, known.name) == 0) {
                return known.kind;
            }
        }
    }
    // Null and unknown names end here too, so a caller cannot tell them from a request for
    // "white".
    return ShaderKind::WHITE;
}

std::vector<std::string> ShaderKindNames() {
    std::vector<std::string> names;
    for (const NamedKind& known : KINDS) {
        names.push_back(known.name);
    }
    return names;
}

bool ShaderAnimates(ShaderKind kind) {
    // Names the kinds whose functors take no time. A new kind counts as animated unless it is
    // added here.
    return kind != ShaderKind::WHITE && kind != ShaderKind::UV;
}

bool ShaderFillsSquare(ShaderKind kind) {
    // The other shaders are transparent from radius 1 outwards, so they leave the corners of the
    // square empty.
    return kind == ShaderKind::UV;
}

void ShadeRow(ShaderKind kind, float time, float v, float u0, float du, int count, Rgba* out) {
    // The functors rely on this range; Ring's width, for one, would reach zero near t = 1.14.
    // Later times hold the final look, and NaN gives the first.
    const float t = Clamp01(time);
    switch (kind) {
        case ShaderKind::FIREBALL:
            Shade(Fireball(t), v, u0, du, count, out);
            break;
        case ShaderKind::SMOKE:
            Shade(Smoke(t), v, u0, du, count, out);
            break;
        case ShaderKind::FLASH:
            Shade(Flash(t), v, u0, du, count, out);
            break;
        case ShaderKind::RING:
            Shade(Ring(t), v, u0, du, count, out);
            break;
        case ShaderKind::UV:
            Shade(Uv(), v, u0, du, count, out);
            break;
        case ShaderKind::WHITE:
        default:
            Shade(White(), v, u0, du, count, out);
            break;
    }
}

// One opaque colour per kind, independent of time and position, in contrast to the per-texel
// colours of ShadeRow.
Rgba ShaderTint(ShaderKind kind) {
    switch (kind) {
        case ShaderKind::FIREBALL:
            return {1.0f, 0.55f, 0.15f, 1.0f};
        case ShaderKind::SMOKE:
            return {0.5f, 0.5f, 0.5f, 1.0f};
        case ShaderKind::FLASH:
            return {1.0f, 0.95f, 0.75f, 1.0f};
        case ShaderKind::RING:
            return {0.75f, 0.85f, 1.0f, 1.0f};
        case ShaderKind::UV:
            return {1.0f, 1.0f, 0.0f, 1.0f};
        case ShaderKind::WHITE:
        default:
            return {1.0f, 1.0f, 1.0f, 1.0f};
    }
}

}  // namespace render
