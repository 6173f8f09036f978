// The explosion class object as the host configures it: its parameters and
// defaults, Create, the shared shader and model held from the first
// reference to the last, parameter changes, and its tracked allocation.
#include <gtest/gtest.h>

#include <stdio.h>

#include <fstream>
#include <sstream>

#include "code/customs/cusExplode/cusExplode.h"
#include "tests/support/ExplodeHost.h"
#include "tests/support/FaultPlatform.h"
#include "tests/support/HostFixture.h"
#include "tests/support/LineEnd.h"
#include "tools/hostkit/PluginModule.h"

namespace {

using test::GetParamText;
using test::SetParam;

// Each test gets one class object made by the entry point of the loaded plugin module, as a host
// would get it. The object arrives without Create having run and with no reference held, so a test
// that needs the sorted table or the white shader calls Create itself, and one that needs live
// handles calls AddRef.
class ExplodeClass : public test::HostTest {
protected:
    // A failed ASSERT returns from here at once and leaves objClass_ null, which TearDown accepts.
    void SetUp() override {
        HostTest::SetUp();
        std::string error;
        ASSERT_TRUE(plugin_.Open(KIV_PLUGIN_PATH, &error)) << error;
        objClass_ = plugin_.CreateObjClass();
        ASSERT_NE(objClass_, nullptr);
    }

    // Deleting the class gives back no shader or model, so the references are first released down
    // to zero, the last of them destroying both. A null pointer means that SetUp failed or that
    // the test deleted the object itself. The base class is torn down last, once nothing is held
    // any more.
    void TearDown() override {
        while (objClass_ != nullptr && objClass_->GetRefCount() > 0) {
            objClass_->Release();
        }
        delete objClass_;
        HostTest::TearDown();
    }

    // The cast is unchecked. It holds because the plugin's entry point makes a kivExplodeClass.
    kivExplodeClass* Explode() { return static_cast<kivExplodeClass*>(objClass_); }

    // As a member it outlives TearDown, so the module object still exists while the class, whose
    // code lies in that module, is deleted.
    hostkit::PluginModule plugin_;
    kivObjClass* objClass_ = nullptr;
};

// The text is the value as GetParamText writes it, which is why floats carry five decimals and a
// colour is four numbers.
struct ParamDefault {
    const char* name;
    int32_t type;
    const char* text;
};

// The order counts: entry i is held against GetParam(i) before any sort, and again after a Create
// that does not sort.
const ParamDefault REGISTERED[] = {
    {"model", PARAM_STRING, ""},
    {"shader", PARAM_STRING, ""},
    {"duration", PARAM_INT, "0"},
    {"sprite", PARAM_INT, "0"},
    {"rotate", PARAM_INT, "1"},
    {"size", PARAM_FLOAT, "1.00000"},
    {"grow_from", PARAM_FLOAT, "0.25000"},
    {"grow", PARAM_INT, "0"},
    {"grow_opacity", PARAM_INT, "0"},
    {"size_var", PARAM_INT, "0"},
    {"color", PARAM_COLOR, "255 255 255 255"},
    {"fade_time", PARAM_INT, "0"},
    {"fade_alpha", PARAM_INT, "0"},
    {"height", PARAM_FLOAT, "0.00000"},
    {"animated", PARAM_INT, "1"},
};

// Runs before Create, so the records stand in registration order and shader is still empty; Create
// would have turned it into "white".
TEST_F(ExplodeClass, RegistersFifteenParametersWithDefaults) {
    EXPECT_EQ(objClass_->paramCount, 15);
    for (int i = 0; i < 15; ++i) {
        const ParamDefault& expected = REGISTERED[i];
        kivParam* record = objClass_->GetParam(i);
        ASSERT_NE(record, nullptr) << i;
        EXPECT_STREQ(record->name, expected.name) << i;
        EXPECT_EQ(record->type, expected.type) << expected.name;
        EXPECT_EQ(record->extra, (intptr_t)-1) << expected.name;
        EXPECT_EQ(GetParamText(objClass_, expected.name), expected.text) << expected.name;
    }
    EXPECT_EQ(Explode()->shaderHandle, nullptr);
    EXPECT_EQ(Explode()->modelHandle, nullptr);
    EXPECT_EQ(objClass_->GetRefCount(), 0);
}

// Each record points straight at a field of the class, so a value set through the record is at
// once the value the class reads. The last two lines follow one such write, "250" arriving in
// grow_opacity as the number 250.
TEST_F(ExplodeClass, RecordsAreBoundToTheFields) {
    kivExplodeClass* explode = Explode();
    EXPECT_EQ(objClass_->GetParam("model")->data, explode->model);
    EXPECT_EQ(objClass_->GetParam("size_var")->data, &explode->size_var);
    EXPECT_EQ(objClass_->GetParam("color")->data, &explode->color);
    EXPECT_EQ(objClass_->GetParam("animated")->data, &explode->animated);
    ASSERT_TRUE(SetParam(objClass_, "grow_opacity", "250"));
    EXPECT_EQ(explode->grow_opacity, 250);
}

// The leak tracker files a block under the name and line given when it was allocated. A failed
// allocation of the class is reported under the same place, so a change of that line number has to
// be made in both expectations.
TEST_F(ExplodeClass, IsTrackedUnderItsEntryPoint) {
    std::vector<ref::LiveBlock> blocks = ref::MemLeakLiveBlocks();
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.front().block, (const void*)objClass_);
    EXPECT_EQ(blocks.front().file, "cusExplode");
    EXPECT_EQ(blocks.front().line, 282);
}

