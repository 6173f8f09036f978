// The floor and the bare host calls of a world frame. The floor writes out
// the drawing arithmetic of the effect, step for step, so that it costs what
// that arithmetic costs without the host and the world around it.
#include "bench/Yardsticks.h"

#include <benchmark/benchmark.h>

#include <math.h>
#include <string.h>

#include "bench/BenchScene.h"
#include "host/gvKernel.h"
#include "host/gvModel.h"
#include "host/gvWorld.h"
#include "host/gvsh.h"
#include "host/reference/RefWorld.h"

namespace bench {

namespace {

// What the floor's draws leave behind, read after each frame.
struct Sink {
    // The sums have no meaning of their own. They make each drawn record's results count towards
    // something PlainFrame hands to DoNotOptimize, so the compiler cannot drop the arithmetic
    // being timed.
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    uint32_t bits = 0;
};

inline bool Finite(float x) {
    // Infinity minus infinity and NaN minus NaN are both NaN, which does not equal zero; a finite
    // number gives exactly zero. This relies on IEEE rules, so an option such as -ffast-math would
    // fold the test to true.
    return x - x == 0.0f;
}

inline bool Finite(const D3DXVECTOR3& v) {
    return Finite(v.x) && Finite(v.y) && Finite(v.z);
}

inline bool Finite(const Matrix4& m) {
    for (float x : m.m) {
        if (!Finite(x)) {
            return false;
        }
    }
    return true;
}

// Ageing: the update message's arithmetic.
void PlainUpdate(std::vector<PlainRecord>& records, const PlainClass& c, uint32_t frameMs) {
    for (PlainRecord& r : records) {
        // A record exactly at its duration is still aged once more, although the drawing loops
        // already skip it. Past the duration it stays as it is.
        if (r.elapsed > c.duration) {
            continue;
        }
        // The sum is formed in 64 bits because a 32-bit one could overflow; the result then stops
        // at INT32_MAX instead of wrapping to a negative age.
        int64_t age = (int64_t)r.elapsed + frameMs;
        r.elapsed = age > INT32_MAX ? INT32_MAX : (int32_t)age;
    }
}

inline float UnpackChannel(uint32_t packed, int shift) {
    // The factor is about 1/255, so a byte of 255 becomes 1.0 within rounding.
    return (float)((packed >> shift) & 0xFFu) * 0.003921569f;
}

inline uint32_t PackChannel(float x) {
    if (x >= 1.0f) {
        return 255u;
    }
    // Written as a negated comparison so that NaN also lands here; converting NaN to an integer
    // would be undefined.
    if (!(x > 0.0f)) {
        return 0u;
    }
    // Adding 0.5 rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. As x is below 1 here,
    // the result cannot exceed 255.
    return (uint32_t)(x * 255.0f + 0.5f);
}

// The sprite's colour fade, growth, rotation and shader time.
void PlainSprites(const std::vector<PlainRecord>& records, const PlainClass& c, Sink* sink) {
    for (const PlainRecord& r : records) {
        const int32_t elapsed = r.elapsed;
        if (elapsed >= c.duration) {
            continue;
        }
        // Widened before subtracting, so that a negative elapsed time cannot overflow the
        // difference. The check above keeps the result above zero.
        const int64_t remaining = (int64_t)c.duration - elapsed;
        uint32_t drawn = c.color;
        float f = 0.0f;
        bool fading = false;
        // Fading in wins when both periods cover the same moment. With a duration of 2000,
        // growOpacity 200 and fadeTime 500, an age of 50 gives f = 0.25 and an age of 1900 leaves
        // 100, so f = 0.2.
        if (elapsed < c.growOpacity) {
            f = (float)elapsed / (float)c.growOpacity;
            fading = true;
        } else if (remaining < c.fadeTime) {
            f = (float)remaining / (float)c.fadeTime;
            fading = true;
        }
        if (fading) {
            // This is the colour at f = 0: either the same colour with its top byte cleared, or
            // black with the top byte kept. For 0xFF804020 with fadeAlpha set, f = 0.5 halves only
            // the top byte and gives 0x80804020.
            const uint32_t faded = c.fadeAlpha ? (c.color & 0x00FFFFFFu) : (c.color & 0xFF000000u);
            drawn = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                float from = UnpackChannel(faded, shift);
                float to = UnpackChannel(c.color, shift);
                drawn |= PackChannel(from + f * (to - from)) << shift;
            }
        }
        const float fullSize = c.size * r.sizeScale * 50.0f;
        float size = fullSize;
        if (c.grow > 0 && elapsed < c.grow) {
            float u = (float)elapsed / (float)c.grow;
            // A linear blend from the starting size to the full one. With size 2, growFrom 1 and
            // sizeScale 1, halfway through gives 25 + 50 = 75 on the way to 100.
            size = c.growFrom * r.sizeScale * 50.0f * (1.0f - u) + u * fullSize;
        }
        // Radians to degrees.
        const float rotation = r.roll * 57.29578f;
        // A record with a bad value is left out before it reaches the sums, where one NaN would
        // spoil everything added later.
        if (!Finite(size) || !Finite(rotation) || !Finite(r.position)) {
            continue;
        }
        // An animated class gets its age as a fraction of the duration: 500 of 2000 gives 500 x
        // 0.5 x 0.001 = 0.25. Other classes get -1, the value BareFrame also sets after each
        // sprite.
        const float time =
            c.animated ? (float)elapsed * (1000.0f / (float)c.duration) * 0.001f : -1.0f;
        sink->a += size;
        sink->b += rotation;
        sink->c += time + r.position.x;
        sink->bits ^= drawn;
    }
}

// The fixed model: its placement checked, its animation time formed.
void PlainFixedModels(const std::vector<PlainRecord>& records, const PlainClass& c, Sink* sink) {
    for (const PlainRecord& r : records) {
        if (r.elapsed >= c.duration || !Finite(r.transform)) {
            continue;
        }
        // Milliseconds to seconds; ten times this is the animation position that BareFrame passes
        // to the host.
        const float t = (float)r.elapsed * 0.001f;
        sink->a += t * 10.0f;
        sink->b += t;
        sink->c += r.transform.m[12];
    }
}

inline D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline float Length(const D3DXVECTOR3& v) {
    return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
}

inline D3DXVECTOR3 Scale(const D3DXVECTOR3& v, float s) {
    return D3DXVECTOR3(v.x * s, v.y * s, v.z * s);
}

// v turned by the rotation about the unit axis k with cosine c and sine s,
// as the rotation matrix would turn it (w stays 1).
inline D3DXVECTOR3 Turn(const D3DXVECTOR3& v, const D3DXVECTOR3& k, float c, float s) {
    const float t = 1.0f - c;
    // The upper 3x3 of the rotation matrix, row by row, applied to v as a row vector. For k = (0,
    // 0, 1), c = 0 and s = 1, a quarter turn, (1, 0, 0) becomes (0, 1, 0). A k that is not of unit
    // length would also scale the result.
    const float m[9] = {k.x * k.x * t + c,       k.x * k.y * t + k.z * s, k.x * k.z * t - k.y * s,
                        k.x * k.y * t - k.z * s, k.y * k.y * t + c,       k.y * k.z * t + k.x * s,
                        k.x * k.z * t + k.y * s, k.y * k.z * t - k.x * s, k.z * k.z * t + c};
    return D3DXVECTOR3(v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
                       v.x * m[2] + v.y * m[5] + v.z * m[8]);
}

// The camera-facing model: the basis towards the camera, its growth and
// roll, the placement matrix and its check.
void PlainFacingModels(const std::vector<PlainRecord>& records, const PlainClass& c, Sink* sink) {
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    const D3DXVECTOR3 depth(0.0f, 0.0f, 1.0f);
    for (const PlainRecord& r : records) {
        if (r.elapsed >= c.duration) {
            continue;
        }
        const D3DXVECTOR3 toCamera(c.camera.x - r.position.x, c.camera.y - r.position.y,
                                   c.camera.z - r.position.z);
        const float distance = Length(toCamera);
        // A camera exactly at the entity gives no direction to face and would divide by zero
        // below. The negated form catches NaN as well, and Finite catches infinity.
        if (!(distance > 0.0f) || !Finite(distance)) {
            continue;
        }
        const D3DXVECTOR3 forward = Scale(toCamera, 1.0f / distance);
        D3DXVECTOR3 side = Cross(forward, up);
        const double sideLength = (double)Length(side);
        // Looking straight up or down makes forward parallel to up, and their cross product
        // vanishes, leaving nothing to normalise. The z axis then stands in: forward (0, 1, 0)
        // gives side (1, 0, 0).
        if (sideLength > -0.0001 && sideLength < 0.0001) {
            side = Cross(forward, depth);
        }
        side = Scale(side, 1.0f / Length(side));
        // Needs side at unit length first. Forward and side are then perpendicular unit vectors,
        // so their product needs no scaling of its own.
        D3DXVECTOR3 third = Cross(forward, side);
        float s = c.size * r.sizeScale * 0.5f;
        // Growth starts from zero here and does not use growFrom, unlike the sprite's. With size 2
        // and sizeScale 1 the full scale is 1, and an age of 50 in a grow time of 200 gives 0.25.
        if (c.grow > 0 && r.elapsed < c.grow) {
            s = ((float)r.elapsed / (float)c.grow) * s;
        }
        // Only a positive roll turns the model. Both vectors turn by the same angle about forward,
        // so the three stay perpendicular.
        if (r.roll > 0.0f) {
            const float cosine = cosf(r.roll);
            const float sine = sinf(r.roll);
            side = Turn(side, forward, cosine, sine);
            third = Turn(third, forward, cosine, sine);
        }
        Matrix4 placement;
        // One basis vector per row with the position last, which puts the translation in elements
        // 12 to 14 and leaves 0, 0, 0, 1 in the fourth column.
        const D3DXVECTOR3 rows[4] = {Scale(forward, s), Scale(side, s), Scale(third, s),
                                     r.position};
        for (int row = 0; row < 4; ++row) {
            placement.m[4 * row] = rows[row].x;
            placement.m[4 * row + 1] = rows[row].y;
            placement.m[4 * row + 2] = rows[row].z;
            placement.m[4 * row + 3] = row == 3 ? 1.0f : 0.0f;
        }
        if (!Finite(placement)) {
            continue;
        }
        const float t = (float)r.elapsed * 0.001f;
        sink->a += placement.m[0] + placement.m[5];
        sink->b += placement.m[10] + t;
        sink->c += t * 10.0f;
    }
}

}  // namespace

