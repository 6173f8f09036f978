// Spawning: from an event transform to a world entity with its header and
// record filled. Random values are drawn in a fixed order (turn, size,
// roll), which seeded hosts and their recordings rely on.
#include "code/customs/cusExplode/cusExplode.h"
#include "code/customs/cusExplode/ExplodeMath.h"
#include "host/gvKernel.h"
#include "host/gvModel.h"
#include "host/gvWorld.h"

namespace {

const uint32_t ENTITY_FLAGS = 0x00100000u;
const float ENTITY_EXTENT = 10.0f;
const float RANDOM_TO_TURN = 0.00019175345f;  // 2 pi / 32767 in single precision
const float RANDOM_TO_SPREAD = 3.051851e-7f;  // 0.01 / 32767 in single precision
const float SPRITE_UNITS = 50.0f;             // sprite size per unit of `size`
const float PULL_PER_EXTENT = 0.125f;

float RandomValue() {
    return (float)kivRandom_Rand();
}

float LargestOf(const D3DXVECTOR3& v) {
    float largest = v.x > v.y ? v.x : v.y;
    return largest > v.z ? largest : v.z;
}

}  // namespace

long kivExplodeClass::CreateCustomDynamic(float* const m) {
    D3DXVECTOR3 rowA(m[0], m[1], m[2]);
    D3DXVECTOR3 rowB(m[4], m[5], m[6]);
    D3DXVECTOR3 rowC(m[8], m[9], m[10]);
    D3DXVECTOR3 point(m[12], m[13] + height, m[14]);

    if (rotate >= 1 && rotate <= 3) {
        const D3DXVECTOR3& axis = rotate == 1 ? rowB : (rotate == 2 ? rowC : rowA);
        Matrix4 turn;
        MatrixRotationAxis(&turn, &axis, RandomValue() * RANDOM_TO_TURN);
        Vec3TransformCoord(&rowB, &rowB, &turn);
        Vec3TransformCoord(&rowC, &rowC, &turn);
        Vec3TransformCoord(&rowA, &rowA, &turn);
    }

    if (sprite) {
        D3DXVECTOR3 extent;
        if (modelHandle != nullptr) {
            D3DXVECTOR3 low(0.0f, 0.0f, 0.0f);
            D3DXVECTOR3 high(0.0f, 0.0f, 0.0f);
            kivQModel_GetModelBox(modelHandle, &low, &high);
            extent = Difference(high, low);
        } else {
            float side = size * SPRITE_UNITS;
            extent = D3DXVECTOR3(side, side, side);
        }
        float reach = LargestOf(extent) * PULL_PER_EXTENT;
        D3DXVECTOR3 camera(0.0f, 0.0f, 0.0f);
        D3DXVECTOR3 unused(0.0f, 0.0f, 0.0f);
        kivQWorld_GetClientCamera(&camera, &unused);
        D3DXVECTOR3 toCamera = Difference(camera, point);
        // With the camera at the spawn point there is no direction to pull in
        // (and the division by a zero length is not to be made at all).
        float distance = Vec3Length(&toCamera);
        if (distance > 0.0f) {
            float inverse = 1.0f / distance;
            point.x = point.x + toCamera.x * inverse * reach;
            point.y = point.y + toCamera.y * inverse * reach;
            point.z = point.z + toCamera.z * inverse * reach;
        }
    }

    // Row 1 is added after the pull; formed here so the test below sees
    // the final place.
    point.x = point.x + rowB.x;
    point.y = point.y + rowB.y;
    point.z = point.z + rowB.z;
    // A non-finite event, height, size or camera leaves nothing to place
    // or draw: drop the spawn, as when the world has no entity to give.
    // Only values the mode reads count: a camera-facing entity keeps rows 0
    // and 2 in axes that nothing reads, a fixed one makes its transform of
    // all three rows.
    bool rowsRead = sprite == 0;
    if (!IsFinite(point) || (rowsRead && (!IsFinite(rowA) || !IsFinite(rowB) || !IsFinite(rowC)))) {
        return 0;
    }

    kivQEntityRef* entity = kivQWorld_CreateEntity(0, (long)sizeof(kivQExplosionData), 0);
    if (entity == nullptr) {
        return 0;
    }
    entity->flags = ENTITY_FLAGS;
    entity->position[0] = point.x;
    entity->position[1] = point.y;
    entity->position[2] = point.z;
    entity->extent[0] = ENTITY_EXTENT;
    entity->extent[1] = ENTITY_EXTENT;
    entity->extent[2] = ENTITY_EXTENT;
    entity->callback = EntityCallback;

    kivQExplosionData* data = (kivQExplosionData*)kivQWorld_GetEntityData(entity);
    if (data == nullptr) {
        // An entity without its record could never be aged or drawn.
        kivQWorld_DestroyEntity(entity);
        return 0;
    }
    InitEntity(data, rowB, rowC, rowA, point);
    return 0;
}

void kivExplodeClass::InitEntity(kivQExplosionData* data, D3DXVECTOR3& axisX, D3DXVECTOR3& axisY,
                                 D3DXVECTOR3& axisZ, D3DXVECTOR3& position) {
    data->roll = 0.0f;
    float n = RandomValue();
    float v = (float)size_var;
    data->sizeScale = n * (v - (-v)) * RANDOM_TO_SPREAD + (-v) * 0.01f + 1.0f;
    data->position = position;
    if (sprite) {
        data->axisX = axisX;
        data->axisY = axisY;
        data->axisZ = axisZ;
        if (rotate) {
            data->roll = RandomValue() * RANDOM_TO_TURN;
        }
    } else {
        float s = size * 0.5f;
        SetRow(&data->transform, 0, Scaled(axisX, s), 0.0f);
        SetRow(&data->transform, 1, Scaled(axisY, s), 0.0f);
        SetRow(&data->transform, 2, Scaled(axisZ, s), 0.0f);
        SetRow(&data->transform, 3, position, 1.0f);
    }
    data->owner = this;
    data->elapsed = 0;
}