// Alphabetical, with a name that begins another one first: "grow" before "grow_from", "size"
// before "size_var". The autosave lists its parameters in this order too.
const char* const SORTED[] = {"animated", "color",     "duration",     "fade_alpha", "fade_time",
                              "grow",     "grow_from", "grow_opacity", "height",     "model",
                              "rotate",   "shader",    "size",         "size_var",   "sprite"};

// The flags are left as the entry point set them, and the sort shows that bit 0 is on by default.
// The white shader is filled in because neither a shader nor a model has been named.
TEST_F(ExplodeClass, CreateSortsAndNamesTheWhiteShader) {
    EXPECT_EQ(objClass_->Create(), 0);
    for (int i = 0; i < 15; ++i) {
        ASSERT_NE(objClass_->GetParam(i), nullptr);
        EXPECT_STREQ(objClass_->GetParam(i)->name, SORTED[i]);
    }
    EXPECT_STREQ(Explode()->shader, "white");
    EXPECT_STREQ(Explode()->model, "");
}

// Only with bit 0 of the module's flags does Create sort the table; the
// white shader is named either way.
TEST_F(ExplodeClass, CreateSortsOnlyWithFlagsBit0) {
    // The rows 0xFE and 0xFF differ in bit 0 alone, and only the second sorts, so the other bits
    // have no say.
    struct Case {
        uint8_t flags;
        bool sorts;
    } cases[] = {{0x00, false}, {0x02, false}, {0xFE, false}, {0x01, true}, {0xFF, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << (int)c.flags);
        // Every row takes a new object, since a table once sorted would stay so for the next row.
        // No reference is taken on it, so a plain delete is enough.
        kivObjClass* objClass = plugin_.CreateObjClass();
        ASSERT_NE(objClass, nullptr);
        objClass->flags = c.flags;
        EXPECT_EQ(objClass->Create(), 0);
        EXPECT_STREQ(static_cast<kivExplodeClass*>(objClass)->shader, "white");
        ASSERT_EQ(objClass->paramCount, 15);
        for (int i = 0; i < 15; ++i) {
            ASSERT_NE(objClass->GetParam(i), nullptr);
            EXPECT_STREQ(objClass->GetParam(i)->name, c.sorts ? SORTED[i] : REGISTERED[i].name)
                << i;
        }
        delete objClass;
    }
}

