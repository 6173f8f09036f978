// The two yardsticks of a world frame, on copies of the world's records: the
// floor (the effect's arithmetic per entity, no host calls) and the bare host
// calls (the effect's calls per entity, none of its arithmetic).
#ifndef BENCH_YARDSTICKS_H
#define BENCH_YARDSTICKS_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "code/customs/cusExplode/cusExplode.h"

namespace bench {

// The three ways an explosion entity is drawn.
enum class Branch { SPRITE, MODEL_FIXED, MODEL_FACING };

// The first 124 bytes of the effect's record, laid out as it is (the owner
// pointer is left out), padded to the record's 128 bytes with 4-byte pointers.
struct PlainRecord {
    Matrix4 transform;
    D3DXVECTOR3 axisX;
    D3DXVECTOR3 axisY;
    D3DXVECTOR3 axisZ;
    D3DXVECTOR3 position;
    int32_t elapsed;
    float roll;
    float sizeScale;
    uint32_t spare;
};
static_assert(sizeof(PlainRecord) == 128, "a plain record is as large as the effect's");
static_assert(offsetof(PlainRecord, sizeScale) == offsetof(kivQExplosionData, sizeScale),
              "the plain record starts as the effect's does");

// The class settings the drawing code reads.
struct PlainClass {
    int32_t duration;
    int32_t grow;
    int32_t growOpacity;
    int32_t fadeTime;
    int32_t fadeAlpha;
    int32_t animated;
    uint32_t color;
    float size;
    float growFrom;
    D3DXVECTOR3 camera;
    kivQShaderHandle shader;
    kivQModelHandle model;
};

// The class's settings and handles, read from the effect; the camera from the world.
PlainClass PlainClassOf(const kivExplodeClass* effect);
// The records of the world's entities, copied out: the yardsticks work on
// the same entities as the frame.
std::vector<PlainRecord> PlainRecordsOfWorld();
// One frame of the floor: ageing, then the branch's drawing arithmetic.
void PlainFrame(std::vector<PlainRecord>& records, const PlainClass& c, Branch branch);
// One frame of the branch's host calls only: the timer in the update pass,
// the draw calls in the render pass; the host's draw records emptied after.
void BareFrame(const std::vector<PlainRecord>& records, const PlainClass& c, Branch branch);

}  // namespace bench

#endif
