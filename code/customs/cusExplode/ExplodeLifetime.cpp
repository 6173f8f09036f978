// Lifetime of an explosion entity: the callback the world calls and the
// ageing rule. An entity is drawn while younger than `duration` and removed
// by the first update that finds it older.
#include <stdint.h>

#include "code/customs/cusExplode/cusExplode.h"
#include "host/gvKernel.h"
#include "host/gvWorld.h"

int kivExplodeClass::EntityCallback(kivQEntityRef* entity, void* data, int message) {
    if (data == nullptr) {
        return 0;
    }
    kivQExplosionData* record = (kivQExplosionData*)data;
    kivExplodeClass* owner = record->owner;
    if (message == KIV_ENTITY_UPDATE) {
        if (owner->UpdateEntity(record) == 0) {
            kivQWorld_DestroyEntity(entity);
        }
    } else if (message == KIV_ENTITY_RENDER) {
        owner->Render(record);
    }
    return 0;
}

int kivExplodeClass::UpdateEntity(kivQExplosionData* data) {
    if (data->elapsed > duration) {
        return 0;
    }
    int64_t age = (int64_t)data->elapsed + (int64_t)kivTimer_GetDeltaTicks(0);
    if (age > INT32_MAX) {
        // Older than any duration can say (a wrapped tick counter gives
        // billions): stop at the largest age and remove it now, rather than
        // wrap to a negative age that would never come due.
        data->elapsed = INT32_MAX;
        return 0;
    }
    data->elapsed = (int32_t)age;
    return 1;
}