// A named model keeps Create from filling in "white". With the shader name still empty, the first
// reference makes no shader, and the log holds the two model calls alone.
TEST_F(ExplodeClass, CreateKeepsAnEmptyShaderWhenAModelIsNamed) {
    ASSERT_TRUE(SetParam(objClass_, "model", "ring"));
    objClass_->Create();
    EXPECT_STREQ(Explode()->shader, "");
    ref::CallLogClear();
    objClass_->AddRef();
    EXPECT_EQ(ref::CallLogFunctions(),
              (std::vector<std::string>{"kivQModel_LoadModel", "kivQModel_EnableAnimation"}));
    EXPECT_EQ(ref::CallLog()[0].Text(), "kivQModel_LoadModel(\"ring\", ptr, 0, 0)");
    // The 0 is passed although the animated parameter has its default of 1, so this call does not
    // follow that parameter.
    EXPECT_EQ(ref::CallLog()[1].Text(), "kivQModel_EnableAnimation(model#1, 0)");
    EXPECT_EQ(Explode()->shaderHandle, nullptr);
    EXPECT_NE(Explode()->modelHandle, nullptr);
}

// A model the host cannot load leaves a null handle, and the animation is
// still switched off for it, with the null handle.
TEST_F(ExplodeClass, AnimationIsSwitchedOffAlsoForAModelThatDidNotLoad) {
    // The two rows fail in different ways: the first names a model the host does not have, the
    // second a model it can load but is told to refuse.
    struct Case {
        const char* name;
        bool hostFails;
    } cases[] = {{"missing_blast", false}, {"ring", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetParam(objClass_, "model", c.name));
        objClass_->Create();
        // Set before AddRef, because the model is loaded by the first reference and not by Create.
        ref::ModelFailLoading(c.hostFails);
        ref::CallLogClear();
        objClass_->AddRef();
        EXPECT_EQ(Explode()->modelHandle, nullptr);
        std::vector<std::string> calls;
        for (const ref::HostCall& call : ref::CallLog()) {
            calls.push_back(call.Text());
        }
        EXPECT_EQ(calls, (std::vector<std::string>{
                             "kivQModel_LoadModel(\"" + std::string(c.name) + "\", ptr, 0, 0)",
                             "kivQModel_EnableAnimation(null, 0)"}));
        // Brings the count back to zero, so that the AddRef of the next round is a first reference
        // again and loads anew.
        objClass_->Release();
        ref::ModelFailLoading(false);
    }
}

// Only the steps from zero to one and from one to zero reach the host. In both directions the
// shader is handled before the model.
TEST_F(ExplodeClass, FirstReferenceAcquiresAndLastReleasesInReverse) {
    ASSERT_TRUE(SetParam(objClass_, "model", "ring"));
    ASSERT_TRUE(SetParam(objClass_, "shader", "fire"));
    objClass_->Create();
    ref::CallLogClear();
    objClass_->AddRef();
    objClass_->AddRef();
    // The count goes 1, 2, 1 here. Neither the second AddRef nor this Release touches zero, so the
    // log shows a single acquisition.
    objClass_->Release();
    EXPECT_EQ(ref::CallLogFunctions(),
              (std::vector<std::string>{"kivQShader_CreateShader", "kivQModel_LoadModel",
                                        "kivQModel_EnableAnimation"}));
    EXPECT_EQ(ref::ShaderLiveCount(), 1);
    EXPECT_EQ(ref::ModelLiveCount(), 1);

    ref::CallLogClear();
    objClass_->Release();
    EXPECT_EQ(ref::CallLogFunctions(),
              (std::vector<std::string>{"kivQShader_DestroyShader", "kivQModel_DestroyModel"}));
    EXPECT_EQ(Explode()->shaderHandle, nullptr);
    EXPECT_EQ(Explode()->modelHandle, nullptr);

    ref::CallLogClear();
    // A Release too many leaves the count at zero and calls nothing, so the handles are not
    // destroyed twice.
    objClass_->Release();
    EXPECT_TRUE(ref::CallLog().empty());
    EXPECT_EQ(objClass_->GetRefCount(), 0);
}

