// Reference world module: entities with a host-allocated data block, driven
// frame by frame through their callbacks, and the client camera, which is the
// renderer's. An entity may destroy itself from inside its own callback.
#include "host/gvWorld.h"

#include <stdlib.h>
#include <string.h>

#include <new>
#include <unordered_map>

#include "host/reference/RefCallLog.h"
#include "host/reference/RefKernel.h"
#include "host/reference/RefRender.h"
#include "host/reference/RefWorld.h"

namespace {

const char* const KIND = "entity";
// Fresh data blocks hold this, so a field the library forgets to set shows.
const unsigned char GARBAGE = 0xCD;

struct WorldEntity {
    kivQEntityRef header;  // first, so the header's address is the entity's
    void* data;
    long dataSize;
    uint32_t kind;
    uint32_t options;
    size_t slot;  // index in WorldState::slots
};

struct WorldState {
    // Creation order; a slot is null from the entity's destruction until the
    // next compaction, which never happens while a phase is running.
    std::vector<WorldEntity*> slots;
    size_t holes = 0;
    std::unordered_map<kivQEntityRef*, WorldEntity*> live;
    int phaseDepth = 0;
    int failCreations = 0;  // -1: every creation fails
    int failData = 0;       // -1: every data request fails
    uint64_t created = 0;
    uint64_t destroyed = 0;
    std::vector<std::string> errors;
};

WorldState state;

WorldEntity* Find(kivQEntityRef* entity) {
    auto found = state.live.find(entity);
    return found == state.live.end() ? nullptr : found->second;
}

// Counts down a pending forced failure; true when this call is to fail.
bool TakeForcedFailure(int& pending) {
    if (pending == 0) {
        return false;
    }
    if (pending > 0) {
        --pending;
    }
    return true;
}

void FreeEntity(WorldEntity* entity) {
    free(entity->data);
    delete entity;
}

void Compact() {
    size_t kept = 0;
    for (WorldEntity* entity : state.slots) {
        if (entity != nullptr) {
            entity->slot = kept;
            state.slots[kept++] = entity;
        }
    }
    state.slots.resize(kept);
    state.holes = 0;
}

// Calls every entity alive at the start of the phase and still alive when its
// turn comes; entities made during the phase wait for the next one.
void RunPhase(int message) {
    ++state.phaseDepth;
    const size_t end = state.slots.size();
    for (size_t i = 0; i < end && i < state.slots.size(); ++i) {
        WorldEntity* entity = state.slots[i];
        if (entity != nullptr && entity->header.callback != nullptr) {
            entity->header.callback(&entity->header, entity->data, message);
        }
    }
    --state.phaseDepth;
    if (state.phaseDepth == 0 && state.holes != 0) {
        Compact();
    }
}

}  // namespace

kivQEntityRef* kivQWorld_CreateEntity(uint32_t kind, long dataSize, uint32_t options) {
    if (ref::CallLogEnabled()) {
        ref::CallLogAdd(
            {"kivQWorld_CreateEntity",
             {std::to_string(kind), std::to_string(dataSize), std::to_string(options)}});
    }
    if (TakeForcedFailure(state.failCreations)) {
        return nullptr;
    }
    if (dataSize <= 0) {
        state.errors.push_back("kivQWorld_CreateEntity: data size " + std::to_string(dataSize));
        return nullptr;
    }
    WorldEntity* entity = new (std::nothrow) WorldEntity{};
    void* data = malloc(static_cast<size_t>(dataSize));
    if (entity == nullptr || data == nullptr) {
        free(data);
        delete entity;
        state.errors.push_back("kivQWorld_CreateEntity: out of memory");
        return nullptr;
    }
    memset(data, GARBAGE, static_cast<size_t>(dataSize));
    entity->data = data;
    entity->dataSize = dataSize;
    entity->kind = kind;
    entity->options = options;
    entity->slot = state.slots.size();
    state.slots.push_back(entity);
    state.live[&entity->header] = entity;
    ++state.created;
    ref::HandleNumberAssign(KIND, &entity->header);
    return &entity->header;
}

