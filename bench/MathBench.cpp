// Speed of the toolkit operations the per-frame and spawn paths use, each
// beside GLM's nearest equivalent on the same inputs: tables of precomputed
// values, cycled, with every result kept live so no work is left out.
#include <benchmark/benchmark.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/packing.hpp>

#include "math/kivColor.h"
#include "math/kivVector.h"

namespace {

// A power of two, so the index wraps with a mask; small enough for the
// tables to stay in the first-level cache, as a frame's locals do.
const size_t INPUTS = 256;
const size_t MASK = INPUTS - 1;
const float TWO_PI = 6.2831853f;

// Both libraries' inputs, made once from the same values. A Matrix4 (row
// vectors, row-major) and a glm::mat4 (column vectors, column-major) with
// the same sixteen floats in memory are the same transform.
struct Inputs {
    D3DXVECTOR3 axis[INPUTS];
    float angle[INPUTS];
    D3DXVECTOR3 point[INPUTS];
    Matrix4 affine[INPUTS];      // rotation and translation: w comes out exactly 1
    Matrix4 projective[INPUTS];  // w between 1.5 and 3
    D3DXVECTOR3 a[INPUTS];
    D3DXVECTOR3 b[INPUTS];
    uint32_t color[INPUTS];  // 0xAARRGGBB
    uint32_t faded[INPUTS];  // alpha or colour channels cleared, as the sprite fade does
    float fade[INPUTS];      // 0..1