// The last Release makes both destroy calls without asking whether a shader or model was ever
// made.
TEST_F(ExplodeClass, LastReleaseDestroysEvenWhenNothingWasNamed) {
    objClass_->AddRef();  // no Create: neither shader nor model named
    ref::CallLogClear();
    objClass_->Release();
    EXPECT_EQ(ref::CallLogFunctions(),
              (std::vector<std::string>{"kivQShader_DestroyShader", "kivQModel_DestroyModel"}));
}

// The third argument of the call is the shader's type: 0 when sprite is 0, and 4 for the other
// values tried, the negative one included. The parameter is read when the shader is made, so each
// round releases its reference to have the next one make it again.
TEST_F(ExplodeClass, ShaderTypeFollowsSpriteWhenMade) {
    struct Case {
        const char* sprite;
        const char* type;
    };
    for (Case c : {Case{"0", "0"}, Case{"1", "4"}, Case{"-3", "4"}}) {
        ASSERT_TRUE(SetParam(objClass_, "sprite", c.sprite));
        objClass_->Create();
        ref::CallLogClear();
        objClass_->AddRef();
        ASSERT_FALSE(ref::CallLog().empty());
        EXPECT_EQ(ref::CallLog()[0].Text(),
                  std::string("kivQShader_CreateShader(\"white\", 0, ") + c.type + ", ptr, 0)")
            << "sprite " << c.sprite;
        objClass_->Release();
    }
}

TEST_F(ExplodeClass, PrintsNoCreationMessage) {
    objClass_->Setup("boom", "", "", nullptr);
    objClass_->Create();
    // Cleared after Create, so that only what AddRef prints would count.
    ref::ConsoleClear();
    objClass_->AddRef();
    EXPECT_EQ(ref::ConsoleText(), "");
}

// ParamChanged recognises the parameter by the record's name without regard to case. Under a held
// reference it destroys the old shader and then makes the new one, two calls in all, and one
// shader stays alive.
TEST_F(ExplodeClass, ShaderChangeRemakesItUnderAReferenceInAnyCase) {
    objClass_->Create();
    objClass_->AddRef();
    for (const char* name : {"shader", "Shader", "SHADER"}) {
        char text[KIV_PATH_SIZE] = "smoke";
        // This record is bound to the local text, not to the class's field, so the field has to be
        // written by hand on the next line. The six bytes are the five letters of the name and its
        // terminator.
        kivParam probe(name, text, -1);
        memcpy(Explode()->shader, "smoke", 6);
        ref::CallLogClear();
        objClass_->ParamChanged(&probe);
        ASSERT_EQ(ref::CallLog().size(), 2u) << name;
        EXPECT_EQ(ref::CallLog()[0].function, "kivQShader_DestroyShader") << name;
        EXPECT_EQ(ref::CallLog()[1].args[0], "\"smoke\"") << name;
        EXPECT_EQ(ref::ShaderLiveCount(), 1) << name;
    }
}

// The white shader is filled in by Create alone. A name emptied later stays empty, and the handle
// stays null.
TEST_F(ExplodeClass, EmptiedShaderIsDestroyedAndNotRemade) {
    objClass_->Create();
    objClass_->AddRef();
    ref::CallLogClear();
    ASSERT_TRUE(SetParam(objClass_, "shader", ""));
    EXPECT_EQ(ref::CallLogFunctions(), std::vector<std::string>{"kivQShader_DestroyShader"});
    EXPECT_EQ(Explode()->shaderHandle, nullptr);
}

// Only the model is exchanged; the shader is left alone. The animation setting belongs to the
// loaded model, so it is switched off again after each load.
TEST_F(ExplodeClass, ModelChangeReloadsAndSwitchesAnimationOff) {
    ASSERT_TRUE(SetParam(objClass_, "model", "ring"));
    objClass_->Create();
    objClass_->AddRef();
    ref::CallLogClear();
    ASSERT_TRUE(SetParam(objClass_, "model", "debris"));
    EXPECT_EQ(ref::CallLogFunctions(),
              (std::vector<std::string>{"kivQModel_DestroyModel", "kivQModel_LoadModel",
                                        "kivQModel_EnableAnimation"}));
    EXPECT_EQ(ref::ModelName(Explode()->modelHandle), "debris");
    EXPECT_EQ(ref::ModelLiveCount(), 1);
}

