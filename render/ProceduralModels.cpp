// Mesh generators of the built-in models. Every random-looking choice (chunk
// directions, lumps) comes from the fixed lattice hash, so a pose is the same
// on every run.
#include "render/ProceduralModels.h"

#include <math.h>
#include <strings.h>

#include "render/ValueNoise.h"
#include "math/kivScalar.h"

namespace render {
namespace {

// Turns a model kind and an animation position into a triangle mesh. BuildPose clears the mesh,
// reduces the position to a phase from 0 to 1 and hands both to one builder, which appends
// vertices first and then triangles that refer to them by index. AnimationBox runs the same path
// over a series of positions and merges the boxes of the poses. Nothing is remembered between
// calls, so equal inputs build equal meshes and the box matches what is later drawn.
const float TWO_PI = 6.2831853f;
const int BOX_SAMPLES = 32;  // intervals over the animation for its box

struct NamedModel {
    const char* name;
    ModelKind kind;
};

// Serves both the name lookup and the list of names, so a new entry shows up in both. The cube has
// no entry: asking for "cube" fails the lookup, and Model::Load then picks the cube as its
// fallback.
const NamedModel MODELS[] = {
    {"shockwave", ModelKind::SHOCKWAVE},
    {"debris", ModelKind::DEBRIS},
    {"fireball_shell", ModelKind::FIREBALL_SHELL},
};

// Animation phase 0..1 of a position; NaN and negatives give 0.
float Phase(float position) {
    // The test is negated because every comparison with NaN is false; a plain `position <= 0.0f`
    // would let NaN through into the vertices.
    if (!(position > 0.0f)) {
        return 0.0f;
    }
    // Position 2.5 gives phase 0.25; 10 and beyond, infinity included, give 1, which holds the
    // last pose.
    return position >= ANIMATION_END ? 1.0f : position / ANIMATION_END;
}

void BuildCube(Mesh* mesh) {
    for (int i = 0; i < 8; ++i) {
        // Corner 5 is binary 101, so it lies at (1, -1, 1).
        mesh->AddVertex(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
    }
    // Two triangles per face; corner i has x from bit 0, y from bit 1, z from bit 2.
    static const uint32_t FACES[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    // Each row lists a face's corners in order around its edge, so both triangles share the
    // diagonal from the first corner to the third.
    for (const auto& face : FACES) {
        mesh->AddTriangle(face[0], face[1], face[2]);
        mesh->AddTriangle(face[0], face[2], face[3]);
    }
}

// Quads between consecutive rows of a grid that wraps around in both directions.
void AddWrappedGrid(Mesh* mesh, uint32_t first, int rows, int columns) {
    // The grid's vertices must already be in the mesh, row by row from `first`. The remainders
    // join the last row and column back to the first, so with 32 rows row 31 connects to row 0 and
    // no duplicate seam vertices are needed.
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            const uint32_t a = first + static_cast<uint32_t>(i * columns + j);
            const uint32_t b = first + static_cast<uint32_t>(((i + 1) % rows) * columns + j);
            const uint32_t c =
                first + static_cast<uint32_t>(((i + 1) % rows) * columns + (j + 1) % columns);
            const uint32_t d = first + static_cast<uint32_t>(i * columns + (j + 1) % columns);
            mesh->AddTriangle(a, b, c);
            mesh->AddTriangle(a, c, d);
        }
    }
}

// Sweeps a small circle (phi) around a large one (theta). Over the animation the radius grows from
// 0.25 to 1 while the tube thins from 0.15 to 0.059, so the tube stays narrower than the radius
// and the hole never closes.
void BuildShockwave(float phase, Mesh* mesh) {
    const int MAJOR = 32;
    const int MINOR = 8;
    const float radius = 0.25f + 0.75f * phase;
    const float tube = 0.13f * (1.0f - 0.7f * phase) + 0.02f;
    for (int i = 0; i < MAJOR; ++i) {
        const float theta = TWO_PI * static_cast<float>(i) / MAJOR;
        for (int j = 0; j < MINOR; ++j) {
            const float phi = TWO_PI * static_cast<float>(j) / MINOR;
            const float reach = radius + tube * CosOf(phi);
            // Flattened to half thickness along X: a wave, not a tyre.
            mesh->AddVertex(0.5f * tube * SinOf(phi), reach * CosOf(theta), reach * SinOf(theta));
        }
    }
    AddWrappedGrid(mesh, 0, MAJOR, MINOR);
}

// A value 0..1 fixed for (chunk, slot).
float ChunkRandom(int chunk, int slot) {
    // The fixed seed ties each chunk's look to its slots: BuildDebris uses 0 to 2 for direction, 3
    // for distance, 4 to 6 for the axis, 7 for spin and 8 to 10 for size. A new property needs a
    // slot of its own, or it will follow an existing one.
    return LatticeValue(chunk, slot, 0x5EED);
}

// Scales v to unit length in place. A vector shorter than 0.001 has no dependable direction and
// could divide by zero, so the fallback replaces it; that must itself be a unit vector.
void Normalise(float v[3], const float fallback[3]) {
    const float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length < 1e-3f) {
        v[0] = fallback[0];
        v[1] = fallback[1];
        v[2] = fallback[2];
        return;
    }
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

// v turned about the unit axis k by the angle of cosine c and sine s (Rodrigues).
void Turn(const float k[3], float c, float s, const float v[3], float out[3]) {
    // The cross product k x v gives the sideways part of the turn. For k = (0, 1, 0), v = (1, 0,
    // 0) and a quarter turn, c is 0 and s is 1, and the result is (0, 0, -1).
    const float cross[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2],
                            k[0] * v[1] - k[1] * v[0]};
    const float along = (k[0] * v[0] + k[1] * v[1] + k[2] * v[2]) * (1.0f - c);
    for (int axis = 0; axis < 3; ++axis) {
        out[axis] = v[axis] * c + cross[axis] * s + k[axis] * along;
    }
}

// Makes ten boxes out of one unit cube, each with its own direction, tumbling axis and size. These
// stay the same in every pose; only distance and spin depend on the phase, so a chunk flies along
// a straight line.
void BuildDebris(float phase, Mesh* mesh) {
    const int CHUNKS = 10;
    const float UP[3] = {0.0f, 1.0f, 0.0f};
    Mesh cube;
    BuildCube(&cube);
    for (int k = 0; k < CHUNKS; ++k) {
        float direction[3] = {2.0f * ChunkRandom(k, 0) - 1.0f, 2.0f * ChunkRandom(k, 1) - 1.0f,
                              2.0f * ChunkRandom(k, 2) - 1.0f};
        Normalise(direction, UP);
        // The random factor sets how far the chunk gets in the end, 0.55 to 1. At phase 0 it is
        // 0.08 of that, so the chunks start bunched around the centre.
        const float distance = (0.55f + 0.45f * ChunkRandom(k, 3)) * (0.08f + 0.92f * phase);
        float axis[3] = {2.0f * ChunkRandom(k, 4) - 1.0f, 2.0f * ChunkRandom(k, 5) - 1.0f,
                         2.0f * ChunkRandom(k, 6) - 1.0f};
        Normalise(axis, UP);
        // Between 1.5 and 4 full turns over the animation, starting from none.
        const float spin = (1.5f + 2.5f * ChunkRandom(k, 7)) * TWO_PI * phase;
        const float half[3] = {0.06f + 0.06f * ChunkRandom(k, 8), 0.05f + 0.05f * ChunkRandom(k, 9),
                               0.04f + 0.06f * ChunkRandom(k, 10)};
        const float c = CosOf(spin);
        const float s = SinOf(spin);
        // Taken before this chunk's corners are added, since the cube's indices 0 to 7 are shifted
        // by it; chunk 3 starts at vertex 24.
        const uint32_t first = static_cast<uint32_t>(mesh->VertexCount());
        for (size_t i = 0; i < cube.VertexCount(); ++i) {
            // Scale, turn, then move: the box tumbles about its own centre. Moving it first would
            // swing it around the model's origin.
            const float corner[3] = {cube.positions[3 * i] * half[0],
                                     cube.positions[3 * i + 1] * half[1],
                                     cube.positions[3 * i + 2] * half[2]};
            float turned[3];
            Turn(axis, c, s, corner, turned);
            mesh->AddVertex(turned[0] + direction[0] * distance,
                            turned[1] + direction[1] * distance,
                            turned[2] + direction[2] * distance);
        }
        for (size_t i = 0; i + 2 < cube.indices.size(); i += 3) {
            mesh->AddTriangle(first + cube.indices[i], first + cube.indices[i + 1],
                              first + cube.indices[i + 2]);
        }
    }
}

// Builds a sphere from a top pole, 11 rings of 24 points and a bottom pole, 266 vertices in all.
// The order of the addPoint calls fixes the index layout that ringVertex computes.
void BuildFireballShell(float phase, Mesh* mesh) {
    const int RINGS = 12;  // latitude bands
    const int SEGMENTS = 24;
    const float radius = 0.3f + 0.7f * phase;
    const float churn = 1.5f * phase;  // lumps move as the shell swells
    const auto addPoint = [&](float x, float y, float z) {
        // Noise is sampled at the unit direction, not at the swollen point, so growth alone does
        // not change the lumps; `churn` does. A noise value of 0.5 leaves the radius as it is, and
        // 1 pushes it out by a quarter.
        const float n = ValueNoise3(x * 2.2f + 5.3f, y * 2.2f + churn, z * 2.2f - 1.7f);
        const float r = radius * (1.0f + 0.5f * (n - 0.5f));
        return mesh->AddVertex(x * r, y * r, z * r);
    };
    const uint32_t top = addPoint(0.0f, 1.0f, 0.0f);
    // Rings 0 and RINGS would shrink to the poles, which are single vertices of their own.
    for (int i = 1; i < RINGS; ++i) {
        const float polar = TWO_PI * 0.5f * static_cast<float>(i) / RINGS;
        for (int j = 0; j < SEGMENTS; ++j) {
            const float azimuth = TWO_PI * static_cast<float>(j) / SEGMENTS;
            addPoint(SinOf(polar) * CosOf(azimuth), CosOf(polar), SinOf(polar) * SinOf(azimuth));
        }
    }
    const uint32_t bottom = addPoint(0.0f, -1.0f, 0.0f);
    const auto ringVertex = [&](int ring, int segment) {
        // The remainder closes the ring: segment 24 of ring 2 is its segment 0, at top + 25.
        return top + 1 + static_cast<uint32_t>((ring - 1) * SEGMENTS + segment % SEGMENTS);
    };
    // Each segment adds one triangle at either pole and two for each of the 10 bands between
    // neighbouring rings.
    for (int j = 0; j < SEGMENTS; ++j) {
        mesh->AddTriangle(top, ringVertex(1, j + 1), ringVertex(1, j));
        mesh->AddTriangle(bottom, ringVertex(RINGS - 1, j), ringVertex(RINGS - 1, j + 1));
        for (int i = 1; i + 1 < RINGS; ++i) {
            mesh->AddTriangle(ringVertex(i, j), ringVertex(i, j + 1), ringVertex(i + 1, j + 1));
            mesh->AddTriangle(ringVertex(i, j), ringVertex(i + 1, j + 1), ringVertex(i + 1, j));
        }
    }
}

}  // namespace

