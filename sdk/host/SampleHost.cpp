// A sample host: what an engine does with the plug-in, on the stand-in
// engine modules. It loads cusExplode from the plug-in folder (with the
// engine's five modules beside it), configures one explosion class through
// its parameter records and ParamChanged, takes a reference, raises two
// explosion events, runs the frames of their life and reads back the
// sprites drawn, saves the settings and reads them back into a second
// class, releases everything and asks the leak tracker what is left.
// Every step is checked; the exit status is 0 when all passed.
//
// Usage: sampleHost [PLUGIN-FOLDER]   (default: plugins)
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "code/customs/cusExplode/cusExplode.h"
#include "sdk/engine/StandIn.h"
#include "sdk/host/ModuleLoader.h"
#include "sdk/host/SettingsFile.h"

namespace {

typedef kivObjClass* (*CreateObjClassFunction)(void);

// What the DLL's version resource says of the ABI it was built for; a DLL
// of the other ABI calls every operation one slot off.
#if defined(_MSC_VER)
const char ABI[] = "Microsoft C++ ABI";
#else
const char ABI[] = "GCC C++ ABI";
#endif

const char SETTINGS_FILE[] = "explode-settings.txt";
const char SETTINGS_AGAIN[] = "explode-settings-again.txt";
const int FRAME_MILLISECONDS = 40;

int failures = 0;

void Check(bool ok, const char* format, ...) {
    if (ok) {
        return;
    }
    va_list args;
    va_start(args, format);
    printf("FAIL: ");
    vprintf(format, args);
    printf("\n");
    va_end(args);
    ++failures;
}

// The functions of the stand-in modules the host drives the world with.
struct StandIn {
    kivStandInSetFrameTimeFunction setFrameTime;
    kivStandInActionFunction runFrame;
    kivStandInCountFunction entityCount;
    kivStandInCountFunction liveShaders;
    kivStandInCountFunction spriteCount;
    kivStandInSpriteFunction sprite;
    kivStandInCountFunction liveBlocks;
};

// Looks `function` up in the module `name` of `folder`, which loading the
// plug-in has loaded already: loading it again by its path gives that one.
void* Lookup(const char* folder, const char* name, const char* function) {
    char path[512];
    char error[512];
    void* module = kivModulePath(path, sizeof path, folder, name)
                       ? kivLoadModule(path, error, sizeof error)
                       : nullptr;
    void* found = module != nullptr ? kivFindFunction(module, function) : nullptr;
    Check(found != nullptr, "%s has no %s", name, function);
    // The plug-in holds the module: this drops only the count just taken.
    if (module != nullptr) {
        kivUnloadModule(module);
    }
    return found;
}

bool FindStandIn(const char* folder, StandIn* out) {
    out->setFrameTime =
        (kivStandInSetFrameTimeFunction)Lookup(folder, "gvKernel", "kivStandIn_SetFrameTime");
    out->runFrame = (kivStandInActionFunction)Lookup(folder, "gvWorld", "kivStandIn_RunFrame");
    out->entityCount = (kivStandInCountFunction)Lookup(folder, "gvWorld", "kivStandIn_EntityCount");
    out->liveShaders = (kivStandInCountFunction)Lookup(folder, "gvsh", "kivStandIn_LiveShaders");
    out->spriteCount = (kivStandInCountFunction)Lookup(folder, "gvsh", "kivStandIn_SpriteCount");
    out->sprite = (kivStandInSpriteFunction)Lookup(folder, "gvsh", "kivStandIn_Sprite");
    out->liveBlocks = (kivStandInCountFunction)Lookup(folder, "gvMemLeak", "kivStandIn_LiveBlocks");
    return out->setFrameTime && out->runFrame && out->entityCount && out->liveShaders &&
           out->spriteCount && out->sprite && out->liveBlocks;
}

// A parameter is written through its record: `data` points at the class's
// variable of the record's type. Then the class is told.
kivParam* Record(kivObjClass* explode, const char* name, int32_t type) {
    kivParam* record = explode->GetParam(name);
    Check(record != nullptr && record->type == type, "no %s record of type %d", name, (int)type);
    return record != nullptr && record->type == type ? record : nullptr;
}

void SetInt(kivObjClass* explode, const char* name, int32_t value) {
    if (kivParam* record = Record(explode, name, PARAM_INT)) {
        *(int32_t*)record->data = value;
        explode->ParamChanged(record);
    }
}

void SetFloat(kivObjClass* explode, const char* name, float value) {
    if (kivParam* record = Record(explode, name, PARAM_FLOAT)) {
        *(float*)record->data = value;
        explode->ParamChanged(record);
    }
}

void SetColor(kivObjClass* explode, const char* name, uint32_t value) {
    if (kivParam* record = Record(explode, name, PARAM_COLOR)) {
        *(uint32_t*)record->data = value;
        explode->ParamChanged(record);
    }
}

// Texts are arrays of KIV_PATH_SIZE characters, terminated.
void SetText(kivObjClass* explode, const char* name, const char* value) {
    if (kivParam* record = Record(explode, name, PARAM_STRING)) {
        snprintf((char*)record->data, KIV_PATH_SIZE, "%s", value);
        explode->ParamChanged(record);
    }
}

// A value of the settings file into its record, by the record's type.
void Apply(kivObjClass* explode, kivParam* record, const char* value) {
    int a, r, g, b;
    int ok = 1;
    switch (record->type) {
        case PARAM_STRING:
            snprintf((char*)record->data, KIV_PATH_SIZE, "%s", value);
            break;
        case PARAM_INT:  // %d
            ok = sscanf(value, "%d", (int*)record->data) == 1;
            break;
        case PARAM_FLOAT:  // %.5f
            ok = sscanf(value, "%f", (float*)record->data) == 1;
            break;
        case PARAM_COLOR:  // "alpha red green blue", in decimal
            ok = sscanf(value, "%d %d %d %d", &a, &r, &g, &b) == 4;
            if (ok) {
                *(uint32_t*)record->data =
                    (uint32_t)a << 24 | (uint32_t)r << 16 | (uint32_t)g << 8 | (uint32_t)b;
            }
            break;
        default:  // the other types: see the record types in docs/integration.md
            return;
    }
    Check(ok, "%s: the value \"%s\" does not read as type %d", record->name, value,
          (int)record->type);
    explode->ParamChanged(record);
}

// Sets every parameter the file names that has a text form.
void Load(kivObjClass* explode, const Settings& settings) {
    for (int i = 0; i < settings.count; ++i) {
        const SettingsEntry& entry = settings.entries[i];
        kivParam* record = explode->GetParam(entry.name);
        Check(record != nullptr, "the settings name %s, which the class lacks", entry.name);
        if (record != nullptr && entry.hasText) {
            Apply(explode, record, entry.value);
        }
    }
}

// The whole file, or an empty text when it cannot be read.
const char* FileText(const char* path, char* out, size_t size) {
    out[0] = '\0';
    FILE* file = fopen(path, "rb");
    if (file != nullptr) {
        out[fread(out, 1, size - 1, file)] = '\0';
        fclose(file);
    }
    return out;
}

// An event transform: rows 0-2 the event's axes, row 3 its position.
void EventAt(float* matrix, float x, float y, float z) {
    const float event[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    memcpy(matrix, event, sizeof event);
}

void Run(const StandIn& engine, CreateObjClassFunction create) {
    kivObjClass* explode = create();
    Check(explode != nullptr, "CreateObjClass gave no class");
    if (explode == nullptr) {
        return;
    }
    // No RTTI crosses the module: the kind is asked, not cast for.
    Check(explode->Identify("custom") == 1, "the class is not a custom class");
    kivCustomClass* custom = static_cast<kivCustomClass*>(explode);

    // Configure, then Create; records are found by name.
    explode->Setup("explode", SETTINGS_FILE, "effects", nullptr);
    SetText(explode, "shader", "fireball");
    SetInt(explode, "duration", 100);
    SetInt(explode, "sprite", 1);
    SetInt(explode, "rotate", 0);
    SetFloat(explode, "size", 2.0f);
    SetColor(explode, "color", 0xFFFF8000u);
    Check(explode->Create() == 0, "Create");
    explode->PrintParams();
    printf("\n");

    // The first reference makes the shader every entity of the class draws with.
    explode->AddRef();
    Check(engine.liveShaders() == 1, "the first reference made %d shaders", engine.liveShaders());

    // Two events: one handed to the class, one through the world's own body.
    float event[16];
    engine.setFrameTime(FRAME_MILLISECONDS);
    EventAt(event, 10.0f, 0.0f, -20.0f);
    Check(custom->CreateCustomDynamic(event) == 0, "CreateCustomDynamic");
    EventAt(event, -30.0f, 5.0f, 40.0f);
    Check(custom->CreateCustomDynamicEvent(event) == 0, "CreateCustomDynamicEvent");
    Check(engine.entityCount() == 2, "%d entities after two events", engine.entityCount());

    // 40 ms frames, 100 ms to live: drawn at ages 40 and 80, hidden at 120,
    // removed by the fourth frame's update.
    int frames = 0;
    while (engine.entityCount() > 0 && frames < 20) {
        engine.runFrame();
        ++frames;
    }
    Check(frames == 4, "the entities lived %d frames", frames);
    Check(engine.spriteCount() == 4, "%d sprites drawn", engine.spriteCount());
    for (int i = 0; i < engine.spriteCount(); ++i) {
        kivStandInSprite sprite;
        engine.sprite(i, &sprite);
        printf("sprite %d: %s at (%.1f, %.1f, %.1f), size %.1f, colour 0x%08X, blend %u\n", i,
               sprite.shader, (double)sprite.position[0], (double)sprite.position[1],
               (double)sprite.position[2], (double)sprite.size, (unsigned)sprite.color,
               (unsigned)sprite.blend);
        Check(strcmp(sprite.shader, "fireball") == 0, "sprite %d drawn with \"%s\"", i,
              sprite.shader);
        Check(sprite.blend == 8 && sprite.depthBias == 1.0f, "sprite %d: blend %u, depth bias %f",
              i, (unsigned)sprite.blend, (double)sprite.depthBias);
        Check(sprite.size > 0.0f && (sprite.color & 0x00FFFFFFu) == 0x00FF8000u,
              "sprite %d: size %f, colour 0x%08X", i, (double)sprite.size, (unsigned)sprite.color);
    }

    // Save, read back with a reader of the format, load into a second class,
    // whose own save must be the same file.
    Check(explode->Save(nullptr) == 1, "Save to the class's file");
    static Settings settings;
    Check(ReadSettings(SETTINGS_FILE, &settings) == 1, "%s is not a settings file", SETTINGS_FILE);
    const SettingsEntry* shader = FindSetting(&settings, "shader");
    const SettingsEntry* color = FindSetting(&settings, "color");
    Check(strcmp(settings.module, "effects") == 0, "module \"%s\"", settings.module);
    Check(shader != nullptr && strcmp(shader->value, "fireball") == 0, "shader in the file");
    Check(color != nullptr && strcmp(color->value, "255 255 128 0") == 0, "color in the file");
    kivObjClass* again = create();
    Check(again != nullptr, "a second class");
    if (again != nullptr) {
        again->Setup("explode", SETTINGS_AGAIN, settings.module, nullptr);
        Load(again, settings);
        Check(again->Create() == 0, "Create of the second class");
        Check(again->Save(nullptr) == 1, "Save of the second class");
        static char first[8192];
        static char second[8192];
        Check(strcmp(FileText(SETTINGS_FILE, first, sizeof first),
                     FileText(SETTINGS_AGAIN, second, sizeof second)) == 0,
              "the settings read back save differently:\n%s\n--\n%s", first, second);
        delete again;
    }
    remove(SETTINGS_FILE);
    remove(SETTINGS_AGAIN);

    // Every reference released before the class goes: deleting it releases nothing.
    explode->Release();
    Check(engine.liveShaders() == 0, "%d shaders after the last release", engine.liveShaders());
    delete explode;
}

}  // namespace

int main(int argc, char** argv) {
    const char* folder = argc > 1 ? argv[1] : "plugins";
    char path[512];
    char text[512];
    if (!kivPluginPath(path, sizeof path, folder)) {
        printf("FAIL: plug-in folder name too long\n");
        return 1;
    }
    // A DLL says in its version resource which ABI it is for; the one of the
    // other ABI is refused before it is loaded.
    if (kivModuleDescription(path, text, sizeof text)) {
        printf("%s: %s\n", path, text);
        if (strstr(text, ABI) == nullptr) {
            printf("FAIL: %s is not built for the %s\n", path, ABI);
            return 1;
        }
    }
    void* plugin = kivLoadModule(path, text, sizeof text);
    if (plugin == nullptr) {
        printf("FAIL: %s\n", text);
        return 1;
    }
    CreateObjClassFunction create =
        (CreateObjClassFunction)kivFindFunction(plugin, "CreateObjClass");
    StandIn engine;
    if (create == nullptr || !FindStandIn(folder, &engine)) {
        printf("FAIL: no CreateObjClass, or stand-in modules without their functions\n");
        return 1;
    }
    Run(engine, create);
    // Nothing the plug-in registered may be left.
    Check(engine.liveBlocks() == 0, "%d tracked blocks left", engine.liveBlocks());
    // Unloaded only once every class object and entity it made is gone.
    kivUnloadModule(plugin);
    printf("sampleHost: %s\n", failures == 0 ? "ok" : "FAILED");
    return failures == 0 ? 0 : 1;
}
