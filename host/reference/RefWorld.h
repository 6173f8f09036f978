// Control of the reference world: running frames, the camera, forced
// failures and the live entities.
#ifndef REF_WORLD_H
#define REF_WORLD_H

#include <stdint.h>

#include <string>
#include <vector>

#include "host/gvWorld.h"
#include "RefHostApi.h"

namespace ref {

// One frame: starts the kernel's frame (TimerBeginFrame), sends the update
// message to every live entity, then the render message to every live entity.
// Entities made during a phase are first called in the next phase.
REFWORLD_API void WorldRunFrame();
REFWORLD_API void WorldUpdate();  // update messages only
// Render messages only; with rasterising on they are framed by
// RenderBeginFrame and RenderEndFrame, so they make one picture.
REFWORLD_API void WorldRender();
// Position and target of the renderer's camera (RenderSetCamera), which
// kivQWorld_GetClientCamera reports.
REFWORLD_API void WorldSetCamera(float x, float y, float z);
REFWORLD_API void WorldSetCameraTarget(float x, float y, float z);
// The next `count` entity creations return null; -1 fails every one.
REFWORLD_API void WorldFailEntityCreation(int count);
// The next `count` kivQWorld_GetEntityData calls return null; -1 every one.
REFWORLD_API void WorldFailEntityData(int count);
REFWORLD_API int WorldEntityCount();
REFWORLD_API std::vector<kivQEntityRef*> WorldEntities();
// Data block of a live entity without logging a call; null for unknown ones.
REFWORLD_API void* WorldEntityData(kivQEntityRef* entity);
REFWORLD_API long WorldEntityDataSize(kivQEntityRef* entity);
REFWORLD_API uint64_t WorldCreatedCount();
REFWORLD_API uint64_t WorldDestroyedCount();
// Misuse seen: an unknown or already destroyed entity passed in.
REFWORLD_API std::vector<std::string> WorldErrors();
// Removes every entity without calling it and clears counters and settings;
// the camera goes back to its default.
REFWORLD_API void WorldReset();

}  // namespace ref

#endif
