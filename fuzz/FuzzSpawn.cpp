// Arbitrary event transforms, parameter values, cameras, model boxes, random
// values and frame times through spawning, ageing and drawing against the
// reference host. Whatever comes in, no drawing call may carry a non-finite
// position, size, rotation, matrix or animation value, nor a sprite colour
// outside its fade; every entity, handle and tracked block comes back.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "code/customs/cusExplode/cusExplode.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/DrawChecks.h"
#include "host/reference/RefHost.h"

namespace {

const size_t MOST_OPERATIONS = 64;
const char* const MODELS[] = {"", "blast", "missing"};  // "missing" never loads
const char* const SHADERS[] = {"", "fire", "white"};

bool IsFinite(float x) {
    return x - x == 0.0f;
}

using test::AllFinite;
using test::ChannelsBetween;

// Any 32-bit pattern, NaN and infinities included.
float RawFloat(FuzzedDataProvider& input) {
    uint32_t bits = input.ConsumeIntegral<uint32_t>();
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// Three raw floats, read in order.
void SetCamera(FuzzedDataProvider& input) {
    const float xyz[3] = {RawFloat(input), RawFloat(input), RawFloat(input)};
    ref::WorldSetCamera(xyz[0], xyz[1], xyz[2]);
}

template <typename T, size_t N>
const T& Pick(FuzzedDataProvider& input, const T (&choices)[N]) {
    return choices[input.ConsumeIntegralInRange<size_t>(0, N - 1)];
}

// Writes the bound variable of one record as a host does, then tells the
// class. Texts take one of a few names the reference host knows.
void WriteParam(kivObjClass* objClass, kivParam* record, FuzzedDataProvider& input) {
    if (record->type == PARAM_STRING) {
        bool isModel = kivCompareNames(record->name, "model") == 0;
        kivCopyText((char*)record->data, KIV_PATH_SIZE,
                    isModel ? Pick(input, MODELS) : Pick(input, SHADERS));
    } else {
        uint32_t bits = input.ConsumeIntegral<uint32_t>();
        memcpy(record->data, &bits, sizeof bits);
    }
    objClass->ParamChanged(record);
}


// Everything drawn since the last call, against the class as it is now
// (its parameters only change between draws).
void CheckDraws(const kivExplodeClass* effect) {
    const uint32_t faded =
        effect->fade_alpha ? (effect->color & 0x00FFFFFFu) : (effect->color & 0xFF000000u);
    for (const ref::SpriteDraw& draw : ref::SpriteDraws()) {
        FUZZ_CHECK(AllFinite(draw.position, 3),
                   "sprite position " + ref::FormatVector(draw.position));
        FUZZ_CHECK(IsFinite(draw.size), "sprite size " + ref::FormatFloat(draw.size));
        FUZZ_CHECK(IsFinite(draw.rotation), "sprite rotation " + ref::FormatFloat(draw.rotation));
        FUZZ_CHECK(IsFinite(draw.shaderTime), "shader time " + ref::FormatFloat(draw.shaderTime));
        FUZZ_CHECK(ChannelsBetween(draw.color, faded, effect->color),
                   "colour " + ref::FormatHex(draw.color) + " outside the fade of " +
                       ref::FormatHex(effect->color));
    }
    for (const ref::ModelDraw& draw : ref::ModelDraws()) {
        FUZZ_CHECK(AllFinite(draw.matrix, 16), "model matrix " + ref::FormatMatrix(draw.matrix));
        FUZZ_CHECK(IsFinite(draw.animationPosition),
                   "animation position " + ref::FormatFloat(draw.animationPosition));
        FUZZ_CHECK(IsFinite(draw.time), "model time " + ref::FormatFloat(draw.time));
    }
    for (kivQEntityRef* entity : ref::WorldEntities()) {
        FUZZ_CHECK(AllFinite(entity->position, 3),
                   "entity at " + ref::FormatVector(entity->position));
    }
    FUZZ_CHECK(ref::MatrixStackDepth() == 0, "matrix left pushed");
    ref::SpriteDrawsClear();
    ref::ModelDrawsClear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ref::ResetHost();
    ref::CallLogEnable(false);
    FuzzedDataProvider input(data, size);

    std::vector<uint32_t> randoms(input.ConsumeIntegralInRange<size_t>(0, 8));
    for (uint32_t& value : randoms) {
        value = input.ConsumeIntegral<uint32_t>();
    }
    if (!randoms.empty() && input.ConsumeBool()) {
        ref::RandomConstant(randoms[0]);
    } else {
        ref::RandomScript(randoms);
    }
    SetCamera(input);
    const float low[3] = {RawFloat(input), RawFloat(input), RawFloat(input)};
    const float high[3] = {RawFloat(input), RawFloat(input), RawFloat(input)};
    ref::ModelSetBox("blast", low, high);

    kivObjClass* objClass = CreateObjClass();
    FUZZ_CHECK(objClass != nullptr, "no class");
    kivExplodeClass* effect = static_cast<kivExplodeClass*>(objClass);
    for (int32_t i = 0; i < objClass->paramCount; ++i) {
        WriteParam(objClass, objClass->GetParam(i), input);
    }
    objClass->Create();
    objClass->AddRef();

    for (size_t operation = 0; operation < MOST_OPERATIONS && input.remaining_bytes() > 0;
         ++operation) {
        switch (input.ConsumeIntegralInRange<int>(0, 5)) {
            case 0: {
                float event[16];
                for (float& element : event) {
                    element = RawFloat(input);
                }
                effect->CreateCustomDynamic(event);
                break;
            }
            case 1: {
                // Identity axes, so that ordinary placements come often.
                float event[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
                event[12] = RawFloat(input);
                event[13] = RawFloat(input);
                event[14] = RawFloat(input);
                effect->CreateCustomDynamic(event);
                break;
            }
            case 2:
                ref::TimerSetFrameTime(input.ConsumeIntegral<uint32_t>());
                ref::WorldRunFrame();
                CheckDraws(effect);
                break;
            case 3:
                ref::WorldRender();
                CheckDraws(effect);
                break;
            case 4:
                WriteParam(objClass,
                           objClass->GetParam(
                               input.ConsumeIntegralInRange<int>(0, objClass->paramCount - 1)),
                           input);
                break;
            default:
                SetCamera(input);
                break;
        }
    }

    // The longest frame ages every entity past any duration.
    ref::TimerSetFrameTime(UINT32_MAX);
    ref::WorldRunFrame();
    CheckDraws(effect);
    FUZZ_CHECK(ref::WorldEntityCount() == 0, "entity not retired");
    objClass->Release();
    delete objClass;

    FUZZ_CHECK(ref::MemLeakReport().empty(), ref::MemLeakReport());
    FUZZ_CHECK(ref::ShaderLiveCount() == 0 && ref::ModelLiveCount() == 0, "host handle left");
    FUZZ_CHECK(
        ref::WorldErrors().empty() && ref::ShaderErrors().empty() && ref::ModelErrors().empty(),
        "host misuse");
    return 0;
}
