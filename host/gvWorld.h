// World module: entities with a data block and a callback, and the client
// camera. The world also supplies the body of
// kivCustomClass::CreateCustomDynamicEvent (declared with the framework).
#ifndef GVWORLD_H
#define GVWORLD_H

#include <stddef.h>

#include "kivHostApi.h"

#ifdef GVWORLD_BUILD
#define GVWORLD_API KIV_HOST_EXPORT
#else
#define GVWORLD_API KIV_HOST_IMPORT
#endif

struct kivQEntityRef;

// Called by the world with message 1 (update, once per frame) and 2 (render,
// from within the host's drawing). The result has no meaning to the world.
typedef int (*kivQEntityCallback)(struct kivQEntityRef* entity, void* data, int message);

enum {
    KIV_ENTITY_UPDATE = 1,
    KIV_ENTITY_RENDER = 2,
};

// Header of a world entity. A library writes flags, position, extent and
// callback right after creation; the world reads them before the first callback.
struct kivQEntityRef {
    uint32_t flags;
    uint32_t hostWord;  // the host's; never touched by a library
    float position[3];  // world position
    float extent[3];    // half size of the bounds
    kivQEntityCallback callback;
    // further fields belong to the host
};

#ifdef __cplusplus
static_assert(offsetof(kivQEntityRef, flags) == 0, "entity flags offset");
static_assert(offsetof(kivQEntityRef, position) == 8, "entity position offset");
static_assert(offsetof(kivQEntityRef, extent) == 20, "entity extent offset");
static_assert(offsetof(kivQEntityRef, callback) == 32, "entity callback offset");
#endif

KIV_HOST_BEGIN

// A new entity whose data block has `dataSize` bytes, or null.
GVWORLD_API struct kivQEntityRef* kivQWorld_CreateEntity(uint32_t kind, long dataSize,
                                                         uint32_t options);
// The entity's data block: writable, aligned for floats and pointers, the
// block later handed to the callback.
GVWORLD_API void* kivQWorld_GetEntityData(struct kivQEntityRef* entity);
// Removes the entity and frees its data block; allowed from inside the
// entity's own callback, which is not called again.
GVWORLD_API void kivQWorld_DestroyEntity(struct kivQEntityRef* entity);
// Camera world position through `position`; `target` receives the point the
// camera looks at. Both have room for three floats.
GVWORLD_API void kivQWorld_GetClientCamera(struct D3DXVECTOR3* position,
                                           struct D3DXVECTOR3* target);

KIV_HOST_END

#endif