PlainClass PlainClassOf(const kivExplodeClass* effect) {
    PlainClass c;
    c.duration = effect->duration;
    c.grow = effect->grow;
    c.growOpacity = effect->grow_opacity;
    c.fadeTime = effect->fade_time;
    c.fadeAlpha = effect->fade_alpha;
    c.animated = effect->animated;
    c.color = effect->color;
    c.size = effect->size;
    c.growFrom = effect->grow_from;
    D3DXVECTOR3 unused;
    // The camera is read once and kept in the copy, so settings taken before a camera move go on
    // facing the old place.
    kivQWorld_GetClientCamera(&c.camera, &unused);
    c.shader = effect->shaderHandle;
    c.model = effect->modelHandle;
    return c;
}

std::vector<PlainRecord> PlainRecordsOfWorld() {
    std::vector<PlainRecord> records;
    for (kivQEntityRef* entity : ref::WorldEntities()) {
        PlainRecord record{};
        // Copies the fields up to spare, which stays zero. This depends on both records sharing
        // one layout; the static_assert on sizeScale stops the build if that field moves. The
        // copies can then be aged without changing the world's entities.
        memcpy(&record, ref::WorldEntityData(entity), offsetof(PlainRecord, spare));
        records.push_back(record);
    }
    return records;
}