    glm::vec3 glmAxis[INPUTS];
    glm::vec3 glmPoint[INPUTS];
    glm::mat4 glmAffine[INPUTS];
    glm::mat4 glmProjective[INPUTS];
    glm::vec3 glmA[INPUTS];
    glm::vec3 glmB[INPUTS];
};

// SplitMix64: words, and floats in [low, high).
class Sequence {
public:
    uint64_t NextBits() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    float Next(float low, float high) {
        return low + (high - low) * (float)(NextBits() >> 40) * (1.0f / 16777216.0f);
    }
    uint32_t NextWord() { return (uint32_t)NextBits(); }
    D3DXVECTOR3 NextVector(float range) {
        float x = Next(-range, range);
        float y = Next(-range, range);
        float z = Next(-range, range);
        return D3DXVECTOR3(x, y, z);
    }

private:
    uint64_t state_ = 12345;
};

glm::vec3 ToGlm(const D3DXVECTOR3& v) {
    return glm::vec3(v.x, v.y, v.z);
}

glm::mat4 ToGlm(const Matrix4& m) {
    glm::mat4 out;
    memcpy(&out[0][0], m.m, sizeof m.m);
    return out;
}

Inputs MakeInputs() {
    Inputs in;
    Sequence random;
    for (size_t i = 0; i < INPUTS; ++i) {
        D3DXVECTOR3 axis = random.NextVector(1.0f);
        axis.y += 1.5f;  // never near zero, which GLM's normalize cannot take
        in.axis[i] = axis;
        in.angle[i] = random.Next(0.0f, TWO_PI);
        in.point[i] = random.NextVector(500.0f);
        D3DXVECTOR3 turnAxis = random.NextVector(1.0f);
        turnAxis.x += 1.5f;
        MatrixRotationAxis(&in.affine[i], &turnAxis, random.Next(0.0f, TWO_PI));
        in.affine[i].m[12] = random.Next(-100.0f, 100.0f);
        in.affine[i].m[13] = random.Next(-100.0f, 100.0f);
        in.affine[i].m[14] = random.Next(-100.0f, 100.0f);
        in.projective[i] = in.affine[i];
        in.projective[i].m[3] = random.Next(-0.001f, 0.001f);
        in.projective[i].m[7] = random.Next(-0.001f, 0.001f);
        in.projective[i].m[11] = random.Next(-0.001f, 0.001f);
        in.projective[i].m[15] = random.Next(1.5f, 3.0f);
        in.a[i] = random.NextVector(1.0f);
        in.b[i] = random.NextVector(1.0f);
        in.color[i] = random.NextWord();
        in.faded[i] = (i & 1) != 0 ? in.color[i] & 0x00FFFFFFu : in.color[i] & 0xFF000000u;
        in.fade[i] = random.Next(0.0f, 1.0f);

        in.glmAxis[i] = ToGlm(in.axis[i]);
        in.glmPoint[i] = ToGlm(in.point[i]);
        in.glmAffine[i] = ToGlm(in.affine[i]);
        in.glmProjective[i] = ToGlm(in.projective[i]);
        in.glmA[i] = ToGlm(in.a[i]);
        in.glmB[i] = ToGlm(in.b[i]);
    }
    return in;
}

const Inputs& TheInputs() {
    static const Inputs inputs = MakeInputs();
    return inputs;
}

bool Near(float a, float b) {
    return fabsf(a - b) <= 1e-5f * (1.0f + fabsf(a) + fabsf(b));
}

// Same inputs, same answers: a benchmark whose two sides disagree would
// not compare like with like.
bool RotationsAgree() {
    const Inputs& in = TheInputs();
    for (size_t i = 0; i < INPUTS; ++i) {
        Matrix4 ours;
        MatrixRotationAxis(&ours, &in.axis[i], in.angle[i]);
        glm::mat4 theirs = glm::rotate(glm::mat4(1.0f), in.angle[i], in.glmAxis[i]);
        for (int k = 0; k < 16; ++k) {
            if (!Near(ours.m[k], (&theirs[0][0])[k])) {
                return false;
            }
        }
    }
    return true;
}

// What the benchmark loop writes out in place, GLM being all inline.
glm::vec3 GlmTransformCoord(const glm::mat4& m, const glm::vec3& v) {
    glm::vec4 r = m * glm::vec4(v, 1.0f);
    return glm::vec3(r) / r.w;
}

bool TransformsAgree(const Matrix4* ours, const glm::mat4* theirs) {
    const Inputs& in = TheInputs();
    for (size_t i = 0; i < INPUTS; ++i) {
        D3DXVECTOR3 p;
        Vec3TransformCoord(&p, &in.point[i], &ours[i]);
        glm::vec3 q = GlmTransformCoord(theirs[i], in.glmPoint[i]);
        if (!Near(p.x, q.x) || !Near(p.y, q.y) || !Near(p.z, q.z)) {
            return false;
        }
    }
    return true;
}

bool CrossLengthsAgree() {
    const Inputs& in = TheInputs();
    for (size_t i = 0; i < INPUTS; ++i) {
        D3DXVECTOR3 c;
        Vec3Cross(&c, &in.a[i], &in.b[i]);
        if (!Near(Vec3Length(&c), glm::length(glm::cross(in.glmA[i], in.glmB[i])))) {
            return false;
        }
    }
    return true;
}

uint32_t KivFade(uint32_t faded, uint32_t color, float f) {
    ColorF from = ColorUnpack(faded);
    ColorF to = ColorUnpack(color);
    ColorF mixed;
    ColorLerp(&mixed, &from, &to, f);
    return ColorPack(&mixed);
}

// What the benchmark loop writes out in place. unpackUnorm4x8 puts the
// lowest byte in x, so a 0xAARRGGBB word unpacks as (b, g, r, a) and packs
// back the same way.
uint32_t GlmFade(uint32_t faded, uint32_t color, float f) {
    return glm::packUnorm4x8(glm::mix(glm::unpackUnorm4x8(faded), glm::unpackUnorm4x8(color), f));
}

// GLM mixes as x * (1 - a) + y * a, which may round a channel to the
// neighbouring byte; anything further apart is a different result.
bool FadesAgree() {
    const Inputs& in = TheInputs();
    for (size_t i = 0; i < INPUTS; ++i) {
        uint32_t ours = KivFade(in.faded[i], in.color[i], in.fade[i]);
        uint32_t theirs = GlmFade(in.faded[i], in.color[i], in.fade[i]);
        for (int shift = 0; shift < 32; shift += 8) {
            int difference = (int)((ours >> shift) & 0xFFu) - (int)((theirs >> shift) & 0xFFu);
            if (difference < -1 || difference > 1) {
                return false;
            }
        }
    }
    return true;
}

void BM_KivRotationAxis(benchmark::State& state) {
    const Inputs& in = TheInputs();
    size_t i = 0;
    for (auto _ : state) {
        Matrix4 m;
        MatrixRotationAxis(&m, &in.axis[i], in.angle[i]);
        benchmark::DoNotOptimize(m);
        i = (i + 1) & MASK;
    }
}

void BM_GlmRotate(benchmark::State& state) {
    if (!RotationsAgree()) {
        state.SkipWithError("glm::rotate and MatrixRotationAxis disagree");
        return;
    }
    const Inputs& in = TheInputs();
    size_t i = 0;
    for (auto _ : state) {
        glm::mat4 m = glm::rotate(glm::mat4(1.0f), in.angle[i], in.glmAxis[i]);
        benchmark::DoNotOptimize(m);
        i = (i + 1) & MASK;
    }
}

// `projective` picks the matrices whose w is not 1, which both sides divide by.
void BM_KivTransformCoord(benchmark::State& state, bool projective) {
    const Inputs& in = TheInputs();
    const Matrix4* matrices = projective ? in.projective : in.affine;
    size_t i = 0;
    for (auto _ : state) {
        D3DXVECTOR3 p;
        Vec3TransformCoord(&p, &in.point[i], &matrices[i]);
        benchmark::DoNotOptimize(p);
        i = (i + 1) & MASK;
    }
}

void BM_GlmTransformCoord(benchmark::State& state, bool projective) {
    const Inputs& in = TheInputs();
    if (!TransformsAgree(projective ? in.projective : in.affine,
                         projective ? in.glmProjective : in.glmAffine)) {
        state.SkipWithError("mat4 * vec4 / w and Vec3TransformCoord disagree");
        return;
    }
    const glm::mat4* matrices = projective ? in.glmProjective : in.glmAffine;
    size_t i = 0;
    for (auto _ : state) {
        glm::vec4 r = matrices[i] * glm::vec4(in.glmPoint[i], 1.0f);
        glm::vec3 p = glm::vec3(r) / r.w;
        benchmark::DoNotOptimize(p);
        i = (i + 1) & MASK;
    }
}

void BM_KivCrossLength(benchmark::State& state) {
    const Inputs& in = TheInputs();
    size_t i = 0;
    for (auto _ : state) {
        D3DXVECTOR3 c;
        Vec3Cross(&c, &in.a[i], &in.b[i]);
        float length = Vec3Length(&c);
        benchmark::DoNotOptimize(length);
        i = (i + 1) & MASK;
    }
}

void BM_GlmCrossLength(benchmark::State& state) {
    if (!CrossLengthsAgree()) {
        state.SkipWithError("glm::cross + glm::length and Vec3Cross + Vec3Length disagree");
        return;
    }
    const Inputs& in = TheInputs();
    size_t i = 0;
    for (auto _ : state) {
        float length = glm::length(glm::cross(in.glmA[i], in.glmB[i]));
        benchmark::DoNotOptimize(length);
        i = (i + 1) & MASK;
    }
}

// The sprite fade: both colours unpacked, interpolated, packed.
void BM_KivColorFade(benchmark::State& state) {
    const Inputs& in = TheInputs();
    size_t i = 0;
    for (auto _ : state) {
        uint32_t drawn = KivFade(in.faded[i], in.color[i], in.fade[i]);
        benchmark::DoNotOptimize(drawn);
        i = (i + 1) & MASK;
    }
}

void BM_GlmColorFade(benchmark::State& state) {
    if (!FadesAgree()) {
        state.SkipWithError("glm::mix + packUnorm4x8 and ColorLerp + ColorPack disagree");
        return;
    }
    const Inputs& in = TheInputs();
    size_t i = 0;
    for (auto _ : state) {
        uint32_t drawn = glm::packUnorm4x8(glm::mix(glm::unpackUnorm4x8(in.faded[i]),
                                                    glm::unpackUnorm4x8(in.color[i]), in.fade[i]));
        benchmark::DoNotOptimize(drawn);
        i = (i + 1) & MASK;
    }
}

// Many short repetitions, which the random interleaving of ./run bench
// spreads over the whole run: the two sides of a pair then meet the same
// spells of a busy machine, and their medians compare.
const double MATH_MIN_TIME = 0.05;  // seconds per repetition
const int MATH_REPETITIONS = 15;

BENCHMARK(BM_KivRotationAxis)
    ->Name("Math/MatrixRotationAxis/kiv")
    ->MinTime(MATH_MIN_TIME)
    ->Repetitions(MATH_REPETITIONS);
BENCHMARK(BM_GlmRotate)
    ->Name("Math/MatrixRotationAxis/glm")
    ->MinTime(MATH_MIN_TIME)
    ->Repetitions(MATH_REPETITIONS);
BENCHMARK_CAPTURE(BM_KivTransformCoord, affine, false)
    ->Name("Math/Vec3TransformCoord/kiv/w=1")
    ->MinTime(MATH_MIN_TIME)
    ->Repetitions(MATH_REPETITIONS);
BENCHMARK_CAPTURE(BM_GlmTransformCoord, affine, false)
    ->Name("Math/Vec3TransformCoord/glm/w=1")
    ->MinTime(MATH_MIN_TIME)
    ->Repetitions(MATH_REPETITIONS);
BENCHMARK_CAPTURE(BM_KivTransformCoord, projective, true)
    ->Name("Math/Vec3TransformCoord/kiv/w!=1")
    ->MinTime(MATH_MIN_TIME)
    ->Repetitions(MATH_REPETITIONS);
BENCHMARK_CAPTURE(BM_GlmTransformCoord, projective, true)
    ->Name("Math/Vec3TransformCoord/glm/w!=1")
    ->MinTime(MATH_MIN_TIME)
    ->Repetitions(MATH_REPETITIONS);
BENCHMARK(BM_KivCrossLength)
    ->Name("Math/Vec3Cross+Vec3Length/kiv")
    ->MinTime(MATH_MIN_TIME)
    ->Repetitions(MATH_REPETITIONS);
BENCHMARK(BM_GlmCrossLength)
    ->Name("Math/Vec3Cross+Vec3Length/glm")
    ->MinTime(MATH_MIN_TIME)
    ->Repetitions(MATH_REPETITIONS);
BENCHMARK(BM_KivColorFade)
    ->Name("Math/ColorUnpack+Lerp+Pack/kiv")
    ->MinTime(MATH_MIN_TIME)
    ->Repetitions(MATH_REPETITIONS);
BENCHMARK(BM_GlmColorFade)
    ->Name("Math/ColorUnpack+Lerp+Pack/glm")
    ->MinTime(MATH_MIN_TIME)
    ->Repetitions(MATH_REPETITIONS);

}  // namespace
