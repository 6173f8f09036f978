// The test host's world: a few entities with 128-byte data blocks, driven
// frame by frame by the host program through the callback each entity's
// header names; the client camera; and the body of
// kivCustomClass::CreateCustomDynamicEvent, which the engine's world
// supplies to every custom class.
#define GVWORLD_BUILD
#include "host/gvWorld.h"

#include <string.h>

#include "code/_INCLUDE/kivQObjClass.h"
#include "tests/msvc/host/CallLog.h"
#include "tests/msvc/host/TestHooks.h"

namespace {

const int ENTITY_CAPACITY = 4;
const long DATA_SIZE = 128;
const uint32_t HOST_WORD = 0x600DF00Du;  // the library must leave it as it is
const unsigned char RELEASED = 0xDD;     // fills a destroyed entity's block

struct Entity {
    kivQEntityRef header;
    // Aligned to 8 so that a custom class can lay a struct with pointers or doubles over the raw
    // bytes.
    alignas(8) unsigned char data[DATA_SIZE];
    int number;  // from 1, in the order of creation
    int live;
    int seen;  // its header has been read by a frame
};

Entity entities[ENTITY_CAPACITY];
// Never goes back, so an entity that takes over a freed slot still gets a new number in the log.
int lastNumber = 0;
int frame = 0;
float camera[3];

// Compares addresses only and never reads through the pointer, so a null or stray header gives
// nullptr. A destroyed entity's slot is still found, which is why callers test live as well.
Entity* Find(kivQEntityRef* header) {
    for (int i = 0; i < ENTITY_CAPACITY; ++i) {
        if (&entities[i].header == header) {
            return &entities[i];
        }
    }
    return nullptr;
}

// The world takes an entity's header the first time a frame meets it.
void ReadHeader(Entity* entity) {
    const kivQEntityRef& h = entity->header;
    kivCallLog_Add(
        "entity#%d header: flags 0x%08X, position (%.3f, %.3f, %.3f), extent (%.3f, %.3f, %.3f)%s",
        entity->number, (unsigned)h.flags, kivShown(h.position[0]), kivShown(h.position[1]),
        kivShown(h.position[2]), kivShown(h.extent[0]), kivShown(h.extent[1]),
        kivShown(h.extent[2]), h.hostWord == HOST_WORD ? "" : ", host word overwritten");
    entity->seen = 1;
}

}  // namespace

// Takes the first free slot. With all four live, or a request above 128 bytes such as 129, no slot
// qualifies and the result is null; both outcomes are logged.
kivQEntityRef* kivQWorld_CreateEntity(uint32_t kind, long dataSize, uint32_t options) {
    for (int i = 0; i < ENTITY_CAPACITY; ++i) {
        Entity* entity = &entities[i];
        if (!entity->live && dataSize <= DATA_SIZE) {
            // Wipes the whole slot, including seen and the fill left by a destroyed entity, so the
            // next frame reads the new header. The host word, number and live flag must be set
            // after it.
            memset(entity, 0, sizeof *entity);
            entity->header.hostWord = HOST_WORD;
            entity->number = ++lastNumber;
            entity->live = 1;
            kivCallLog_Add("kivQWorld_CreateEntity(%u, %ld, %u) -> entity#%d", (unsigned)kind,
                           dataSize, (unsigned)options, entity->number);
            return &entity->header;
        }
    }
    kivCallLog_Add("kivQWorld_CreateEntity(%u, %ld, %u) -> null", (unsigned)kind, dataSize,
                   (unsigned)options);
    return nullptr;
}

void* kivQWorld_GetEntityData(struct kivQEntityRef* header) {
    Entity* entity = Find(header);
    if (entity == nullptr || !entity->live) {
        kivCallLog_Add("kivQWorld_GetEntityData(unknown entity)");
        return nullptr;
    }
    kivCallLog_Add("kivQWorld_GetEntityData(entity#%d)", entity->number);
    return entity->data;
}

void kivQWorld_DestroyEntity(struct kivQEntityRef* header) {
    Entity* entity = Find(header);
    if (entity == nullptr || !entity->live) {
        kivCallLog_Add("kivQWorld_DestroyEntity(unknown entity)");
        return;
    }
    kivCallLog_Add("kivQWorld_DestroyEntity(entity#%d)", entity->number);
    // Header and number stay until the slot is reused, so a frame can still log the result of a
    // callback that destroyed its own entity.
    entity->live = 0;
    memset(entity->data, RELEASED, sizeof entity->data);
}

void kivQWorld_GetClientCamera(struct D3DXVECTOR3* position, struct D3DXVECTOR3* target) {
    kivCallLog_Add("kivQWorld_GetClientCamera() -> (%.3f, %.3f, %.3f)", kivShown(camera[0]),
                   kivShown(camera[1]), kivShown(camera[2]));
    float* p = (float*)position;
    float* t = (float*)target;
    for (int i = 0; i < 3; ++i) {
        p[i] = camera[i];
        t[i] = 0.0f;
    }
}

long kivCustomClass::CreateCustomDynamicEvent(float* const matrix) {
    // Elements 12 to 14 are the translation row of a row-vector 4x4 matrix.
    kivCallLog_Add("kivCustomClass::CreateCustomDynamicEvent(%s, (%.3f, %.3f, %.3f))", GetName(),
                   kivShown(matrix[12]), kivShown(matrix[13]), kivShown(matrix[14]));
    return 7;
}

void kivTestWorld_SetCamera(float x, float y, float z) {
    camera[0] = x;
    camera[1] = y;
    camera[2] = z;
}

// Updates every live entity before rendering any, and tests live again in the second pass, so an
// entity destroyed by an update is not drawn. One created during a pass is met in that pass only
// if its slot lies ahead: made by slot 2 in slot 0 during the updates, it gets a render but no
// update in this frame.
void kivTestWorld_RunFrame(void) {
    kivCallLog_Add("frame %d", ++frame);
    const int messages[2] = {KIV_ENTITY_UPDATE, KIV_ENTITY_RENDER};
    for (int m = 0; m < 2; ++m) {
        for (int i = 0; i < ENTITY_CAPACITY; ++i) {
            Entity* entity = &entities[i];
            if (!entity->live) {
                continue;
            }
            if (!entity->seen) {
                ReadHeader(entity);
            }
            kivCallLog_Add("entity#%d %s", entity->number,
                           messages[m] == KIV_ENTITY_UPDATE ? "update" : "render");
            // Called without a check, so whoever creates an entity must set its callback before
            // the next frame.
            int result = entity->header.callback(&entity->header, entity->data, messages[m]);
            if (result != 0) {
                kivCallLog_Add("entity#%d callback gave %d", entity->number, result);
            }
        }
    }
}

int kivTestWorld_EntityCount(void) {
    int count = 0;
    for (int i = 0; i < ENTITY_CAPACITY; ++i) {
        count += entities[i].live;
    }
    return count;
}