// Even sprite, which decides the shader's type, causes no reload, because the type is settled when
// the shader is made. ParamChanged is called directly here, without new values.
TEST_F(ExplodeClass, OtherChangesReloadNothing) {
    objClass_->Create();
    objClass_->AddRef();
    kivQShaderHandle before = Explode()->shaderHandle;
    ref::CallLogClear();
    for (const char* name : {"sprite", "size", "duration", "color"}) {
        objClass_->ParamChanged(objClass_->GetParam(name));
    }
    EXPECT_TRUE(ref::CallLog().empty());
    EXPECT_EQ(Explode()->shaderHandle, before);
    EXPECT_EQ(ref::ShaderType(before), 0);  // made before sprite changed
}

// Nobody would destroy a shader remade while no reference is held, so the
// change only lets go of the old one; the next first reference makes it.
TEST_F(ExplodeClass, ChangeWithoutReferenceLeavesNothingBehind) {
    ASSERT_TRUE(SetParam(objClass_, "model", "ring"));
    ASSERT_TRUE(SetParam(objClass_, "shader", "fire"));
    EXPECT_EQ(ref::ShaderLiveCount(), 0);
    EXPECT_EQ(ref::ModelLiveCount(), 0);
    objClass_->Create();
    // The first reference takes up the names set earlier, and both handles appear only now.
    objClass_->AddRef();
    EXPECT_EQ(ref::ShaderLiveCount(), 1);
    EXPECT_EQ(ref::ModelLiveCount(), 1);
    objClass_->Release();
    EXPECT_EQ(ref::ShaderLiveCount(), 0);
    EXPECT_EQ(ref::ModelLiveCount(), 0);
}

// The destructor makes no shader or model call, only calls to the leak tracker. Whoever owns the
// class must therefore release every reference before deleting it, as TearDown does.
TEST_F(ExplodeClass, DeletingWithReferencesHeldReleasesNoHandle) {
    AllowLiveHandles();
    objClass_->Create();
    objClass_->AddRef();
    ref::CallLogClear();
    delete objClass_;
    // Keeps TearDown from releasing and deleting the object a second time.
    objClass_ = nullptr;
    for (const std::string& function : ref::CallLogFunctions()) {
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix.
        EXPECT_TRUE(function.rfind("kivMemLeak_", 0) == 0) << function;
    }
    EXPECT_EQ(ref::ShaderLiveCount(), 1);
    ref::ShaderReset();
}

// CreateObj takes a reference for the instance, and deleting the instance gives it back. Two
// instances share one shader, which goes with the second delete. Instances have to be deleted
// before their class.
TEST_F(ExplodeClass, InstancesHoldReferences) {
    objClass_->Create();
    kivObj* first = objClass_->CreateObj();
    kivObj* second = objClass_->CreateObj();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(objClass_->GetRefCount(), 2);
    EXPECT_EQ(ref::CallLogCount("kivQShader_CreateShader"), 1u);
    delete first;
    delete second;
    EXPECT_EQ(objClass_->GetRefCount(), 0);
    EXPECT_EQ(ref::ShaderLiveCount(), 0);
}

// The type name is compared without regard to case. A request for a static entity is answered with
// E_FAIL.
TEST_F(ExplodeClass, IsACustomClassWithoutStaticEntities) {
    EXPECT_EQ(objClass_->Identify("custom"), 1);
    EXPECT_EQ(objClass_->Identify("CUSTOM"), 1);
    EXPECT_EQ(objClass_->Identify("model"), 0);
    EXPECT_EQ(static_cast<kivCustomClass*>(objClass_)->CreateCustomStatic(nullptr, nullptr),
              E_FAIL);
}

