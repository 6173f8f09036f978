// Bodies of the built-in procedural shaders. Each shader is a small functor
// set up once per sprite from the shader time and evaluated per texel, so the
// choice of shader is made once per row, not once per pixel.
#include "host/reference/ProceduralShaders.h"

#include <math.h>
#include <strings.h>

#include "host/reference/ValueNoise.h"

namespace ref {
namespace render {
namespace {

// Turns a shader name into a kind, and a kind plus a time into a row of colours or one flat tint.
// ShadeRow clamps the time, builds the functor for the kind and hands it to the Shade template,
// which steps u and v along the row. Each functor tests its outline first and returns TRANSPARENT
// outside it, so noise, roots and exponentials are spent only on texels within: the discs stop at
// radius 1, Uv at the sides of the square. Nothing here is kept between calls.
struct NamedKind {
    const char* name;
    ShaderKind kind;
};

// Read by both the name lookup and ShaderKindNames, which lists the names in this order. A new
// shader also needs a case in ShadeRow and in ShaderTint, or their defaults treat it as white.
const NamedKind KINDS[] = {
    {"white", ShaderKind::WHITE}, {"fireball", ShaderKind::FIREBALL},
    {"smoke", ShaderKind::SMOKE}, {"flash", ShaderKind::FLASH},
    {"ring", ShaderKind::RING},   {"uv", ShaderKind::UV},
};

const Rgba TRANSPARENT = {0.0f, 0.0f, 0.0f, 0.0f};

// The edges must differ, since their distance is the divisor. For edges 0.85 and 1 and x = 0.925,
// t is 0.5 and the result 0.25 * 2 = 0.5.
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
    return 1.0f - Smoothstep(0.85f, 1.0f, r);
}

struct White {
    Rgba operator()(float u, float v) const {
        const float r2 = u * u + v * v;
        if (r2 >= 1.0f) {
            return TRANSPARENT;
        }
        // Needs no DiscEdge, as this fade itself reaches 0 at radius 1; it is solid up to 0.3 and
        // half gone at 0.65.
        return {1.0f, 1.0f, 1.0f, 1.0f - Smoothstep(0.3f, 1.0f, sqrtf(r2))};
    }
};

struct Fireball {
    // Reciprocal of the ball's radius, 0.55 at t = 0 and 1 at t = 1, so r * invGrowth is 1 at the
    // undisturbed rim.
    float invGrowth;  // the ball grows to the full disc over its life
    // Falls from 1 to 0.35, so by the end even the centre is no hotter than the orange where
    // Ramp's first two bands meet.
    float heatScale;  // and cools
    float flow;       // turbulence drifts upwards
    float fade;

    explicit Fireball(float t)
        : invGrowth(1.0f / (0.55f + 0.45f * t)),
          heatScale(1.0f - 0.65f * t),
          flow(1.7f * t),
          fade(1.0f - 0.4f * t) {}

    // Expects heat in 0..1. Each band starts with the colour the previous one ends on, so change
    // such a pair together or a seam appears. Heat 0.5 is halfway through the middle band and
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

    Rgba operator()(float u, float v) const {
        const float r2 = u * u + v * v;
        if (r2 >= 1.0f) {
            return TRANSPARENT;
        }
        const float r = sqrtf(r2);
        // Scaling by invGrowth makes the noise pattern grow with the ball. Subtracting flow from v
        // makes the pattern move towards +v, which is up.
        const float n = Turbulence2(u * 2.6f * invGrowth + 11.3f, v * 2.6f * invGrowth - flow);
        // 1 at the centre and 0 at the rim, with noise pushing the rim in or out; n = 0.5 leaves
        // it in place. At t = 0, r = 0.275 and n = 0.7 this is 1 - (0.5 + 0.11) = 0.39. It can be
        // negative, hence the clamp before Ramp.
        const float inside = 1.0f - (r * invGrowth + (n - 0.5f) * 0.55f);
        Rgba c = Ramp(Clamp01(inside) * heatScale);
        c.a = Smoothstep(0.0f, 0.3f, inside) * DiscEdge(r) * fade;
        return c;
    }
};

struct Smoke {
    // Radius at which the puff has faded out, before noise: 0.5 at the start, 1 at the end.
    float spread;
    float drift;
    float density;

    explicit Smoke(float t) : spread(0.5f + 0.5f * t), drift(1.3f * t), density(1.0f - 0.8f * t) {}

