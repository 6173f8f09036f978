// Explosion events as a host raises them: 4x4 row-major transforms (rows
// 0-2 the event's axes, row 3 its world position) handed to the class's
// CreateCustomDynamic. Layouts for one, a row or a scattered group.
#ifndef HOSTKIT_EVENTS_H
#define HOSTKIT_EVENTS_H

#include <stdint.h>

#include <vector>

class kivObjClass;

namespace hostkit {

struct EventTransform {
    float m[16];
};

// Identity axes at (x, y, z).
EventTransform EventAt(float x, float y, float z);
// `count` events along X, `spacing` world units apart, centred on the origin.
std::vector<EventTransform> EventRow(int count, float spacing);
// `count` events spread evenly at random over a box of edge lengths
// `box[0..2]` centred on the origin; the same seed gives the same events on
// every machine. Independent of the host's random source.
std::vector<EventTransform> EventScatter(int count, const float box[3], uint32_t seed);

// Raises one event on a custom class; E_FAIL when the class is not one.
long RaiseEvent(kivObjClass* objClass, const EventTransform& event);

}  // namespace hostkit

#endif
