// Stand-in world: a fixed number of entities, each a header and a data
// block, run frame by frame through the callback its header names; a fixed
// camera; and the body of kivCustomClass::CreateCustomDynamicEvent, which
// the engine's world supplies to every custom class.
#define GVWORLD_BUILD
#include "host/gvWorld.h"

#include <string.h>

#include "code/_INCLUDE/kivQObjClass.h"
#include "sdk/engine/StandIn.h"

namespace {

const int ENTITY_CAPACITY = 64;
// The explosion class asks for its record's size: 128 bytes with 4-byte
// pointers (32-bit Windows), 136 with 8 (64-bit Linux).
const long DATA_CAPACITY = 256;

struct Entity {
    kivQEntityRef header;  // first, so a header's address is its entity's
    alignas(8) unsigned char data[DATA_CAPACITY];
    int live;
};

Entity entities[ENTITY_CAPACITY];
const float CAMERA[3] = {0.0f, 0.0f, -100.0f};

}  // namespace

// The plug-in passes kind 0 and options 0, and writes the header's flags,
// position, extent and callback after this returns, before the first frame.
kivQEntityRef* kivQWorld_CreateEntity(uint32_t, long dataSize, uint32_t) {
    if (dataSize < 0 || dataSize > DATA_CAPACITY) {
        return nullptr;
    }
    for (Entity& entity : entities) {
        if (!entity.live) {
            memset(&entity, 0, sizeof entity);
            entity.live = 1;
            return &entity.header;
        }
    }
    return nullptr;
}

void* kivQWorld_GetEntityData(struct kivQEntityRef* header) {
    Entity* entity = (Entity*)header;
    return entity->live ? entity->data : nullptr;
}

// Allowed from inside the entity's own callback: the frame below does not
// call it again.
void kivQWorld_DestroyEntity(struct kivQEntityRef* header) {
    ((Entity*)header)->live = 0;
}

// The plug-in reads the position alone; the target is where the camera looks.
void kivQWorld_GetClientCamera(struct D3DXVECTOR3* position, struct D3DXVECTOR3* target) {
    const float ahead[3] = {0.0f, 0.0f, 0.0f};
    memcpy(position, CAMERA, sizeof CAMERA);
    memcpy(target, ahead, sizeof ahead);
}

// The world's own answer to an event for a custom class; the plug-in never
// calls it. An engine would route the event through its world here; the
// stand-in hands it to the class's CreateCustomDynamic.
long kivCustomClass::CreateCustomDynamicEvent(float* const matrix) {
    return CreateCustomDynamic(matrix);
}

void kivStandIn_RunFrame(void) {
    const int messages[2] = {KIV_ENTITY_UPDATE, KIV_ENTITY_RENDER};
    for (int message : messages) {
        for (Entity& entity : entities) {
            if (entity.live && entity.header.callback != nullptr) {
                entity.header.callback(&entity.header, entity.data, message);
            }
        }
    }
}

int kivStandIn_EntityCount(void) {
    int live = 0;
    for (const Entity& entity : entities) {
        live += entity.live;
    }
    return live;
}