void* kivQWorld_GetEntityData(kivQEntityRef* entity) {
    if (ref::CallLogEnabled()) {
        ref::CallLogAdd({"kivQWorld_GetEntityData", {ref::FormatHandle(KIND, entity)}});
    }
    if (TakeForcedFailure(state.failData)) {
        return nullptr;
    }
    WorldEntity* found = Find(entity);
    if (found == nullptr) {
        state.errors.push_back("kivQWorld_GetEntityData: unknown entity");
        return nullptr;
    }
    return found->data;
}

void kivQWorld_DestroyEntity(kivQEntityRef* entity) {
    if (ref::CallLogEnabled()) {
        ref::CallLogAdd({"kivQWorld_DestroyEntity", {ref::FormatHandle(KIND, entity)}});
    }
    WorldEntity* found = Find(entity);
    if (found == nullptr) {
        state.errors.push_back("kivQWorld_DestroyEntity: unknown entity");
        return;
    }
    state.live.erase(entity);
    state.slots[found->slot] = nullptr;
    ++state.holes;
    ++state.destroyed;
    ref::HandleNumberForget(KIND, entity);
    // Freed at once, so a library that touches either afterwards is caught.
    FreeEntity(found);
    if (state.phaseDepth == 0 && state.holes * 2 > state.slots.size()) {
        Compact();
    }
}

void kivQWorld_GetClientCamera(D3DXVECTOR3* position, D3DXVECTOR3* target) {
    if (ref::CallLogEnabled()) {
        ref::CallLogAdd({"kivQWorld_GetClientCamera",
                         {ref::FormatAddress(position), ref::FormatAddress(target)}});
    }
    const ref::Camera& camera = ref::RenderCamera();
    if (position != nullptr) {
        memcpy(reinterpret_cast<float*>(position), camera.position, sizeof camera.position);
    }
    if (target != nullptr) {
        memcpy(reinterpret_cast<float*>(target), camera.target, sizeof camera.target);
    }
}

namespace ref {

void WorldRunFrame() {
    TimerBeginFrame();
    WorldUpdate();
    WorldRender();
}

void WorldUpdate() {
    RunPhase(KIV_ENTITY_UPDATE);
}

void WorldRender() {
    // The render messages make one picture when rasterising is on.
    const bool picture = RenderWidth() > 0;
    if (picture) {
        RenderBeginFrame();
    }
    RunPhase(KIV_ENTITY_RENDER);
    if (picture) {
        RenderEndFrame();
    }
}

void WorldSetCamera(float x, float y, float z) {
    Camera camera = RenderCamera();
    camera.position[0] = x;
    camera.position[1] = y;
    camera.position[2] = z;
    RenderSetCamera(camera);
}

void WorldSetCameraTarget(float x, float y, float z) {
    Camera camera = RenderCamera();
    camera.target[0] = x;
    camera.target[1] = y;
    camera.target[2] = z;
    RenderSetCamera(camera);
}

void WorldFailEntityCreation(int count) {
    state.failCreations = count;
}

void WorldFailEntityData(int count) {
    state.failData = count;
}

int WorldEntityCount() {
    return static_cast<int>(state.live.size());
}

std::vector<kivQEntityRef*> WorldEntities() {
    std::vector<kivQEntityRef*> entities;
    entities.reserve(state.live.size());
    for (WorldEntity* entity : state.slots) {
        if (entity != nullptr) {
            entities.push_back(&entity->header);
        }
    }
    return entities;
}

void* WorldEntityData(kivQEntityRef* entity) {
    WorldEntity* found = Find(entity);
    return found == nullptr ? nullptr : found->data;
}

long WorldEntityDataSize(kivQEntityRef* entity) {
    WorldEntity* found = Find(entity);
    return found == nullptr ? 0 : found->dataSize;
}

uint64_t WorldCreatedCount() {
    return state.created;
}

uint64_t WorldDestroyedCount() {
    return state.destroyed;
}

std::vector<std::string> WorldErrors() {
    return state.errors;
}

void WorldReset() {
    for (WorldEntity* entity : state.slots) {
        if (entity != nullptr) {
            FreeEntity(entity);
        }
    }
    // A reset from inside a callback must leave the running phase's loop valid.
    const int phaseDepth = state.phaseDepth;
    state = WorldState();
    state.phaseDepth = phaseDepth;
    RenderSetCamera(Camera());
    HandleNumberReset(KIND);
}

}  // namespace ref