void PlainFrame(std::vector<PlainRecord>& records, const PlainClass& c, Branch branch) {
    uint32_t frameMs = FRAME_MS;
    // A frame time the compiler cannot see, as the host's timer is.
    benchmark::DoNotOptimize(frameMs);
    // Ageing comes first, so drawing sees the new elapsed times. The change stays in the caller's
    // records: repeated frames carry on from it, and once the records expire the drawing loops
    // skip them.
    PlainUpdate(records, c, frameMs);
    Sink sink;
    switch (branch) {
        case Branch::SPRITE:
            PlainSprites(records, c, &sink);
            break;
        case Branch::MODEL_FIXED:
            PlainFixedModels(records, c, &sink);
            break;
        case Branch::MODEL_FACING:
            PlainFacingModels(records, c, &sink);
            break;
    }
    benchmark::DoNotOptimize(sink);
    // Makes the compiler treat the aged records in memory as read, so their stores are not
    // optimised away.
    benchmark::ClobberMemory();
}

void BareFrame(const std::vector<PlainRecord>& records, const PlainClass& c, Branch branch) {
    uint32_t ticks = 0;
    // One timer call per record in a pass of its own, before any drawing.
    for (size_t i = 0; i < records.size(); ++i) {
        ticks += kivTimer_GetDeltaTicks(0);
    }
    benchmark::DoNotOptimize(ticks);
    // No record is skipped or aged, so even expired ones cost their full set of calls.
    for (const PlainRecord& r : records) {
        const float t = (float)r.elapsed * 0.001f;
        switch (branch) {
            case Branch::SPRITE:
                kivQShader_SetTime(t);
                kivQShader_DrawSprite(c.shader, &r.position, r.sizeScale, c.color, r.roll, 8, 1.0f);
                kivQShader_SetTime(-1.0f);
                break;
            // The facing model costs one camera query per entity on top of the fixed model's
            // calls, then shares those below. The stored transform is drawn as it is, with no
            // facing basis worked out.
            case Branch::MODEL_FACING: {
                D3DXVECTOR3 camera;
                D3DXVECTOR3 unused;
                kivQWorld_GetClientCamera(&camera, &unused);
                benchmark::DoNotOptimize(camera);
            }
                // fall through
            case Branch::MODEL_FIXED:
                kivQShader_PushMatrix(&r.transform);
                kivQModel_RewindAnimation(c.model, t * 10.0f);
                kivQModel_Render(c.model, c.shader, t, 0, -1);
                kivQShader_PopMatrix();
                break;
        }
    }
    ClearDrawRecords();
}

}  // namespace bench