// Leaves `kind` untouched when it returns false, so the caller must choose its own fallback.
bool ProceduralModelFromName(const char* name, ModelKind* kind) {
    if (name == nullptr) {
        return false;
    }
    for (const NamedModel& known : MODELS) {
        if (strcasecmp(name, known.name) == 0) {
            *kind = known.kind;
            return true;
        }
    }
    return false;
}

std::vector<std::string> ProceduralModelNames() {
    std::vector<std::string> names;
    for (const NamedModel& known : MODELS) {
        names.push_back(known.name);
    }
    return names;
}

void BuildPose(ModelKind kind, float position, Mesh* mesh) {
    // The builders append, so a mesh reused from an earlier draw has to be emptied first.
    mesh->Clear();
    const float phase = Phase(position);
    switch (kind) {
        case ModelKind::SHOCKWAVE:
            BuildShockwave(phase, mesh);
            break;
        case ModelKind::DEBRIS:
            BuildDebris(phase, mesh);
            break;
        case ModelKind::FIREBALL_SHELL:
            BuildFireballShell(phase, mesh);
            break;
        case ModelKind::CUBE:
        default:
            BuildCube(mesh);
            break;
    }
}

Box AnimationBox(ModelKind kind) {
    Mesh pose;
    BuildPose(kind, 0.0f, &pose);
    Box box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    MeshBox(pose, &box);
    // The cube ignores the phase, so further samples would only rebuild the same box.
    if (kind == ModelKind::CUBE) {
        return box;
    }
    for (int k = 1; k <= BOX_SAMPLES; ++k) {
        // Step 16 samples position 5, and step 32 lands on ANIMATION_END itself, the pose that is
        // held afterwards.
        BuildPose(kind, ANIMATION_END * static_cast<float>(k) / BOX_SAMPLES, &pose);
        Box poseBox;
        // `poseBox` starts without values, so it is merged only when MeshBox reports success.
        if (MeshBox(pose, &poseBox)) {
            BoxUnion(&box, poseBox);
        }
    }
    return box;
}

}  // namespace render
