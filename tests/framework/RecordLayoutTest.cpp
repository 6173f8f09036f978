// The framework's records hold their fields in the order the host reads
// them, checked when this file compiles; with 4-byte pointers, as on the
// engine's 32-bit Windows, also at the exact offsets that order gives.
#include <stddef.h>

#include "code/_INCLUDE/kivQObjClass.h"

// Classes with virtual functions are not standard-layout, so offsetof on
// them is only conditionally supported; GCC and Clang give the real offsets.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

const bool POINTERS_OF_4 = sizeof(void*) == 4;

static_assert(offsetof(kivParam, name) < offsetof(kivParam, type), "kivParam field order");
static_assert(offsetof(kivParam, type) < offsetof(kivParam, data), "kivParam field order");
static_assert(offsetof(kivParam, data) < offsetof(kivParam, extra), "kivParam field order");
static_assert(sizeof(kivParam::extra) == sizeof(void*), "extra is pointer-sized");

static_assert(offsetof(kivModuleClass, id) < offsetof(kivModuleClass, name), "module field order");
static_assert(offsetof(kivModuleClass, name) < offsetof(kivModuleClass, module),
              "module field order");
static_assert(offsetof(kivModuleClass, module) < offsetof(kivModuleClass, file),
              "module field order");
static_assert(offsetof(kivModuleClass, file) < offsetof(kivModuleClass, next),
              "module field order");
static_assert(offsetof(kivModuleClass, next) < offsetof(kivModuleClass, params),
              "module field order");
static_assert(offsetof(kivModuleClass, params) < offsetof(kivModuleClass, paramCount),
              "module field order");
static_assert(offsetof(kivModuleClass, paramCount) < offsetof(kivModuleClass, flags),
              "module field order");
static_assert(offsetof(kivModuleClass, flags) < offsetof(kivModuleClass, refCount),
              "module field order");

// The class object's three fields come after all of the module's.
static_assert(offsetof(kivObjClass, refCount) < offsetof(kivObjClass, reserved),
              "class object field order");
static_assert(offsetof(kivObjClass, reserved) < offsetof(kivObjClass, dataSize),
              "class object field order");
static_assert(offsetof(kivObjClass, dataSize) < offsetof(kivObjClass, spare),
              "class object field order");
static_assert(sizeof(kivCustomClass) == sizeof(kivObjClass), "a custom class adds no fields");

// The virtual table pointer first, then the fields at their natural alignment.
static_assert(!POINTERS_OF_4 || offsetof(kivParam, name) == 4, "kivParam layout");
static_assert(!POINTERS_OF_4 || offsetof(kivParam, type) == 68, "kivParam layout");
static_assert(!POINTERS_OF_4 || offsetof(kivParam, data) == 72, "kivParam layout");
static_assert(!POINTERS_OF_4 || offsetof(kivParam, extra) == 76, "kivParam layout");
static_assert(!POINTERS_OF_4 || sizeof(kivParam) == 80, "kivParam layout");

static_assert(!POINTERS_OF_4 || offsetof(kivModuleClass, id) == 4, "module layout");
static_assert(!POINTERS_OF_4 || offsetof(kivModuleClass, name) == 8, "module layout");
static_assert(!POINTERS_OF_4 || offsetof(kivModuleClass, module) == 72, "module layout");
static_assert(!POINTERS_OF_4 || offsetof(kivModuleClass, file) == 136, "module layout");
static_assert(!POINTERS_OF_4 || offsetof(kivModuleClass, next) == 392, "module layout");
static_assert(!POINTERS_OF_4 || offsetof(kivModuleClass, params) == 396, "module layout");
static_assert(!POINTERS_OF_4 || offsetof(kivModuleClass, paramCount) == 400, "module layout");
static_assert(!POINTERS_OF_4 || offsetof(kivModuleClass, flags) == 404, "module layout");
static_assert(!POINTERS_OF_4 || offsetof(kivModuleClass, refCount) == 408, "module layout");
static_assert(!POINTERS_OF_4 || sizeof(kivModuleClass) == 412, "module layout");

static_assert(!POINTERS_OF_4 || offsetof(kivObjClass, reserved) == 412, "class object layout");
static_assert(!POINTERS_OF_4 || offsetof(kivObjClass, dataSize) == 416, "class object layout");
static_assert(!POINTERS_OF_4 || offsetof(kivObjClass, spare) == 420, "class object layout");
static_assert(!POINTERS_OF_4 || sizeof(kivObjClass) == 424, "class object layout");

static_assert(!POINTERS_OF_4 || offsetof(kivObj, objClass) == 4, "instance layout");
static_assert(!POINTERS_OF_4 || sizeof(kivObj) == 8, "instance layout");

}  // namespace
