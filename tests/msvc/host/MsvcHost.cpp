// A host for the Microsoft ABI build: loads cusExplode.dll as an engine built
// with Microsoft's compiler does, and drives one explosion class through a
// whole life by the slots of its virtual table, as __thiscall calls by
// index, knowing nothing of the plug-in's headers. Each phase compares the
// host calls it caused with those expected; every difference is reported,
// and the exit status is 0 only when there was none. The DLL is the one
// beside the host, or the one whose path is the first argument (a package's,
// unpacked elsewhere); its host modules are always those beside the host.
#include <windows.h>

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "kivVersion.h"
#include "tests/msvc/host/CallLog.h"
#include "tests/msvc/host/TestHooks.h"
#include "tests/support/VersionResource.h"

namespace {

// The class object's table, as the engine numbers it.
enum ClassSlot {
    SLOT_DELETE = 0,  // scalar deleting destructor: flag 1 frees the object too
    SLOT_ADD_PARAM = 1,
    SLOT_SORT_PARAMS = 2,
    SLOT_SET_MODULE = 3,
    SLOT_GET_MODULE = 4,
    SLOT_ADD_REF = 5,
    SLOT_RELEASE = 6,
    SLOT_GET_REF_COUNT = 7,
    SLOT_GET_PARAM_BY_NAME = 8,
    SLOT_GET_PARAM_BY_INDEX = 9,
    SLOT_PRINT_PARAMS = 10,
    SLOT_CREATE = 11,
    SLOT_SETUP = 12,
    SLOT_GET_NAME = 13,
    SLOT_GET_NEXT = 14,
    SLOT_SET_NEXT = 15,
    SLOT_PRINT_COMMENTS = 16,
    SLOT_SAVE = 17,
    SLOT_BACKUP = 18,
    SLOT_BACKUP_FILE = 19,
    SLOT_CREATE_OBJ = 20,
    SLOT_IDENTIFY = 21,
    SLOT_PARAM_CHANGED = 22,
    SLOT_PRINT_INFO = 23,
    SLOT_SAVE_DATA = 24,
    SLOT_LOAD_DATA = 25,
    SLOT_GET_DATA_SIZE = 26,
    SLOT_GET_CLASS_ID = 27,
    SLOT_SET_CLASS_ID = 28,
    SLOT_CREATE_CUSTOM_STATIC = 29,
    SLOT_CREATE_CUSTOM_DYNAMIC = 30,
    SLOT_CREATE_CUSTOM_DYNAMIC_EVENT = 31,
};

// The instance's table.
enum InstanceSlot {
    INSTANCE_DELETE = 0,
    INSTANCE_GET_NAME = 1,
    INSTANCE_GET_CLASS = 2,
    INSTANCE_GET_DATA_SIZE = 5,
    INSTANCE_GET_DATA_SIZE_2 = 8,
};

// Passed to slot 0 of both the class object and the instance; with the flag set the block itself
// is freed too, which shows in the record as a kivMemLeak_Free line.
const unsigned DELETE_AND_FREE = 1;
// As a 32-bit long this is negative (-2147467259), so it compares equal to the status a slot
// returns as long.
const long E_FAIL_STATUS = (long)0x80004005u;

// The parameter record as the engine reads it: table, name, type code and
// the address of the bound value.
struct ParamRecord {
    // With 4-byte pointers the table takes bytes 0 to 3 and the name bytes 4 to 67, which puts the
    // type code at 68 and the data pointer at 72.
    void* table;
    char name[64];
    int32_t type;
    void* data;
    intptr_t extra;
};
// The Set functions write through `data`, so a shifted field would send those writes to a wrong
// address. With 8-byte pointers both assertions fail, which holds the host to a 32-bit build.
static_assert(offsetof(ParamRecord, type) == 68, "parameter record layout");
static_assert(offsetof(ParamRecord, data) == 72, "parameter record layout");

// Type codes as the plug-in stores them in a record; Bound compares them before a value is
// written.
enum { PARAM_STRING = 1, PARAM_INT = 2, PARAM_FLOAT = 3, PARAM_COLOR = 4 };

// The function in slot `slot` of `object`'s table, called with `object` as
// `this`.
template <typename Result, typename... Args>
Result Call(void* object, int slot, Args... args) {
    // The signature is built from the argument types as deduced at the call, and a __thiscall
    // callee removes its own stack arguments, so their number and sizes must match the slot's
    // function exactly. This is why callers cast, as in (void*)nullptr or (unsigned long)5.
    typedef Result(__thiscall * Function)(void*, Args...);
    // The object's first word is the address of its table, and the table is an array of function
    // addresses, so the slot number is a plain index.
    Function function = reinterpret_cast<Function>((*(void***)object)[slot]);
    return function(object, args...);
}

// Counts comparisons, not differences: a whole call record adds one here but may add several to
// `failures`, and Param can add a failure without a check.
int checks = 0;
int failures = 0;
// Printed by Fail in front of each message, so it has to be set before the first check of a phase.
const char* phase = "";

// Declared apart from its body because GCC takes the format attribute on a declaration, not on a
// definition.
void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

void Fail(const char* format, ...) {
    // A longer message is cut to 399 characters; the failure still counts.
    char text[400];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    printf("FAIL [%s] %s\n", phase, text);
    ++failures;
}

void Check(bool ok, const char* what) {
    ++checks;
    if (!ok) {
        Fail("%s", what);
    }
}

// A null `found` is a failure in its own right and is shown as "(null)", so results of slots can
// be passed in untested.
void CheckText(const char* found, const char* expected, const char* what) {
    ++checks;
    if (found == nullptr || strcmp(found, expected) != 0) {
        Fail("%s: expected \"%s\", found \"%s\"", what, expected,
             found != nullptr ? found : "(null)");
    }
}

void CheckNumber(long found, long expected, const char* what) {
    ++checks;
    if (found != expected) {
        Fail("%s: expected %ld, found %ld", what, expected, found);
    }
}

// Compares the calls recorded since the last comparison with `expected`,
// line by line, then starts a new record.
void ExpectCalls(const char* const* expected, int count) {
    ++checks;
    // Count also covers lines past the log's capacity, so `recorded` may exceed the lines that can
    // be read back.
    int recorded = kivCallLog_Count();
    // Running to the longer of the two lists reports both missing and surplus calls. With 3
    // expected and 5 recorded, calls 4 and 5 are compared with "(no call)".
    int lines = recorded > count ? recorded : count;
    for (int i = 0; i < lines; ++i) {
        const char* want = i < count ? expected[i] : "(no call)";
        const char* have = i < recorded ? kivCallLog_Line(i) : "(no call)";
        // Null means the line was counted but not kept; the placeholder keeps strcmp off a null
        // pointer and makes the comparison fail.
        if (have == nullptr) {
            have = "(not kept)";
        }
        if (strcmp(want, have) != 0) {
            // Fail puts the phase only before the first line, so the second line of the message
            // repeats it by hand. Calls are numbered from 1.
            Fail("call %d: expected %s\n     [%s] call %d: found    %s", i + 1, want, phase, i + 1,
                 have);
        }
    }
    // Without this the next phase would find this phase's calls at the head of its own record.
    kivCallLog_Clear();
}

// Takes the count from the array itself, so a line added to an expected list is compared without a
// number to update.
template <int N>
void ExpectCalls(const char* const (&expected)[N]) {
    ExpectCalls(expected, N);
}

void ExpectNoCalls() {
    // The null list is never read, since no index is below a count of 0; any recorded call is
    // reported as surplus.
    ExpectCalls(nullptr, 0);
}

// A missing parameter is reported here and null is returned, so callers need only skip their work.
ParamRecord* Param(void* object, const char* name) {
    ParamRecord* record = Call<ParamRecord*>(object, SLOT_GET_PARAM_BY_NAME, name);
    if (record == nullptr) {
        Fail("no parameter \"%s\"", name);
    }
    return record;
}

// Writes a value through the record the class names, then tells the class.
bool Bound(ParamRecord* record, int32_t type) {
    // Param has already reported the missing record, so nothing is added to the failures here.
    if (record == nullptr) {
        return false;
    }
    // A record of another type may be bound to storage of another size or meaning, so the write is
    // refused rather than tried.
    if (record->type != type) {
        Fail("parameter \"%s\" has type %d, not %d", record->name, (int)record->type, (int)type);
        return false;
    }
    return true;
}

// The value goes straight into the class's own storage, as `data` points at it. The notice must
// come second, because the class reacts to what it then finds there; for "shader" and "model" that
// reaction is visible as host calls.
void SetInt(void* object, const char* name, int32_t value) {
    ParamRecord* record = Param(object, name);
    if (Bound(record, PARAM_INT)) {
        *(int32_t*)record->data = value;
        Call<void>(object, SLOT_PARAM_CHANGED, record);
    }
}

void SetFloat(void* object, const char* name, float value) {
    ParamRecord* record = Param(object, name);
    if (Bound(record, PARAM_FLOAT)) {
        *(float*)record->data = value;
        Call<void>(object, SLOT_PARAM_CHANGED, record);
    }
}

void SetColor(void* object, const char* name, uint32_t value) {
    ParamRecord* record = Param(object, name);
    if (Bound(record, PARAM_COLOR)) {
        *(uint32_t*)record->data = value;
        Call<void>(object, SLOT_PARAM_CHANGED, record);
    }
}

void SetText(void* object, const char* name, const char* value) {
    ParamRecord* record = Param(object, name);
    if (Bound(record, PARAM_STRING)) {
        // `data` is the character buffer itself, not a pointer to text, so the characters are
        // copied in. The value must fit the class's buffer, terminator included.
        strcpy((char*)record->data, value);
        Call<void>(object, SLOT_PARAM_CHANGED, record);
    }
}

const char* NameAt(void* object, int index) {
    ParamRecord* record = Call<ParamRecord*>(object, SLOT_GET_PARAM_BY_INDEX, index);
    // Passes the class's null on for an index out of range, which Configure tests with 15 and -1.
    return record != nullptr ? record->name : nullptr;
}

// The event transform, row-major.
float eventTransform[16] = {
    1.0f,   0.0f,  0.0f,  0.0f,  // row 0
    0.0f,   0.0f,  1.0f,  0.0f,  // row 1: added to the spawn point
    0.0f,   -1.0f, 0.0f,  0.0f,  // row 2
    100.0f, 0.0f,  50.0f, 1.0f,  // the event's position
};

// The frame length is whatever kivTestKernel_SetDeltaTicks last set, and the frame numbers in the
// record run on from one call to the next.
void RunFrames(int count) {
    for (int i = 0; i < count; ++i) {
        kivTestWorld_RunFrame();
    }
}

// Has to run before anything else touches the log, since its first check expects an untouched
// record.
void RuntimeOfADll() {
    phase = "runtime";
    // Tested by number because -1, a log never set up, would pass ExpectCalls unnoticed wherever
    // no calls are expected.
    CheckNumber(kivCallLog_Count(), 0, "the call log's static constructor ran");
    HMODULE probe = LoadLibraryA("runtimeProbe.dll");
    Check(probe != nullptr, "runtimeProbe.dll loads");
    if (probe != nullptr) {
        // Unloading runs the static destructors before FreeLibrary returns, so the record below
        // holds both halves of the probe's life.
        Check(FreeLibrary(probe) != 0, "runtimeProbe.dll unloads");
    }
    const char* const calls[] = {
        "probe: first constructed",
        "probe: second constructed",
        "probe: second destroyed",
        "probe: first destroyed",
    };
    ExpectCalls(calls);
}

void Configure(void* object) {
    phase = "set-up";
    // The arguments are class name, file, module name and previous module. The later checks read
    // them back, and Files relies on "explode.txt" being the module's file.
    Call<void>(object, SLOT_SETUP, "explode", "explode.txt", "effects", (void*)nullptr);
    CheckText(Call<char*>(object, SLOT_GET_NAME), "explode", "GetName");
    CheckText(Call<char*>(object, SLOT_GET_MODULE), "effects", "GetModule");
    Check(Call<void*>(object, SLOT_GET_NEXT) == nullptr,
          "GetNext after Setup without a previous module");
    CheckNumber(Call<int>(object, SLOT_IDENTIFY, "Custom"), 1, "Identify(\"Custom\")");
    // The longer word must be refused, so a match that ignored case and compared just the first
    // six letters would fail here.
    CheckNumber(Call<int>(object, SLOT_IDENTIFY, "customs"), 0, "Identify(\"customs\")");
    CheckNumber((long)Call<unsigned long>(object, SLOT_GET_CLASS_ID), 1, "GetClassID");
    Call<void>(object, SLOT_SET_CLASS_ID, (unsigned long)5);
    // Setting 0 must leave the earlier 5 in place, which the next check confirms.
    Call<void>(object, SLOT_SET_CLASS_ID, (unsigned long)0);
    CheckNumber((long)Call<unsigned long>(object, SLOT_GET_CLASS_ID), 5,
                "GetClassID after SetClassID(5), (0)");
    CheckNumber((long)Call<unsigned long>(object, SLOT_GET_DATA_SIZE), 0, "GetDataSize");
    // These four give no result to compare. They have to return normally, with null arguments
    // where they take one, and make no host call, which ExpectNoCalls below confirms.
    Call<void>(object, SLOT_PRINT_INFO);
    Call<void>(object, SLOT_SAVE_DATA, (unsigned char*)nullptr);
    Call<void>(object, SLOT_LOAD_DATA, (unsigned char*)nullptr);
    Call<void>(object, SLOT_PRINT_COMMENTS, (FILE*)nullptr);
    CheckNumber(Call<long>(object, SLOT_CREATE_CUSTOM_STATIC, (void*)nullptr, (void*)nullptr),
                E_FAIL_STATUS, "CreateCustomStatic");
    CheckNumber(Call<int>(object, SLOT_GET_REF_COUNT), 0, "GetRefCount before any reference");
    CheckText(NameAt(object, 0), "model", "GetParam(0) in the order of registration");

    // Create sorts the parameters by name: index 0 changes from "model", the first registered, to
    // "animated". The fifteen parameters then occupy indexes 0 to 14.
    CheckNumber(Call<long>(object, SLOT_CREATE), 0, "Create");
    CheckText(NameAt(object, 0), "animated", "GetParam(0) after Create");
    CheckText(NameAt(object, 14), "sprite", "GetParam(14) after Create");
    Check(NameAt(object, 15) == nullptr, "GetParam(15) is null");
    Check(NameAt(object, -1) == nullptr, "GetParam(-1) is null");
    // Asked for in capitals on purpose: the lookup must ignore case. No shader was set before
    // Create, so the value found is the default.
    ParamRecord* shader = Param(object, "SHADER");
    if (shader != nullptr) {
        CheckText((const char*)shader->data, "white", "shader named by Create");
    }
    // Covers everything since Setup, Create included: without a reference the class must not load
    // anything.
    ExpectNoCalls();

    phase = "parameters";
    SetInt(object, "duration", 100);
    SetInt(object, "sprite", 1);
    SetFloat(object, "size", 2.0f);
    SetFloat(object, "grow_from", 0.5f);
    SetInt(object, "grow", 80);
    SetInt(object, "size_var", 50);
    // Alpha is the top byte, followed by red, green and blue: 0x80, 0xFF, 0x80, 0x40 appear in the
    // listing below as 128 255 128 64.
    SetColor(object, "color", 0x80FF8040u);
    // Longer than the 100 ms duration, so the sprite is already fading when first drawn.
    SetInt(object, "fade_time", 120);
    SetInt(object, "fade_alpha", 1);
    SetFloat(object, "height", 5.0f);
    SetText(object, "shader", "fire");
    // Without a reference the old shader goes and no new one is made.
    const char* const parameterCalls[] = {
        "kivQShader_DestroyShader(null)",
    };
    // One line for eleven changes: the other ten parameters must not cause host calls.
    ExpectCalls(parameterCalls);

    phase = "console listing";
    // The listing shows the sorted order, the values just set and the defaults of those left
    // alone, such as rotate = 1. Each "\\n" is the line break as the console module writes it out.
    Call<void>(object, SLOT_PRINT_PARAMS);
    const char* const listing[] = {
        "kivConsole_Print(\\n 1: animated = 1)",
        "kivConsole_Print(\\n 2: color = 128 255 128 64)",
        "kivConsole_Print(\\n 3: duration = 100)",
        "kivConsole_Print(\\n 4: fade_alpha = 1)",
        "kivConsole_Print(\\n 5: fade_time = 120)",
        "kivConsole_Print(\\n 6: grow = 80)",
        "kivConsole_Print(\\n 7: grow_from = 0.50000)",
        "kivConsole_Print(\\n 8: grow_opacity = 0)",
        "kivConsole_Print(\\n 9: height = 5.00000)",
        "kivConsole_Print(\\n10: model = )",
        "kivConsole_Print(\\n11: rotate = 1)",
        "kivConsole_Print(\\n12: shader = fire)",
        "kivConsole_Print(\\n13: size = 2.00000)",
        "kivConsole_Print(\\n14: size_var = 50)",
        "kivConsole_Print(\\n15: sprite = 1)",
    };
    ExpectCalls(listing);
}

void References(void* object) {
    phase = "first reference";
    // The first reference makes the shader whose creation was put off when "fire" was set without
    // one.
    Call<void>(object, SLOT_ADD_REF);
    CheckNumber(Call<int>(object, SLOT_GET_REF_COUNT), 1, "GetRefCount after AddRef");
    const char* const firstReference[] = {
        "kivQShader_CreateShader(fire, 0, 4, 0)",
    };
    ExpectCalls(firstReference);

    phase = "instance";
    // The instance holds a reference to its class: the count goes from 1 to 2 here and must be
    // back at 1 once the instance is deleted.
    void* instance = Call<void*>(object, SLOT_CREATE_OBJ);
    Check(instance != nullptr, "CreateObj");
    if (instance != nullptr) {
        CheckNumber(Call<int>(object, SLOT_GET_REF_COUNT), 2, "GetRefCount with an instance");
        CheckText(Call<char*>(instance, INSTANCE_GET_NAME), "explode", "instance GetName");
        Check(Call<void*>(instance, INSTANCE_GET_CLASS) == object, "instance GetClass");
        CheckNumber((long)Call<unsigned long>(instance, INSTANCE_GET_DATA_SIZE), 0,
                    "instance GetDataSize");
        CheckNumber((long)Call<unsigned long>(instance, INSTANCE_GET_DATA_SIZE_2), 0,
                    "instance GetDataSize_2");
        // The flag frees the instance, so it must not be used after this call; block#4 in the
        // record is its memory.
        Call<void*>(instance, INSTANCE_DELETE, DELETE_AND_FREE);
    }
    CheckNumber(Call<int>(object, SLOT_GET_REF_COUNT), 1,
                "GetRefCount after deleting the instance");
    const char* const instanceCalls[] = {
        "kivMemLeak_Alloc(block#4, kivQObjClass, 66)",
        "kivMemLeak_Free(block#4)",
    };
    ExpectCalls(instanceCalls);
}

void SpriteLife(void* object) {
    phase = "sprite spawn";
    const uint32_t random[] = {0, 32767, 8192};  // turn, size, roll
    // Values are handed out in the order of the calls, so the queue must follow the spawn's order.
    // 32767 is the top of the range: it gives the largest size, and 8192 gives a roll of 8192 /
    // 32767 * 360 = 90.003 degrees.
    kivTestKernel_QueueRandom(random, 3);
    // At the event's x and the sprite's height, so the direction to the camera lies along -z. The
    // expected position therefore keeps x 100 and y 5, and only z is moved.
    kivTestWorld_SetCamera(100.0f, 5.0f, -50.0f);
    CheckNumber(Call<long>(object, SLOT_CREATE_CUSTOM_DYNAMIC, eventTransform), 0,
                "CreateCustomDynamic");
    CheckNumber(kivTestWorld_EntityCount(), 1, "entities after the spawn");
    const char* const spawn[] = {
        "kivRandom_Rand() -> 0",
        "kivQWorld_GetClientCamera() -> (100.000, 5.000, -50.000)",
        "kivQWorld_CreateEntity(0, 128, 0) -> entity#1",
        "kivQWorld_GetEntityData(entity#1)",
        "kivRandom_Rand() -> 32767",
        "kivRandom_Rand() -> 8192",
    };
    ExpectCalls(spawn);

    // 40 ms a frame, 100 ms to live: drawn at 40 and 80 (growing, then
    // fading), not at 120, removed by the fourth update.
    phase = "sprite frames";
    // Stays in force for ModelLife, which does not set it again.
    kivTestKernel_SetDeltaTicks(40);
    // One frame more than the sprite needs, to show that nothing is sent to an entity once
    // removed.
    RunFrames(5);
    CheckNumber(kivTestWorld_EntityCount(), 0, "entities after the sprite's life");
    const char* const frames[] = {
        "frame 1",
        "entity#1 header: flags 0x00100000, position (100.000, 5.000, 38.500), extent (10.000, "
        "10.000, 10.000)",
        "entity#1 update",
        "kivTimer_GetDeltaTicks(0) -> 40",
        "entity#1 render",
        "kivQShader_SetTime(0.400)",
        "kivQShader_DrawSprite(fire, (100.000, 5.000, 38.500), 93.750, 0x40FF8040, 90.003, 8, "
        "1.000)",
        "kivQShader_SetTime(-1.000)",
        "frame 2",
        "entity#1 update",
        "kivTimer_GetDeltaTicks(0) -> 40",
        "entity#1 render",
        "kivQShader_SetTime(0.800)",
        "kivQShader_DrawSprite(fire, (100.000, 5.000, 38.500), 150.000, 0x15FF8040, 90.003, 8, "
        "1.000)",
        "kivQShader_SetTime(-1.000)",
        "frame 3",
        "entity#1 update",
        "kivTimer_GetDeltaTicks(0) -> 40",
        "entity#1 render",
        "frame 4",
        "entity#1 update",
        "kivQWorld_DestroyEntity(entity#1)",
        "frame 5",
    };
    // The sizes follow growth from 0.5 to 2.0 over 80 ms: 1.25 at 40 ms and 2.0 at 80 ms, the
    // ratio of 93.750 to 150.000. Alpha is 128 times the time left over fade_time: 60 / 120 gives
    // 64 (0x40), 20 / 120 gives 21 (0x15). The shader time is age over duration, 0.4 and then 0.8.
    ExpectCalls(frames);
}

void ModelLife(void* object) {
    phase = "model";
    // The class holds a reference by now, so the model is loaded at once, unlike the shader in
    // Configure. From here on spawns use the model although sprite is still 1, which is why
    // SpriteLife has to run first.
    SetText(object, "model", "debris");
    const char* const load[] = {
        "kivQModel_DestroyModel(null)",
        "kivQModel_LoadModel(debris, 0, 0)",
        "kivQModel_EnableAnimation(debris, 0)",
    };
    ExpectCalls(load);

    phase = "model spawn";
    const uint32_t random[] = {0, 0, 0};
    // Three zeros also replace whatever was left of the earlier queue; a size value of 0 gives the
    // low end of size_var 50, a factor of 0.5.
    kivTestKernel_QueueRandom(random, 3);
    CheckNumber(Call<long>(object, SLOT_CREATE_CUSTOM_DYNAMIC, eventTransform), 0,
                "CreateCustomDynamic");
    const char* const spawn[] = {
        "kivRandom_Rand() -> 0",
        "kivQModel_GetModelBox(debris)",
        "kivQWorld_GetClientCamera() -> (100.000, 5.000, -50.000)",
        "kivQWorld_CreateEntity(0, 128, 0) -> entity#2",
        "kivQWorld_GetEntityData(entity#2)",
        "kivRandom_Rand() -> 0",
        "kivRandom_Rand() -> 0",
    };
    ExpectCalls(spawn);

    // Turned to the camera straight down -z, half the size (the random
    // size factor is 0.5), growing over 80 ms.
    phase = "model frames";
    // At 40 ms a frame the third update passes the 100 ms duration, so nothing is drawn, and the
    // fourth removes the entity.
    RunFrames(4);
    CheckNumber(kivTestWorld_EntityCount(), 0, "entities after the model's life");
    const char* const frames[] = {
        "frame 6",
        "entity#2 header: flags 0x00100000, position (100.000, 5.000, 50.250), extent (10.000, "
        "10.000, 10.000)",
        "entity#2 update",
        "kivTimer_GetDeltaTicks(0) -> 40",
        "entity#2 render",
        "kivQWorld_GetClientCamera() -> (100.000, 5.000, -50.000)",
        "kivQShader_PushMatrix((0.000 0.000 -0.250 0.000) (0.250 0.000 0.000 0.000) "
        "(0.000 -0.250 0.000 0.000) (100.000 5.000 50.250 1.000))",
        "kivQModel_RewindAnimation(debris, 0.400)",
        "kivQModel_Render(debris, fire, 0.040, 0, -1)",
        "kivQShader_PopMatrix()",
        "frame 7",
        "entity#2 update",
        "kivTimer_GetDeltaTicks(0) -> 40",
        "entity#2 render",
        "kivQWorld_GetClientCamera() -> (100.000, 5.000, -50.000)",
        "kivQShader_PushMatrix((0.000 0.000 -0.500 0.000) (0.500 0.000 0.000 0.000) "
        "(0.000 -0.500 0.000 0.000) (100.000 5.000 50.250 1.000))",
        "kivQModel_RewindAnimation(debris, 0.800)",
        "kivQModel_Render(debris, fire, 0.080, 0, -1)",
        "kivQShader_PopMatrix()",
        "frame 8",
        "entity#2 update",
        "kivTimer_GetDeltaTicks(0) -> 40",
        "entity#2 render",
        "frame 9",
        "entity#2 update",
        "kivQWorld_DestroyEntity(entity#2)",
    };
    // The matrix entries are the size factor times the growth: 0.5 * 40 / 80 = 0.25, then 0.5. The
    // animation position is age over duration, while the render time is the age in seconds, 0.040
    // and 0.080.
    ExpectCalls(frames);

    // The slot after CreateCustomDynamic holds the world's own body.
    phase = "custom event";
    // The 7 is neither success nor the failure status used elsewhere, so an answer from another
    // function in this slot would stand out.
    CheckNumber(Call<long>(object, SLOT_CREATE_CUSTOM_DYNAMIC_EVENT, eventTransform), 7,
                "CreateCustomDynamicEvent, answered by the world");
    const char* const event[] = {
        "kivCustomClass::CreateCustomDynamicEvent(explode, (100.000, 0.000, 50.000))",
    };
    ExpectCalls(event);
}

// The autosave as written in text mode: "\r\n" between lines, none after.
const char EXPECTED_AUTOSAVE[] =
    "// *** Module autosave ***\r\n"
    "module = effects\r\n"
    "animated = 1\r\n"
    "color = 128 255 128 64\r\n"
    "duration = 100\r\n"
    "fade_alpha = 1\r\n"
    "fade_time = 120\r\n"
    "grow = 80\r\n"
    "grow_from = 0.50000\r\n"
    "grow_opacity = 0\r\n"
    "height = 5.00000\r\n"
    "model = debris\r\n"
    "rotate = 1\r\n"
    "shader = fire\r\n"
    "size = 2.00000\r\n"
    "size_var = 50\r\n"
    "sprite = 1";

void CheckAutosave() {
    char text[1024];
    // Binary mode, so that the "\r\n" pairs reach the comparison untranslated.
    FILE* file = fopen("explode.txt", "rb");
    size_t length = 0;
    if (file != nullptr) {
        // Leaves room for the terminator. If the file is missing, length stays 0 and the empty
        // text fails the comparison.
        length = fread(text, 1, sizeof text - 1, file);
        fclose(file);
    }
    text[length] = '\0';
    CheckText(text, EXPECTED_AUTOSAVE, "explode.txt");
}

// Finds the backup of explode.txt, checks its time-stamped name and removes it.
void CheckBackup() {
    WIN32_FIND_DATAA found;
    // The pattern also matches explode.txt itself, as "name.*" does on Windows.
    HANDLE search = FindFirstFileA("explode.txt.*", &found);
    bool backup = false;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // Skips explode.txt itself and stops at the first other name, which stays in `found`
            // after the search is closed.
            backup = strcmp(found.cFileName, "explode.txt") != 0;
        } while (!backup && FindNextFileA(search, &found));
        FindClose(search);
    }
    Check(backup, "a backup explode.txt.<time> exists");
    if (!backup) {
        return;
    }
    int year, month, day, hour, minute, second, end = 0;
    // %n stores how many characters were read and is not counted in the result, so a full match
    // gives 6. `end` is looked at only then, and must be the end of the name, which rules out
    // trailing text.
    int fields = sscanf(found.cFileName, "explode.txt.%4dy%2dm%2dd_%2d_%2d_%2d%n", &year, &month,
                        &day, &hour, &minute, &second, &end);
    ++checks;
    if (fields != 6 || found.cFileName[end] != '\0' || month < 1 || month > 12 || day < 1 ||
        day > 31) {
        Fail("backup name \"%s\" is not explode.txt.<year>y<mm>m<dd>d_<hh>_<mm>_<ss>",
             found.cFileName);
    }
    DeleteFileA(found.cFileName);
}

