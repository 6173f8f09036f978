// Event transforms and raising them.
#include "tools/hostkit/Events.h"

#include "code/_INCLUDE/kivQObjClass.h"

namespace hostkit {

namespace {

// SplitMix64: a fixed, well-spread sequence, the same everywhere (the
// standard library's distributions are not).
uint64_t NextRandom(uint64_t* state) {
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Uniform in [-0.5, 0.5).
float NextCentred(uint64_t* state) {
    return (float)(NextRandom(state) >> 40) * (1.0f / 16777216.0f) - 0.5f;
}

}  // namespace

EventTransform EventAt(float x, float y, float z) {
    EventTransform event = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}};
    return event;
}

std::vector<EventTransform> EventRow(int count, float spacing) {
    std::vector<EventTransform> events;
    for (int i = 0; i < count; ++i) {
        float x = ((float)i - (float)(count - 1) * 0.5f) * spacing;
        events.push_back(EventAt(x, 0.0f, 0.0f));
    }
    return events;
}

std::vector<EventTransform> EventScatter(int count, const float box[3], uint32_t seed) {
    std::vector<EventTransform> events;
    uint64_t state = seed;
    for (int i = 0; i < count; ++i) {
        float x = NextCentred(&state) * box[0];
        float y = NextCentred(&state) * box[1];
        float z = NextCentred(&state) * box[2];
        events.push_back(EventAt(x, y, z));
    }
    return events;
}

long RaiseEvent(kivObjClass* objClass, const EventTransform& event) {
    if (objClass == nullptr || !objClass->Identify("custom")) {
        return E_FAIL;
    }
    // The class takes a mutable array; the caller's event stays as it was.
    EventTransform copy = event;
    return static_cast<kivCustomClass*>(objClass)->CreateCustomDynamic(copy.m);
}

}  // namespace hostkit