    Rgba operator()(float u, float v) const {
        const float r2 = u * u + v * v;
        if (r2 >= 1.0f) {
            return TRANSPARENT;
        }
        const float r = sqrtf(r2);
        const float n = Turbulence2(u * 2.2f + 3.7f, v * 2.2f - drift);
        // Noise is added to the radius, not to the alpha, so it makes the outline ragged. With n =
        // 0.5 at t = 0 the puff is solid to 0.175 and gone at 0.5.
        const float shape = 1.0f - Smoothstep(spread * 0.35f, spread, r + (n - 0.5f) * 0.4f);
        const float grey = 0.32f + 0.3f * n;
        // The same n drives grey and alpha, so thicker wisps are also lighter.
        return {grey, grey, grey, shape * (0.45f + 0.55f * n) * density * DiscEdge(r)};
    }
};

struct Flash {
    // A squared width, so it divides r2 directly; it starts at 0.04 and so is never zero.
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

    Rgba operator()(float u, float v) const {
        const float r2 = u * u + v * v;
        if (r2 >= 1.0f) {
            return TRANSPARENT;
        }
        const float r = sqrtf(r2);
        const float core = expf(-r2 / coreWidth2) * coreStrength;
        const float x = (r - ringRadius) * invRingWidth;
        const float ring = expf(-x * x) * ringStrength;
        // Share of the light that comes from the core, used to shift the tint from orange-yellow
        // to near white. The small term keeps the division defined where both parts vanish.
        const float coreShare = core / (core + ring + 1e-6f);
        // Core and ring overlap early on and can add up to more than 1: at t = 0 and r = 0.1 they
        // are about 0.78 and 0.5, hence the clamp.
        return {1.0f, Mix(0.85f, 1.0f, coreShare), Mix(0.55f, 0.95f, coreShare),
                Clamp01(core + ring) * DiscEdge(r)};
    }
};

struct Ring {
    float radius;
    // The width shrinks from 0.205 to 0.025; the constant part keeps the divisor above zero at t =
    // 1.
    float invWidth;
    float strength;

    explicit Ring(float t)
        : radius(0.1f + 0.8f * t),
          invWidth(1.0f / (0.18f * (1.0f - t) + 0.025f)),
          strength(1.0f - 0.85f * t) {}

    Rgba operator()(float u, float v) const {
        const float r2 = u * u + v * v;
        if (r2 >= 1.0f) {
            return TRANSPARENT;
        }
        const float r = sqrtf(r2);
        // Bends the circle slightly so it does not look drawn with a compass; noise of 0.5 leaves
        // the radius unchanged.
        const float wobble = (ValueNoise2(u * 5.0f + 1.1f, v * 5.0f - 2.3f) - 0.5f) * 0.06f;
        const float x = (r + wobble - radius) * invWidth;
        return {0.85f, 0.92f, 1.0f, expf(-x * x) * strength * DiscEdge(r)};
    }
};

struct Uv {
    Rgba operator()(float u, float v) const {
        if (u < -1.0f || u > 1.0f || v < -1.0f || v > 1.0f) {
            return TRANSPARENT;
        }
        return {(u + 1.0f) * 0.5f, (v + 1.0f) * 0.5f, 0.0f, 1.0f};
    }
};

// A template, so the functor's type is known in the loop and no choice of shader is made per
// texel. `out` must have room for count colours; a count of 0 or less writes nothing.
template <typename Shader>
void Shade(const Shader& shader, float u, float v, float du, float dv, int count, Rgba* out) {
    for (int i = 0; i < count; ++i) {
        out[i] = shader(u, v);
        u += du;
        v += dv;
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
    return ShaderKind::WHITE;
}

std::vector<std::string> ShaderKindNames() {
    std::vector<std::string> names;
    for (const NamedKind& known : KINDS) {
        names.push_back(known.name);
    }
    return names;
}

void ShadeRow(ShaderKind kind, float time, float u0, float v0, float du, float dv, int count,
              Rgba* out) {
    // The functors rely on this range: beyond 1, Flash's core strength turns negative and Ring's
    // width reaches zero near t = 1.14.
    const float t = Clamp01(time);
    switch (kind) {
        case ShaderKind::FIREBALL:
            Shade(Fireball(t), u0, v0, du, dv, count, out);
            break;
        case ShaderKind::SMOKE:
            Shade(Smoke(t), u0, v0, du, dv, count, out);
            break;
        case ShaderKind::FLASH:
            Shade(Flash(t), u0, v0, du, dv, count, out);
            break;
        case ShaderKind::RING:
            Shade(Ring(t), u0, v0, du, dv, count, out);
            break;
        case ShaderKind::UV:
            Shade(Uv(), u0, v0, du, dv, count, out);
            break;
        case ShaderKind::WHITE:
        default:
            Shade(White(), u0, v0, du, dv, count, out);
            break;
    }
}

// Fixed colours, not samples of the shader, so a change to a functor's palette has to be carried
// over here by hand.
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
}  // namespace ref
