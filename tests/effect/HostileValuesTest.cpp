// Hostile values through the effect's own interface: texts at and past the
// length of their fields, non-finite and extreme floats, extreme times,
// frame lengths and random values. Whatever comes in, every drawing call
// the host receives carries finite geometry and colours between the faded
// and the configured one, or the entity is not drawn and is removed.
#include <gtest/gtest.h>

#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "code/customs/cusExplode/cusExplode.h"
#include "tests/support/DrawChecks.h"
#include "tests/framework/FileFixture.h"
#include "tests/support/FrameHelpers.h"
#include "tests/support/HostFixture.h"

namespace {

using test::EventTransform;
using test::ExplosionScene;
using test::ParamList;
using test::RecordOf;

const float NOT_A_NUMBER = NAN;
const float INF = INFINITY;
const float DENORMAL = 1.40129846e-45f;  // the smallest positive float
const uint32_t LONGEST_FRAME = 4294967295u;
const uint32_t CONFIGURED_COLOR = 0xC8966432u;  // "200 150 100 50"

// A float argument as the call log writes it ("%.9g"): non-finite values
// show as "nan" or "inf", with or without a sign.
bool NamesNonFinite(const std::string& arg) {
    return arg.find("nan") != std::string::npos || arg.find("inf") != std::string::npos;
}

using test::AllFinite;
using test::ChannelsBetween;

// Everything the host received since the last clear: every float argument
// of every call finite (texts aside), every recorded draw finite, every
// sprite colour within the fade's range, every live entity placed finitely.
void ExpectHostSawOnlyFiniteValues(uint32_t color, bool fadeAlpha) {
    for (const ref::HostCall& call : ref::CallLog()) {
        for (const std::string& arg : call.args) {
            if (!arg.empty() && arg[0] != '"') {
                EXPECT_FALSE(NamesNonFinite(arg)) << call.Text();
            }
        }
    }
    const uint32_t faded = fadeAlpha ? (color & 0x00FFFFFFu) : (color & 0xFF000000u);
    for (const ref::SpriteDraw& draw : ref::SpriteDraws()) {
        EXPECT_TRUE(AllFinite(draw.position, 3));
        EXPECT_TRUE(isfinite(draw.size));
        EXPECT_TRUE(isfinite(draw.rotation));
        EXPECT_TRUE(isfinite(draw.shaderTime));
        EXPECT_TRUE(ChannelsBetween(draw.color, faded, color))
            << ref::FormatHex(draw.color) << " fades " << ref::FormatHex(color);
    }
    for (const ref::ModelDraw& draw : ref::ModelDraws()) {
        EXPECT_TRUE(AllFinite(draw.matrix, 16)) << ref::FormatMatrix(draw.matrix);
        EXPECT_TRUE(isfinite(draw.animationPosition));
        EXPECT_TRUE(isfinite(draw.time));
    }
    for (kivQEntityRef* entity : ref::WorldEntities()) {
        EXPECT_TRUE(AllFinite(entity->position, 3)) << ref::FormatVector(entity->position);
    }
    EXPECT_TRUE(ref::ShaderErrors().empty());
    EXPECT_TRUE(ref::ModelErrors().empty());
    EXPECT_EQ(ref::MatrixStackDepth(), 0);
}

// Writes straight into the variable bound to `name`, as a host does, and
// tells the class; the text form could not carry NaN or infinity.
template <typename T>
void WriteBound(kivObjClass* objClass, const char* name, T value) {
    kivParam* record = objClass->GetParam(name);
    ASSERT_NE(record, nullptr) << name;
    memcpy(record->data, &value, sizeof value);
    objClass->ParamChanged(record);
}

struct FloatWrite {
    const char* name;
    float value;
};

struct IntWrite {
    const char* name;
    int32_t value;
};

enum class Random { SEEDED, CONSTANT, SCRIPTED };

// One hostile set-up; whatever it leaves out is ordinary.
struct Hostile {
    std::string label;
    std::vector<FloatWrite> floats;
    std::vector<IntWrite> ints;
    EventTransform event = EventTransform::At(1.0f, 2.0f, 3.0f);
    std::vector<uint32_t> frames = {0, 50, 100, 100, 150, 200, 250, 200};
    Random random = Random::SEEDED;
    std::vector<uint32_t> randomValues;  // the constant first, or the script
};

// The four ways the effect draws: sprite or model, fixed or camera-facing.
struct DrawMode {
    const char* label;
    bool facing;
    bool model;
};

const DrawMode DRAW_MODES[] = {
    {"fixed sprite", false, false},
    {"facing sprite", true, false},
    {"fixed model", false, true},
    {"facing model", true, true},
};

// Ordinary settings that reach every branch: growth, both fades, a size
// spread, a turn and a roll, an animated shader.
ParamList OrdinarySettings(const DrawMode& mode) {
    ParamList params = {{"duration", "1000"},
                        {"grow", "400"},
                        {"grow_opacity", "200"},
                        {"fade_time", "300"},
                        {"size_var", "50"},
                        {"rotate", "1"},
                        {"color", "200 150 100 50"},
                        {"sprite", mode.facing ? "1" : "0"},
                        {"size", "2"}};
    if (mode.model) {
        params.push_back({"model", "blast"});
        params.push_back({"shader", "fire"});
    }
    return params;
}

// Spawns the hostile event and an ordinary one, renders before the first
// update, runs the frames, checks what the host saw, then runs frames of
// the longest length: every entity must be gone by then. Gives the number
// of draws in each mode.
std::vector<size_t> RunHostile(const Hostile& hostile) {
    std::vector<size_t> draws;
    for (const DrawMode& mode : DRAW_MODES) {
        SCOPED_TRACE(hostile.label + ", " + mode.label);
        ref::ResetHost(false);
        ref::WorldSetCamera(3.0f, 4.0f, 50.0f);
        {
            ExplosionScene scene(OrdinarySettings(mode));
            if (!scene.Ready()) {
                ADD_FAILURE() << "no class";
                return draws;
            }
            for (const FloatWrite& write : hostile.floats) {
                WriteBound(scene.Class(), write.name, write.value);
            }
            for (const IntWrite& write : hostile.ints) {
                WriteBound(scene.Class(), write.name, write.value);
            }
            if (hostile.random == Random::CONSTANT) {
                ref::RandomConstant(hostile.randomValues[0]);
            } else if (hostile.random == Random::SCRIPTED) {
                ref::RandomScript(hostile.randomValues);
            }
            ref::CallLogClear();
            scene.SpawnEvent(hostile.event);
            scene.SpawnAt(-5.0f, 0.0f, 7.0f);
            ref::WorldRender();
            test::RunFrames(hostile.frames);
            ExpectHostSawOnlyFiniteValues(scene.Effect()->color, scene.Effect()->fade_alpha != 0);
            draws.push_back(ref::SpriteDraws().size() + ref::ModelDraws().size());

            test::RunFrames(LONGEST_FRAME, 2);
            EXPECT_EQ(ref::WorldEntityCount(), 0) << "every entity retired";
        }
        EXPECT_EQ(ref::ShaderLiveCount(), 0);
        EXPECT_EQ(ref::ModelLiveCount(), 0);
    }
    return draws;
}

// Event with rows a, b, c and position p.
EventTransform Event(const float a[3], const float b[3], const float c[3], const float p[3]) {
    EventTransform event = {{a[0], a[1], a[2], 0.0f, b[0], b[1], b[2], 0.0f, c[0], c[1], c[2], 0.0f,
                             p[0], p[1], p[2], 1.0f}};
    return event;
}

// Every element of the event's rows and position set to `value`.
EventTransform Filled(float value) {
    const float v[3] = {value, value, value};
    return Event(v, v, v, v);
}

const float X[3] = {1.0f, 0.0f, 0.0f};
const float Y[3] = {0.0f, 1.0f, 0.0f};
const float Z[3] = {0.0f, 0.0f, 1.0f};
const float ZERO[3] = {0.0f, 0.0f, 0.0f};
const float AT[3] = {1.0f, 2.0f, 3.0f};

const float HOSTILE_FLOATS[] = {NOT_A_NUMBER, INF,       -INF,    0.0f,    -0.0f,
                                DENORMAL,     -DENORMAL, FLT_MAX, -FLT_MAX};
const int32_t HOSTILE_INTS[] = {0, -1, INT32_MIN, INT32_MAX};

using HostileValues = test::HostTest;

// The checks below see draws at all: without hostile values both entities
// are drawn on every frame of their life in every mode.
TEST_F(HostileValues, OrdinarySetUpIsDrawn) {
    Hostile ordinary;
    ordinary.label = "ordinary";
    std::vector<size_t> draws = RunHostile(ordinary);
    ASSERT_EQ(draws.size(), 4u);
    for (size_t i = 0; i < draws.size(); ++i) {
        // Ages 0, 0, 50, 150, 250, 400, 600 and 850 of a 1000 ms life.
        EXPECT_EQ(draws[i], 2u * 8u) << DRAW_MODES[i].label;
    }
}

TEST_F(HostileValues, FloatParameters) {
    for (const char* name : {"size", "grow_from", "height"}) {
        for (float value : HOSTILE_FLOATS) {
            Hostile hostile;
            hostile.label = std::string(name) + " " + ref::FormatFloat(value);
            hostile.floats = {{name, value}};
            RunHostile(hostile);
        }
    }
}

TEST_F(HostileValues, TimeParameters) {
    for (const char* name : {"duration", "grow", "grow_opacity", "fade_time", "size_var"}) {
        for (int32_t value : HOSTILE_INTS) {
            Hostile hostile;
            hostile.label = std::string(name) + " " + std::to_string(value);
            hostile.ints = {{name, value}};
            RunHostile(hostile);
        }
    }
    // Every window at once at the extremes.
    Hostile extremes;
    extremes.label = "all windows INT_MAX";
    extremes.ints = {{"duration", INT32_MAX},
                     {"grow", INT32_MAX},
                     {"grow_opacity", INT32_MAX},
                     {"fade_time", INT32_MAX}};
    extremes.frames = {0, 1, 2147483648u, LONGEST_FRAME};
    RunHostile(extremes);
}

TEST_F(HostileValues, EventTransforms) {
    const float nanRow[3] = {NOT_A_NUMBER, 0.0f, 0.0f};
    const float infRow[3] = {0.0f, INF, 0.0f};
    const float minusInfRow[3] = {0.0f, 0.0f, -INF};
    const float far[3] = {1e30f, -1e30f, 1e30f};
    const float denormalRow[3] = {DENORMAL, -DENORMAL, DENORMAL};
    struct Case {
        const char* label;
        EventTransform event;
        int32_t rotate;
    };
    const Case cases[] = {
        {"position NaN", Event(X, Y, Z, nanRow), 1},
        {"position infinite", Event(X, Y, Z, infRow), 1},
        {"position minus infinite", Event(X, Y, Z, minusInfRow), 1},
        {"row 0 NaN", Event(nanRow, Y, Z, AT), 3},
        {"row 1 infinite", Event(X, infRow, Z, AT), 1},
        {"row 2 minus infinite", Event(X, Y, minusInfRow, AT), 2},
        {"row 1 NaN, no turn", Event(X, nanRow, Z, AT), 0},
        {"everything NaN", Filled(NOT_A_NUMBER), 1},
        {"everything largest", Filled(FLT_MAX), 1},
        {"everything lowest", Filled(-FLT_MAX), 2},
        {"everything denormal", Filled(DENORMAL), 3},
        {"everything zero", Filled(0.0f), 1},
        {"everything minus zero", Filled(-0.0f), 2},
        {"zero turn axis, row 1", Event(X, ZERO, Z, AT), 1},
        {"zero turn axis, row 2", Event(X, Y, ZERO, AT), 2},
        {"zero turn axis, row 0", Event(ZERO, Y, Z, AT), 3},
        {"denormal axes", Event(denormalRow, denormalRow, denormalRow, AT), 1},
        {"far away", Event(X, Y, Z, far), 1},
        {"at the camera", EventTransform::At(3.0f, 3.0f, 50.0f), 0},
    };
    for (const Case& c : cases) {
        Hostile hostile;
        hostile.label = c.label;
        hostile.event = c.event;
        hostile.ints = {{"rotate", c.rotate}};
        RunHostile(hostile);
    }
}

TEST_F(HostileValues, FrameTimes) {
    struct Case {
        const char* label;
        std::vector<uint32_t> frames;
    };
    const Case cases[] = {
        {"no time passes", {0, 0, 0, 0}},
        {"one millisecond", {1, 1, 1, 1}},
        {"two to the 31", {2147483648u, 2147483648u}},
        {"longest", {LONGEST_FRAME, LONGEST_FRAME}},
        // A host whose tick counter wrapped hands out one huge difference.
        {"wrapped tick counter", {16, 4294967290u, 16, 16}},
    };
    for (const Case& c : cases) {
        for (int32_t duration : {1000, INT32_MAX}) {
            Hostile hostile;
            hostile.label = std::string(c.label) + ", duration " + std::to_string(duration);
            hostile.frames = c.frames;
            hostile.ints = {{"duration", duration}};
            RunHostile(hostile);
        }
    }
}

TEST_F(HostileValues, RandomValues) {
    for (uint32_t value : {0u, 32767u, 32768u, 4294967295u}) {
        for (int32_t sizeVar : {50, INT32_MAX}) {
            Hostile hostile;
            hostile.label =
                "random " + std::to_string(value) + ", size_var " + std::to_string(sizeVar);
            hostile.random = Random::CONSTANT;
            hostile.randomValues = {value};
            hostile.ints = {{"size_var", sizeVar}};
            RunHostile(hostile);
        }
    }
    // Turn, size and roll of one spawn each from another extreme.
    Hostile mixed;
    mixed.label = "scripted extremes";
    mixed.random = Random::SCRIPTED;
    mixed.randomValues = {4294967295u, 0u, 32768u, 32767u, 2147483648u, 1u};
    mixed.ints = {{"size_var", INT32_MIN}};
    RunHostile(mixed);
}

// A derived class's InitEntity may fill the record with anything; the draw
// still hands the host nothing non-finite.
TEST_F(HostileValues, RecordValuesOfAnyMagnitude) {
    struct Case {
        const char* label;
        float roll;
        float sizeScale;
    };
    const Case cases[] = {
        {"roll 1e30", 1e30f, 1.0f},
        {"roll largest", FLT_MAX, 1.0f},
        {"roll NaN", NOT_A_NUMBER, 1.0f},
        {"roll infinite", INF, 1.0f},
        {"size factor NaN", 0.5f, NOT_A_NUMBER},
        {"size factor largest", 0.5f, FLT_MAX},
        {"size factor infinite", 0.5f, -INF},
    };
    for (const Case& c : cases) {
        for (const DrawMode& mode : DRAW_MODES) {
            SCOPED_TRACE(std::string(c.label) + ", " + mode.label);
            ref::ResetHost(false);
            ref::WorldSetCamera(3.0f, 4.0f, 50.0f);
            ExplosionScene scene(OrdinarySettings(mode));
            ASSERT_TRUE(scene.Ready());
            kivQEntityRef* entity = scene.SpawnAt(1.0f, 2.0f, 3.0f);
            ASSERT_NE(entity, nullptr);
            RecordOf(entity)->roll = c.roll;
            RecordOf(entity)->sizeScale = c.sizeScale;
            ref::CallLogClear();
            test::RunFrames({0, 100, 300, 300});
            ExpectHostSawOnlyFiniteValues(CONFIGURED_COLOR, false);
            test::RunFrames(LONGEST_FRAME, 2);
            EXPECT_EQ(ref::WorldEntityCount(), 0);
        }
    }
}

// Texts of every length around the fields' sizes, through the class's own
// setters and its bound text variables: the fields stay terminated and cut,
// the host receives the cut names, and the listing and the autosave carry
// them whole.
class HostileTexts : public test::FileTest {
protected:
    // A path of exactly `length` characters inside the test's folder.
    std::string PathOfLength(size_t length) const {
        return PathOf(std::string(length - PathOf("").size(), 'f'));
    }
};

const size_t NAME_CAP = KIV_NAME_SIZE - 1;
const size_t PATH_CAP = KIV_PATH_SIZE - 1;

// The lengths tried around a field holding `cap` characters.
std::vector<size_t> LengthsAround(size_t cap) {
    return {0, cap - 1, cap, cap + 1, 65536};
}

TEST_F(HostileTexts, EveryTextFieldOfTheClass) {
    enum class Field { NAME, FILE, MODULE, SET_MODULE, MODEL, SHADER };
    struct Case {
        const char* label;
        Field field;
        size_t cap;
    };
    const Case cases[] = {
        {"Setup name", Field::NAME, NAME_CAP},     {"Setup file", Field::FILE, PATH_CAP},
        {"Setup module", Field::MODULE, NAME_CAP}, {"SetModule", Field::SET_MODULE, NAME_CAP},
        {"model", Field::MODEL, PATH_CAP},         {"shader", Field::SHADER, PATH_CAP},
    };
    for (const Case& c : cases) {
        for (size_t length : LengthsAround(c.cap)) {
            SCOPED_TRACE(std::string(c.label) + ", " + std::to_string(length) + " characters");
            ref::ResetHost(false);
            std::string given(length, c.field == Field::MODEL ? 'm' : 'x');
            if (c.field == Field::FILE && length > 0) {
                // A real path, so the module's own file lands in the test folder.
                given = length <= c.cap ? PathOfLength(length)
                                        : PathOfLength(c.cap) + std::string(length - c.cap, 'f');
            }
            // Texts are cut to fit; a path is kept whole or not at all.
            const std::string kept =
                c.field == Field::FILE
                    ? (given.size() <= c.cap ? given : std::string())
                    : given.substr(0, given.size() < c.cap ? given.size() : c.cap);
            ExplosionScene scene({{"sprite", "1"}, {"duration", "500"}});
            ASSERT_TRUE(scene.Ready());
            kivExplodeClass* effect = scene.Effect();
            kivObjClass* objClass = scene.Class();
            objClass->Setup("n", "", "m", nullptr);
            const char* field = nullptr;
            switch (c.field) {
                case Field::NAME:
                    objClass->Setup(given.c_str(), "", "m", nullptr);
                    field = objClass->GetName();
                    break;
                case Field::FILE:
                    objClass->Setup("n", given.c_str(), "m", nullptr);
                    field = objClass->file;
                    break;
                case Field::MODULE:
                    objClass->Setup("n", "", given.c_str(), nullptr);
                    field = objClass->GetModule();
                    break;
                case Field::SET_MODULE:
                    objClass->SetModule(given.c_str());
                    field = objClass->GetModule();
                    break;
                case Field::MODEL:
                    EXPECT_TRUE(test::SetParam(objClass, "model", given));
                    field = effect->model;
                    break;
                case Field::SHADER:
                    EXPECT_TRUE(test::SetParam(objClass, "shader", given));
                    field = effect->shader;
                    break;
            }
            EXPECT_EQ(std::string(field), kept);
            // The neighbours are untouched.
            EXPECT_STREQ(objClass->GetName(), c.field == Field::NAME ? kept.c_str() : "n");
            EXPECT_EQ(objClass->next, nullptr);
            EXPECT_EQ(objClass->paramCount, 15);
            EXPECT_EQ(effect->duration, 500);

            // The host is handed the cut name.
            if (c.field == Field::MODEL) {
                EXPECT_EQ(ref::ModelName(effect->modelHandle), kept);
            } else if (c.field == Field::SHADER) {
                EXPECT_EQ(ref::ShaderName(effect->shaderHandle), kept);
            }

            for (int i = 0; i < objClass->paramCount; ++i) {
                char listed[KIV_TEXT_SIZE + 16];
                memset(listed, '#', sizeof listed);
                objClass->GetParam(i)->ToString(listed);
                EXPECT_LT(strlen(listed), (size_t)KIV_TEXT_SIZE);
                EXPECT_EQ(listed[KIV_TEXT_SIZE], '#') << "past the caller's buffer";
            }
            // The listing and the autosave, line by line, in sorted order.
            const std::string model = c.field == Field::MODEL ? kept : "";
            const std::string shader = c.field == Field::SHADER ? kept : "white";
            const std::vector<std::pair<std::string, std::string>> values = {
                {"animated", "1"},        {"color", "255 255 255 255"},
                {"duration", "500"},      {"fade_alpha", "0"},
                {"fade_time", "0"},       {"grow", "0"},
                {"grow_from", "0.25000"}, {"grow_opacity", "0"},
                {"height", "0.00000"},    {"model", model},
                {"rotate", "1"},          {"shader", shader},
                {"size", "1.00000"},      {"size_var", "0"},
                {"sprite", "1"},
            };
            const bool moduleSet = c.field == Field::MODULE || c.field == Field::SET_MODULE;
            std::string listing;
            std::string autosave =
                "// *** Module autosave ***\nmodule = " + (moduleSet ? kept : "m");
            for (size_t i = 0; i < values.size(); ++i) {
                char number[8];
                snprintf(number, sizeof number, "\n%2d: ", (int)(i + 1));
                listing += number + values[i].first + " = " + values[i].second;
                autosave += values[i].second.empty()
                                ? "\n//" + values[i].first + " = "
                                : "\n" + values[i].first + " = " + values[i].second;
            }
            ref::ConsoleClear();
            objClass->PrintParams();
            EXPECT_EQ(ref::ConsoleText(), listing);
            const std::string target = PathOfLength(200);
            ASSERT_EQ(objClass->Save(target.c_str()), 1);
            const std::string saved = ReadBytes(target);
            EXPECT_EQ(saved, TextLines(autosave));
            remove(target.c_str());

            // The module's own file: saved when its path was kept whole,
            // and a backup name that would not fit is refused.
            if (c.field == Field::FILE) {
                EXPECT_EQ(objClass->Save(nullptr), kept.empty() ? 0 : 1);
                if (!kept.empty()) {
                    EXPECT_EQ(ReadBytes(kept), saved);
                    EXPECT_EQ(objClass->Backup(), 0) << "no room for the time stamp";
                    remove(kept.c_str());
                }
            }
            scene.SpawnAt(1.0f, 2.0f, 3.0f);
            test::RunFrames(100, 3);
            ExpectHostSawOnlyFiniteValues(effect->color, false);
        }
    }
    EXPECT_TRUE(FolderContents().empty());
}

}  // namespace