// Create runs before the save, which is why the lines are sorted and the shader reads "white". A
// parameter with empty text is written as a comment line, as model is here, and the last line has
// no line end. The file is read as binary so that its line ends are compared as they were written.
TEST_F(ExplodeClass, AutosaveOfTheDefaults) {
    objClass_->Setup("explosion", "", "cusExplode", nullptr);
    objClass_->Create();
    std::string path = testing::TempDir() + "explode_defaults.txt";
    ASSERT_EQ(objClass_->Save(path.c_str()), 1);
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), test::TextLines("// *** Module autosave ***\n"
                                             "module = cusExplode\n"
                                             "animated = 1\n"
                                             "color = 255 255 255 255\n"
                                             "duration = 0\n"
                                             "fade_alpha = 0\n"
                                             "fade_time = 0\n"
                                             "grow = 0\n"
                                             "grow_from = 0.25000\n"
                                             "grow_opacity = 0\n"
                                             "height = 0.00000\n"
                                             "//model = \n"
                                             "rotate = 1\n"
                                             "shader = white\n"
                                             "size = 1.00000\n"
                                             "size_var = 0\n"
                                             "sprite = 0"));
    remove(path.c_str());
}

// The effect linked statically, so single platform operations can fail.
class ExplodeClassMemory : public test::HostTest {};

// The constructor's own allocations go through HeapAlloc, so a count of zero shows that it never
// ran on the missing block. The tracker still reports the failure, with the size asked for and the
// place.
TEST_F(ExplodeClassMemory, FailedClassAllocationGivesNullAndRunsNoConstructor) {
    test::FaultPlatform platform;
    platform.FailAt(test::PlatformOperation::GlobalAlloc, 1);
    EXPECT_EQ(CreateObjClass(), nullptr);
    EXPECT_EQ(platform.Calls(test::PlatformOperation::HeapAlloc), 0u);
    std::vector<ref::FailedAllocation> failures = ref::MemLeakFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].size, (uint32_t)sizeof(kivExplodeClass));
    EXPECT_EQ(failures[0].file, "cusExplode");
    EXPECT_EQ(failures[0].line, 282);
}

// Every allocation of the class's construction fails in turn, alone and
// together with all later ones; the class must stay whole and usable.
TEST_F(ExplodeClassMemory, EveryConstructionAllocationMayFail) {
    // A passing EXPECT adds no part to the test result, so an unchanged part count after a round
    // means that the round was clean.
    const ::testing::TestResult* result =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int points = 0;
    int clean = 0;
    for (test::PlatformOperation operation :
         {test::PlatformOperation::GlobalAlloc, test::PlatformOperation::HeapAlloc}) {
        for (bool andAfter : {false, true}) {
            // The loop has no upper bound and ends itself at the first k that construction does
            // not reach. With three calls, for example, k runs from 1 to 4 and the fourth round
            // breaks off.
            for (uint64_t k = 1;; ++k) {
                const int partsBefore = result->total_part_count();
                // A new platform each round starts the call counts at zero.
                test::FaultPlatform platform;
                platform.FailAt(operation, k, andAfter);
                kivObjClass* objClass = CreateObjClass();
                // Read before Create and AddRef, so that only calls made during construction
                // count.
                bool reached = platform.Calls(operation) >= k;
                if (objClass != nullptr) {
                    // The table may end up shorter when a record could not be allocated, but it
                    // must have no null entry below paramCount.
                    for (int32_t i = 0; i < objClass->paramCount; ++i) {
                        EXPECT_NE(objClass->GetParam(i), nullptr) << "k " << k;
                    }
                    objClass->Create();
                    objClass->AddRef();
                    objClass->PrintParams();
                    objClass->Release();
                    // Only a construction without a failure has to hold all fifteen parameters.
                    if (!reached) {
                        EXPECT_EQ(objClass->paramCount, 15);
                    }
                    delete objClass;
                }
                EXPECT_EQ(platform.OutstandingBytes(), 0) << "k " << k;
                EXPECT_EQ(ref::MemLeakLiveBlocks().size(), 0u) << "k " << k;
                if (!reached) {
                    break;
                }
                ++points;
                clean += result->total_part_count() == partsBefore ? 1 : 0;
            }
        }
    }
    // Guards against loops that end at once because the injected failures never reached the class.
    EXPECT_GT(points, 15);
    printf("%d of %d failure points: no crash, 0 bytes leaked, object still usable\n", clean,
           points);
}

}  // namespace
