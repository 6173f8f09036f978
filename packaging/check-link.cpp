// The package tests' link check (packaging/check-package.sh): a program
// that calls every function the package's headers declare and do not define
// inline, linked against the package's files alone: the plug-in's export
// from the module, the framework and the math toolkit from their static
// libraries, the engine functions from the stand-in modules built from
// sdk/. Virtual operations are reached through objects of each class,
// whose tables name them all. A function added to a header is added here.
// Returns 0 when the calls give what they should.
#include "code/_INCLUDE/kivQModule.h"
#include "code/_INCLUDE/kivQObjClass.h"
#include "code/_INCLUDE/kivText.h"
#include "code/_INCLUDE/kivTrackedMemory.h"
#include "code/customs/cusExplode/cusExplode.h"
#include "host/gvKernel.h"
#include "host/gvMemLeak.h"
#include "host/gvModel.h"
#include "host/gvWorld.h"
#include "host/gvsh.h"
#include "math/kivColor.h"
#include "math/kivVector.h"

namespace {

int failures = 0;

void Expect(bool ok) {
    failures += ok ? 0 : 1;
}

int FormatCustom(char* out, void*, int) {
    kivCopyText(out, KIV_TEXT_SIZE, "custom");
    return 0;
}

void Engine() {
    Expect(kivTimer_GetDeltaTicks(0) == 0);
    kivConsole_Print("%s", "");
    Expect(kivRandom_Rand() <= 32767);
    int block = 0;
    kivMemLeak_Alloc(&block, "check-link", 1);
    kivMemLeak_AllocFailed(1, "check-link", 2);
    kivMemLeak_Free(&block);

    D3DXVECTOR3 low, high;
    kivQShaderHandle shader = nullptr;
    kivQModelHandle model = nullptr;
    kivQShader_CreateShader("white", 0, DEFAULT_TYPE_SPRITE, &shader, 0);
    kivQShader_DrawSprite(shader, &low, 1.0f, 0xFFFFFFFFu, 0.0f, 8, 1.0f);
    kivQShader_SetTime(-1.0f);
    kivQModel_LoadModel("model", &model, 0, 0);
    kivQModel_EnableAnimation(model, 0);
    kivQModel_RewindAnimation(model, 0.0f);
    kivQModel_GetModelBox(model, &low, &high);
    Matrix4 place = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    kivQShader_PushMatrix(&place);
    kivQModel_Render(model, shader, 0.0f, 0, -1);
    kivQShader_PopMatrix();
    kivQModel_DestroyModel(&model);
    kivQShader_DestroyShader(&shader);
    Expect(model == nullptr && shader == nullptr);

    kivQEntityRef* entity = kivQWorld_CreateEntity(0, 128, 0);
    Expect(entity != nullptr && kivQWorld_GetEntityData(entity) != nullptr);
    if (entity != nullptr) {
        kivQWorld_DestroyEntity(entity);
    }
    kivQWorld_GetClientCamera(&low, &high);
}

void Toolkit() {
    D3DXVECTOR3 v(3.0f, 0.0f, 4.0f);
    D3DXVECTOR3 unit;
    Vec3Normalize(&unit, &v);
    Expect(FloatEqualWithinEpsilon(unit.x, 0.6f));
    Matrix4 turn;
    MatrixRotationAxis(&turn, &v, 0.0f);
    Expect(FloatEqualWithinEpsilon(turn.m[0], 1.0f));

    char text[KIV_TEXT_SIZE];
    kivCopyText(text, sizeof text, "Name");
    Expect(kivCopyPath(text, sizeof text, "a/b") == 1);
    Expect(kivCompareNames("Name", "name") == 0);
    const float floats[2] = {1.0f, 2.5f};
    Expect(kivCompareNames(FormatFloatVector(text, floats, 2), "1.00 2.50") == 0);
    const int32_t ints[2] = {3, -4};
    Expect(kivCompareNames(FormatIntVector(text, ints, 2), "3 -4") == 0);

    void* block = TrackedAlloc(16, "check-link", 3);
    Expect(block != nullptr);
    TrackedFree(block);
}

void Framework() {
    static char word[KIV_PATH_SIZE];
    static int32_t number = 7;
    static float real = 0.5f;
    kivParam* records[4] = {
        new kivParam("word", word, -1),
        new kivParam("number", &number, -1),
        new kivParam("real", &real, -1),
        new kivParam("custom", PARAM_CUSTOM, &number, (intptr_t)FormatCustom),
    };
    char text[KIV_TEXT_SIZE];
    records[1]->ToString(text);
    Expect(kivCompareNames(text, "7") == 0);

    // Each class's constructor names its table, and so every virtual operation.
    kivModuleClass* module = new ("check-link", 4) kivModuleClass;
    for (kivParam* record : records) {
        if (record != nullptr) {
            module->AddParam(record);  // the module deletes them
        }
    }
    Expect(module->GetParam("NUMBER") == records[1]);
    delete module;

    kivObjClass* objClass = new ("check-link", 5) kivObjClass;
    kivObj* instance = new ("check-link", 6) kivObj(objClass);
    Expect(instance->GetClass() == objClass);
    delete instance;
    delete objClass;

    kivCustomClass* custom = new ("check-link", 7) kivCustomClass;
    float event[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Expect(custom->Identify("custom") == 1);
    // The world module's body, from the stand-in gvWorld.
    custom->CreateCustomDynamicEvent(event);
    delete custom;
}

}  // namespace

int main() {
    Engine();
    Toolkit();
    Framework();
    kivObjClass* explode = CreateObjClass();
    Expect(explode != nullptr && explode->Identify("custom") == 1);
    delete explode;
    return failures == 0 ? 0 : 1;
}
