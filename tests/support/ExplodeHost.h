// Drives the explosion class the way a host does: parameters written
// through the bound variable of the record GetParam finds, followed by
// ParamChanged; Create; references; events; frames of the reference world.
#ifndef TEST_EXPLODE_HOST_H
#define TEST_EXPLODE_HOST_H

#include <string>

#include "code/_INCLUDE/kivQObjClass.h"

namespace test {

// Writes `value` (in the text form of the record's type) into the variable
// bound to the record `name`, then calls ParamChanged. False when there is
// no such record or the value does not parse.
bool SetParam(kivObjClass* objClass, const std::string& name, const std::string& value);

// Text form of a parameter, as the module would list or save it.
std::string GetParamText(kivObjClass* objClass, const std::string& name);

// An event transform: identity axes at (x, y, z).
struct EventTransform {
    float m[16];
    static EventTransform At(float x, float y, float z);
};

// Raises one explosion event.
long Spawn(kivObjClass* objClass, const EventTransform& event);

}  // namespace test

#endif