// Removes explode.txt and every backup of it an earlier run left.
void RemoveAutosaves() {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("explode.txt*", &found);
    // Nothing to remove is the normal case in a fresh directory, not a failure.
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        DeleteFileA(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

void Files(void* object) {
    phase = "autosave";
    // A backup left by an earlier run would satisfy CheckBackup even if this run made none.
    RemoveAutosaves();
    // A null name selects the file given to Setup. The expected text includes "model = debris", so
    // this must follow ModelLife.
    CheckNumber(Call<int>(object, SLOT_SAVE, (const char*)nullptr), 1, "Save to the module's file");
    CheckAutosave();
    // Comes after Save, so that there is an explode.txt to back up.
    CheckNumber(Call<int>(object, SLOT_BACKUP), 1, "Backup");
    CheckBackup();
    CheckNumber(Call<int>(object, SLOT_BACKUP_FILE, "no such file.txt"), 0,
                "backup_file of a missing file");
    RemoveAutosaves();
    ExpectNoCalls();
}

void Shutdown(void* object) {
    phase = "last release";
    // Drops the reference taken in References; at zero the class must give up its shader and
    // model.
    Call<void>(object, SLOT_RELEASE);
    CheckNumber(Call<int>(object, SLOT_GET_REF_COUNT), 0, "GetRefCount after the last release");
    // One release too many must neither take the count below 0 nor destroy anything again: the
    // record holds a single line for each resource.
    Call<void>(object, SLOT_RELEASE);
    CheckNumber(Call<int>(object, SLOT_GET_REF_COUNT), 0, "GetRefCount after one release too many");
    const char* const release[] = {
        "kivQShader_DestroyShader(fire)",
        "kivQModel_DestroyModel(debris)",
    };
    ExpectCalls(release);

    phase = "delete";
    // Block#3 is the grown parameter table and block#1 the object. Blocks 2 and 4 were freed
    // earlier, so no tracked block may remain.
    Call<void*>(object, SLOT_DELETE, DELETE_AND_FREE);
    const char* const deletion[] = {
        "kivMemLeak_Free(block#3)",
        "kivMemLeak_Free(block#1)",
    };
    ExpectCalls(deletion);
    CheckNumber(kivTestMemLeak_LiveBlocks(), 0, "tracked blocks left");
}

// The DLL loaded is the file asked for by its full path, if one was, and
// its version resource carries the project's version.
void CheckLoadedFile(HMODULE plugin, const char* path, bool fullPath) {
    // The comparison is on the text of the path, so a path given as argument must be the full one,
    // as Windows reports it.
    if (fullPath) {
        char loaded[MAX_PATH];
        // The result is 0 on failure and the buffer size when the path was cut, so both count as a
        // mismatch.
        DWORD length = GetModuleFileNameA(plugin, loaded, sizeof loaded);
        ++checks;
        // Windows compares file names without regard to case.
        if (length == 0 || length == sizeof loaded || _stricmp(loaded, path) != 0) {
            Fail("loaded %s, not %s", length != 0 ? loaded : "(unknown)", path);
        }
    }
    test::ModuleVersion version = test::ReadModuleVersion(plugin);
    CheckText(version.file, KIV_VERSION_NUMBERS ".0", "file version of the DLL's version resource");
    CheckText(version.product, KIV_VERSION_NUMBERS ".0",
              "product version of the DLL's version resource");
    CheckNumber(version.prerelease ? 1 : 0, KIV_VERSION_PRERELEASE,
                "prerelease flag of the DLL's version resource");
}

}  // namespace

int main(int argc, char** argv) {
    RuntimeOfADll();

    phase = "load";
    const char* path = argc > 1 ? argv[1] : "cusExplode.dll";
    HMODULE plugin = LoadLibraryA(path);
    Check(plugin != nullptr, "cusExplode.dll loads with its host modules");
    // Without the DLL no later phase can run, so the summary is printed and the host ends here.
    if (plugin == nullptr) {
        printf("msvcHost: %d checks, %d failed\n", checks, failures);
        return 1;
    }
    CheckLoadedFile(plugin, path, argc > 1);
    typedef void*(__cdecl * CreateObjClassFunction)(void);
    CreateObjClassFunction createObjClass =
        reinterpret_cast<CreateObjClassFunction>(GetProcAddress(plugin, "CreateObjClass"));
    Check(createObjClass != nullptr, "cusExplode.dll exports CreateObjClass");
    // Loading the DLL, with its static constructors, must not call the host.
    ExpectNoCalls();

    if (createObjClass != nullptr) {
        phase = "CreateObjClass";
        void* object = createObjClass();
        Check(object != nullptr, "CreateObjClass gives a class object");
        // The object, its table of ten parameters, then the table grown to
        // twenty for the eleventh.
        const char* const creation[] = {
            "kivMemLeak_Alloc(block#1, cusExplode, 282)",
            "kivMemLeak_Alloc(block#2, kivQModule, 50)",
            "kivMemLeak_Alloc(block#3, kivQModule, 50)",
            "kivMemLeak_Free(block#2)",
        };
        ExpectCalls(creation);
        if (object != nullptr) {
            // The order is fixed, as each step leaves the state the next one needs: parameters set
            // without a reference, one reference held, sprites before a model is loaded, the files
            // with the final values, then release and deletion.
            Configure(object);
            References(object);
            SpriteLife(object);
            ModelLife(object);
            Files(object);
            Shutdown(object);
        }
    }

    phase = "unload";
    // Must follow the deletion, since the object's table and functions live in the DLL.
    Check(FreeLibrary(plugin) != 0, "cusExplode.dll unloads");
    ExpectNoCalls();

    printf("msvcHost: %d checks, %d failed\n", checks, failures);
    return failures == 0 ? 0 : 1;
}
