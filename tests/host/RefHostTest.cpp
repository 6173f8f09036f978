// Tests of the reference host: the engine services the plug-in relies on
// (handle release, entity lifetime inside callbacks, one frame time per frame,
// the random source, console, leak tracker) and the call log's text forms.
#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/gvKernel.h"
#include "host/gvMemLeak.h"
#include "host/gvModel.h"
#include "host/gvWorld.h"
#include "host/gvsh.h"
#include "host/reference/RefHost.h"

namespace {

// These casts let tests keep plain float arrays while the host takes its own vector and matrix
// types. Nothing is copied, so output written by the host lands in the caller's array, which needs
// at least 3 floats for a vector and 16 for a matrix.
const D3DXVECTOR3* AsVector(const float* xyz) {
    return reinterpret_cast<const D3DXVECTOR3*>(xyz);
}
D3DXVECTOR3* AsVector(float* xyz) {
    return reinterpret_cast<D3DXVECTOR3*>(xyz);
}
const Matrix4* AsMatrix(const float* m) {
    return reinterpret_cast<const Matrix4*>(m);
}

std::string LastCallText() {
    const std::vector<ref::HostCall>& log = ref::CallLog();
    // Calling back() on an empty vector is undefined, so an empty log gives an empty string.
    return log.empty() ? std::string() : log.back().Text();
}

// Resets the host on both sides of each test, so counts, numbering and scripted values start fresh
// and a test that stops at a failed ASSERT leaves nothing behind for the next.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override { ref::ResetHost(); }
    void TearDown() override { ref::ResetHost(); }
};

// Release of shader and model handles through the handle's address.

struct ShaderKind {
    using Handle = kivQShaderHandle;
    static Handle Make() {
        // Starts as null because the host reports success through this variable. A refused
        // creation therefore returns null to the caller.
        Handle handle = nullptr;
        kivQShader_CreateShader("white", 0, DEFAULT_TYPE_SPRITE, &handle, 0);
        return handle;
    }
    static void Destroy(Handle* handle) { kivQShader_DestroyShader(handle); }
    static int Live() { return ref::ShaderLiveCount(); }
    static uint64_t Destroyed() { return ref::ShaderDestroyedCount(); }
    static size_t Errors() { return ref::ShaderErrors().size(); }
};

// Offers the same static functions as ShaderKind, so the typed tests below can run unchanged on
// either kind of handle. A further kind needs the same set of functions and an entry in
// HandleKinds.
struct ModelKind {
    using Handle = kivQModelHandle;
    static Handle Make() {
        Handle handle = nullptr;
        kivQModel_LoadModel("crate", &handle, 0, 0);
        return handle;
    }
    static void Destroy(Handle* handle) { kivQModel_DestroyModel(handle); }
    static int Live() { return ref::ModelLiveCount(); }
    static uint64_t Destroyed() { return ref::ModelDestroyedCount(); }
    static size_t Errors() { return ref::ModelErrors().size(); }
};

template <typename Kind>
class HandleRelease : public HostTest {};
using HandleKinds = ::testing::Types<ShaderKind, ModelKind>;
// Instantiates each HandleRelease test once per type in HandleKinds. Inside a test, TypeParam is
// the kind being tested.
TYPED_TEST_SUITE(HandleRelease, HandleKinds);

// Null is an ordinary argument here, not misuse: it raises neither the error count nor the count
// of destroyed handles.
TYPED_TEST(HandleRelease, NullHandleIsAcceptedAndStaysNull) {
    typename TypeParam::Handle handle = nullptr;
    TypeParam::Destroy(&handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(TypeParam::Destroyed(), 0u);
    EXPECT_EQ(TypeParam::Errors(), 0u);
}

TYPED_TEST(HandleRelease, LiveHandleIsReleasedOnceAndLeftNull) {
    typename TypeParam::Handle handle = TypeParam::Make();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(TypeParam::Live(), 1);

    TypeParam::Destroy(&handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(TypeParam::Live(), 0);

    // The first release set the variable to null, so this second one counts as a release of null.
    // That is why the destroyed count stays at 1 and no error is recorded.
    TypeParam::Destroy(&handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(TypeParam::Destroyed(), 1u);
    EXPECT_EQ(TypeParam::Errors(), 0u);
}

TYPED_TEST(HandleRelease, ForeignHandleIsReportedAndNotFreed) {
    // A real handle is kept alive so that the live count has something to lose. It must still be 1
    // after the foreign handle was refused.
    typename TypeParam::Handle kept = TypeParam::Make();
    int notAHandle = 0;
    auto handle = reinterpret_cast<typename TypeParam::Handle>(&notAHandle);
    TypeParam::Destroy(&handle);  // freeing a stack address would abort under ASan
    // The variable is cleared even though the handle was rejected, so a caller cannot present the
    // same bad value twice.
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(TypeParam::Errors(), 1u);
    EXPECT_EQ(TypeParam::Live(), 1);
    EXPECT_EQ(TypeParam::Destroyed(), 0u);
    TypeParam::Destroy(&kept);
}

// Making shaders and models.

struct MakeCase {
    const char* what;
    // Makes the host refuse creation whatever the name is. Without it, the name alone decides the
    // outcome.
    bool forcedFailure;
    const char* name;
    // Shader and model have separate expectations because the two disagree on an absent model: for
    // "missing_mesh" the shader is made and the model is refused.
    bool shaderMade;
    bool modelLoaded;
};

const MakeCase MAKE_CASES[] = {
    {"plain name", false, "explosion", true, true},
    {"forced failure", true, "explosion", false, false},
    {"empty name", false, "", false, false},
    {"no name", false, nullptr, false, false},
    {"missing model", false, "missing_mesh", true, false},
};

TEST_F(HostTest, MakingLeavesTheHandleNullWhenNothingCanBeMade) {
    for (const MakeCase& c : MAKE_CASES) {
        SCOPED_TRACE(c.what);
        // Set on each pass, also to false, because the switch stays in force. Otherwise the forced
        // failure of the second case would hide the reason why the later cases fail.
        ref::ShaderFailCreation(c.forcedFailure);
        ref::ModelFailLoading(c.forcedFailure);
        kivQShaderHandle shader = nullptr;
        kivQModelHandle model = nullptr;
        kivQShader_CreateShader(c.name, 0, DEFAULT_TYPE_MODEL, &shader, 0);
        kivQModel_LoadModel(c.name, &model, 0, 0);
        EXPECT_EQ(shader != nullptr, c.shaderMade);
        EXPECT_EQ(model != nullptr, c.modelLoaded);
        // The name is looked up just for a shader that was made. In the other cases the handle is
        // null, and c.name may be null too, which cannot be compared with a string.
        if (c.shaderMade) {
            EXPECT_EQ(ref::ShaderName(shader), c.name);
        }
        // Runs for the failed cases as well, relying on release accepting a null handle.
        kivQShader_DestroyShader(&shader);
        kivQModel_DestroyModel(&model);
    }
    EXPECT_EQ(ref::ShaderLiveCount(), 0);
    EXPECT_EQ(ref::ModelLiveCount(), 0);
}

TEST_F(HostTest, ResetReleasesEverythingStillHeld) {
    kivQShaderHandle shader = ShaderKind::Make();
    kivQModelHandle model = ModelKind::Make();
    ASSERT_NE(shader, nullptr);
    ASSERT_NE(model, nullptr);
    ref::ResetHost();  // LeakSanitizer reports the objects if reset forgot them
    EXPECT_EQ(ref::ShaderLiveCount(), 0);
    EXPECT_EQ(ref::ModelLiveCount(), 0);
}

// What a plug-in holds for a name: its latest live load, never one it
// destroyed, a refused load or a name spelt otherwise.
TEST_F(HostTest, ModelLoadedAsIsTheLatestLiveLoadOfThatName) {
    kivQModelHandle first = nullptr, second = nullptr, refused = nullptr;
    kivQModel_LoadModel("crate", &first, 0, 0);
    kivQModel_LoadModel("crate", &second, 0, 0);
    kivQModel_LoadModel("missing_crate", &refused, 0, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Two loads of one name give two separate handles, and the lookup returns the later one. Once
    // that is destroyed, the lookup falls back to the earlier load, and to null when both are
    // gone.
    EXPECT_EQ(ref::ModelLoadedAs("crate"), second);
    EXPECT_EQ(ref::ModelLoadedAs("Crate"), nullptr);
    EXPECT_EQ(ref::ModelLoadedAs("missing_crate"), nullptr);
    kivQModel_DestroyModel(&second);
    EXPECT_EQ(ref::ModelLoadedAs("crate"), first);
    kivQModel_DestroyModel(&first);
    EXPECT_EQ(ref::ModelLoadedAs("crate"), nullptr);
}

// Shader module: sprites, shader time, matrix stack.

TEST_F(HostTest, SpriteDrawKeepsArgumentsAndTheShaderTimeInForce) {
    kivQShaderHandle shader = ShaderKind::Make();
    EXPECT_EQ(ref::ShaderType(shader), DEFAULT_TYPE_SPRITE);
    const float position[3] = {1.0f, 2.0f, 3.0f};
    // The shader time is a setting that stays until changed. Each draw records the value in force
    // when it is made, so the later change to -1 must not alter the first draw's 0.25.
    kivQShader_SetTime(0.25f);
    kivQShader_DrawSprite(shader, AsVector(position), 25.0f, 0x80FF0000u, 90.0f, 8, 1.0f);
    kivQShader_SetTime(-1.0f);
    kivQShader_DrawSprite(shader, AsVector(position), 5.0f, 0xFFFFFFFFu, 0.0f, 8, 1.0f);

    const std::vector<ref::SpriteDraw>& draws = ref::SpriteDraws();
    // ASSERT stops the test here, since indexing a shorter list would read past its end.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].shader, shader);
    EXPECT_EQ(draws[0].position[0], 1.0f);
    EXPECT_EQ(draws[0].position[2], 3.0f);
    EXPECT_EQ(draws[0].size, 25.0f);
    EXPECT_EQ(draws[0].color, 0x80FF0000u);
    EXPECT_EQ(draws[0].rotation, 90.0f);
    EXPECT_EQ(draws[0].blend, 8);
    EXPECT_EQ(draws[0].depthBias, 1.0f);
    EXPECT_EQ(draws[0].shaderTime, 0.25f);
    EXPECT_EQ(draws[1].shaderTime, -1.0f);
    EXPECT_EQ(ref::ShaderTime(), -1.0f);
    kivQShader_DestroyShader(&shader);
}

TEST_F(HostTest, MatrixStackCopiesAtPushAndPopRestores) {
    float outer[16] = {};
    float inner[16] = {};
    outer[12] = 5.0f;
    inner[12] = 7.0f;
    kivQShader_PushMatrix(AsMatrix(outer));
    kivQShader_PushMatrix(AsMatrix(inner));
    inner[12] = 99.0f;  // the caller's copy may change; the pushed one may not
    EXPECT_EQ(ref::MatrixStackDepth(), 2);
    EXPECT_EQ(ref::MatrixTop()[12], 7.0f);
    kivQShader_PopMatrix();
    EXPECT_EQ(ref::MatrixTop()[12], 5.0f);
    kivQShader_PopMatrix();
    // With nothing pushed, the top reads as the identity matrix, so draws outside any push are
    // placed without a transformation.
    EXPECT_EQ(ref::MatrixTop(),
              (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));

    // One pop too many is recorded as an error and leaves the depth at 0 rather than letting it go
    // negative.
    kivQShader_PopMatrix();
    EXPECT_EQ(ref::MatrixStackDepth(), 0);
    EXPECT_EQ(ref::ShaderErrors().size(), 1u);
}

// Model module: draws under the matrix stack, animation, boxes.

TEST_F(HostTest, ModelDrawTakesMatrixTopAndAnimationPosition) {
    kivQShaderHandle shader = ShaderKind::Make();
    kivQModelHandle model = ModelKind::Make();
    float placement[16] = {};
    placement[0] = 2.0f;
    placement[13] = 4.0f;
    // The animation position belongs to the model and is not an argument of Render, so it has to
    // be set before the draw that should show it.
    kivQModel_RewindAnimation(model, 12.5f);
    kivQShader_PushMatrix(AsMatrix(placement));
    kivQModel_Render(model, shader, 1.25f, 0, -1);
    kivQShader_PopMatrix();
    // Drawn after the pop and without a shader. The recorded draw must hold the identity matrix
    // and a null shader rather than values left from the first draw.
    kivQModel_Render(model, nullptr, 0.0f, 0, -1);

    const std::vector<ref::ModelDraw>& draws = ref::ModelDraws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].model, model);
    EXPECT_EQ(draws[0].shader, shader);
    EXPECT_EQ(draws[0].matrix[0], 2.0f);
    EXPECT_EQ(draws[0].matrix[13], 4.0f);
    EXPECT_EQ(draws[0].animationPosition, 12.5f);
    EXPECT_EQ(draws[0].time, 1.25f);
    EXPECT_EQ(draws[0].lod, -1);
    EXPECT_EQ(draws[1].matrix[0], 1.0f);  // identity once popped
    EXPECT_EQ(draws[1].matrix[13], 0.0f);
    EXPECT_EQ(draws[1].shader, nullptr);
    kivQShader_DestroyShader(&shader);
    kivQModel_DestroyModel(&model);
}

TEST_F(HostTest, AnimationSwitchAcceptsNullModel) {
    kivQModelHandle model = ModelKind::Make();
    EXPECT_TRUE(ref::ModelAnimationEnabled(model));
    kivQModel_EnableAnimation(model, 0);
    EXPECT_FALSE(ref::ModelAnimationEnabled(model));
    // A null model gives 0 and is not recorded as an error, so a caller whose model failed to load
    // can make this call without a check.
    EXPECT_EQ(kivQModel_EnableAnimation(nullptr, 0), 0);
    EXPECT_TRUE(ref::ModelErrors().empty());
    kivQModel_DestroyModel(&model);
}

TEST_F(HostTest, ModelBoxIsTheOneSetForItsNameOrTheUnitBox) {
    const float low[3] = {-4.0f, 0.0f, -2.0f};
    const float high[3] = {4.0f, 2.0f, 2.0f};
    // The box is tied to the name and set before any model of that name exists. The handle loaded
    // afterwards picks it up, while "barrel", which has no box set, gets the one from -1 to 1 on
    // each axis.
    ref::ModelSetBox("crate", low, high);
    kivQModelHandle crate = ModelKind::Make();
    kivQModelHandle other = nullptr;
    kivQModel_LoadModel("barrel", &other, 0, 0);

    float gotLow[3];
    float gotHigh[3];
    kivQModel_GetModelBox(crate, AsVector(gotLow), AsVector(gotHigh));
    EXPECT_EQ(std::vector<float>(gotLow, gotLow + 3), std::vector<float>(low, low + 3));
    EXPECT_EQ(std::vector<float>(gotHigh, gotHigh + 3), std::vector<float>(high, high + 3));
    kivQModel_GetModelBox(other, AsVector(gotLow), AsVector(gotHigh));
    EXPECT_EQ(std::vector<float>(gotLow, gotLow + 3), (std::vector<float>{-1, -1, -1}));
    EXPECT_EQ(std::vector<float>(gotHigh, gotHigh + 3), (std::vector<float>{1, 1, 1}));
    kivQModel_DestroyModel(&crate);
    kivQModel_DestroyModel(&other);
}

// World: entities, their data blocks and their callbacks.

struct EntityCall {
    kivQEntityRef* entity;
    void* data;
    int message;
    // EXPECT_EQ compares whole vectors of calls and needs this. The data pointer is compared by
    // address and not read, so a call can still be checked after its entity is gone.
    bool operator==(const EntityCall& o) const {
        return entity == o.entity && data == o.data && message == o.message;
    }
};

// These are globals because an entity's callback is a plain function pointer and cannot carry a
// test's own state. WorldTest clears both before each test.
std::vector<EntityCall> entityCalls;
// Optional action a test runs inside the callback, for example to destroy or create entities in
// the middle of a phase.
std::function<void(kivQEntityRef*, int)> onEntityCall;

// The call is recorded before the action runs, so it is kept even when the action destroys the
// entity. The check is needed because calling an empty std::function throws.
int RecordingCallback(kivQEntityRef* entity, void* data, int message) {
    entityCalls.push_back({entity, data, message});
    if (onEntityCall) {
        onEntityCall(entity, message);
    }
    return 0;
}

class WorldTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        entityCalls.clear();
        onEntityCall = nullptr;
    }
    void TearDown() override {
        // The action may hold references to local variables of the test body, which no longer
        // exist at this point, so it is dropped before the host is reset.
        onEntityCall = nullptr;
        HostTest::TearDown();
    }

    static kivQEntityRef* Spawn() {
        kivQEntityRef* entity = kivQWorld_CreateEntity(0, 128, 0);
        // Creation can be made to fail, and then there is no header to write the callback into.
        // The caller gets the null.
        if (entity != nullptr) {
            entity->callback = RecordingCallback;
        }
        return entity;
    }
    // Looks up the data block at the moment it is called, so it suits entities that still exist.
    // For one that is destroyed, the address has to be saved beforehand.
    static EntityCall Call(kivQEntityRef* entity, int message) {
        return {entity, ref::WorldEntityData(entity), message};
    }
};

TEST_F(WorldTest, NewEntityHasBlankHeaderAndAGarbageBlockOfTheAskedSize) {
    kivQEntityRef* entity = kivQWorld_CreateEntity(0, 128, 0);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->flags, 0u);
    EXPECT_EQ(entity->hostWord, 0u);
    EXPECT_EQ(entity->position[0], 0.0f);
    EXPECT_EQ(entity->extent[2], 0.0f);
    EXPECT_EQ(entity->callback, nullptr);

    auto* data = static_cast<unsigned char*>(kivQWorld_GetEntityData(entity));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(ref::WorldEntityDataSize(entity), 128);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % alignof(void*), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % alignof(float), 0u);
    // The block is deliberately filled with nonzero bytes, so code that expects a new entity's
    // data to be cleared shows up in tests instead of working by luck.
    int zeroBytes = 0;
    for (int i = 0; i < 128; ++i) {  // reads the whole block: ASan checks its size
        zeroBytes += data[i] == 0;
    }
    EXPECT_EQ(zeroBytes, 0);
}

TEST_F(WorldTest, CallbackGetsTheBlockGivenAtCreation) {
    kivQEntityRef* entity = Spawn();
    void* data = kivQWorld_GetEntityData(entity);
    ref::WorldRunFrame();
    EXPECT_EQ(entityCalls, (std::vector<EntityCall>{{entity, data, KIV_ENTITY_UPDATE},
                                                    {entity, data, KIV_ENTITY_RENDER}}));
}

TEST_F(WorldTest, ForcedCreationFailuresReturnNull) {
    // A positive count fails that many creations: the next two return null and the third succeeds.
    // A negative count, used below, goes on failing without running out.
    ref::WorldFailEntityCreation(2);
    EXPECT_EQ(kivQWorld_CreateEntity(0, 128, 0), nullptr);
    EXPECT_EQ(kivQWorld_CreateEntity(0, 128, 0), nullptr);
    EXPECT_NE(kivQWorld_CreateEntity(0, 128, 0), nullptr);

    ref::WorldFailEntityCreation(-1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(kivQWorld_CreateEntity(0, 128, 0), nullptr);
    }
    EXPECT_EQ(ref::WorldEntityCount(), 1);
    EXPECT_EQ(ref::WorldCreatedCount(), 1u);
    // A forced failure stands for a full world, not for a wrong request, so it adds nothing to the
    // error list.
    EXPECT_TRUE(ref::WorldErrors().empty());
}

TEST_F(WorldTest, BadRequestsAreReportedAndChangeNothing) {
    kivQEntityRef* kept = Spawn();
    kivQEntityRef* gone = Spawn();
    kivQWorld_DestroyEntity(gone);
    // An entity the world did not create, used to show that requests are checked against the
    // world's own list.
    kivQEntityRef stranger{};

    EXPECT_EQ(kivQWorld_CreateEntity(0, 0, 0), nullptr);
    EXPECT_EQ(kivQWorld_GetEntityData(&stranger), nullptr);
    kivQWorld_DestroyEntity(gone);
    kivQWorld_DestroyEntity(&stranger);
    // The four errors are the creation with size 0, the data request for the stranger, the second
    // destruction of gone and the destruction of the stranger. The destroyed count stays at 1,
    // from the first and valid destruction.
    EXPECT_EQ(ref::WorldErrors().size(), 4u);
    EXPECT_EQ(ref::WorldEntities(), (std::vector<kivQEntityRef*>{kept}));
    EXPECT_EQ(ref::WorldDestroyedCount(), 1u);
}

TEST_F(WorldTest, ForcedDataFailureReturnsNullOnce) {
    kivQEntityRef* entity = Spawn();
    ref::WorldFailEntityData(1);
    EXPECT_EQ(kivQWorld_GetEntityData(entity), nullptr);
    EXPECT_NE(kivQWorld_GetEntityData(entity), nullptr);
}

TEST_F(WorldTest, AllUpdatesComeBeforeAllRenders) {
    kivQEntityRef* a = Spawn();
    kivQEntityRef* b = Spawn();
    kivQEntityRef* silent = kivQWorld_CreateEntity(0, 16, 0);  // no callback: skipped
    kivQEntityRef* c = Spawn();
    ASSERT_NE(silent, nullptr);
    ref::WorldRunFrame();
    // Entities are called in creation order within each phase, and the render phase begins after
    // the last update. An entity may thus rely in its render on all updates of that frame being
    // done.
    EXPECT_EQ(entityCalls,
              (std::vector<EntityCall>{Call(a, KIV_ENTITY_UPDATE), Call(b, KIV_ENTITY_UPDATE),
                                       Call(c, KIV_ENTITY_UPDATE), Call(a, KIV_ENTITY_RENDER),
                                       Call(b, KIV_ENTITY_RENDER), Call(c, KIV_ENTITY_RENDER)}));
}

TEST_F(WorldTest, EntityDestroyedInItsOwnUpdateIsNeverCalledAgain) {
    kivQEntityRef* doomed = Spawn();
    kivQEntityRef* other = Spawn();
    // Saved now because the block can no longer be looked up once the entity has destroyed itself.
    void* doomedData = ref::WorldEntityData(doomed);
    onEntityCall = [doomed](kivQEntityRef* entity, int message) {
        if (entity == doomed && message == KIV_ENTITY_UPDATE) {
            kivQWorld_DestroyEntity(entity);
        }
    };
    ref::WorldRunFrame();
    ref::WorldRunFrame();
    // The two frames give five calls: the doomed entity's one update, then an update and a render
    // of the other entity in each frame. An empty error list shows that destroying an entity from
    // its own callback is a permitted use.
    EXPECT_EQ(entityCalls, (std::vector<EntityCall>{{doomed, doomedData, KIV_ENTITY_UPDATE},
                                                    Call(other, KIV_ENTITY_UPDATE),
                                                    Call(other, KIV_ENTITY_RENDER),
                                                    Call(other, KIV_ENTITY_UPDATE),
                                                    Call(other, KIV_ENTITY_RENDER)}));
    EXPECT_EQ(ref::WorldEntities(), (std::vector<kivQEntityRef*>{other}));
    EXPECT_TRUE(ref::WorldErrors().empty());
}

TEST_F(WorldTest, ChangesDuringAPhaseTakeEffectFromTheNextCall) {
    kivQEntityRef* first = Spawn();
    kivQEntityRef* victim = Spawn();
    kivQEntityRef* born = nullptr;
    onEntityCall = [&](kivQEntityRef* entity, int message) {
        // Testing born limits the change to the first update, since a second destruction of victim
        // would be recorded as an error.
        if (entity == first && message == KIV_ENTITY_UPDATE && born == nullptr) {
            kivQWorld_DestroyEntity(victim);  // later in this phase: skipped
            born = Spawn();                   // first called in the render phase
        }
    };
    ref::WorldRunFrame();
    ASSERT_NE(born, nullptr);
    // The victim comes after first in the order, so its update was still due when it was
    // destroyed, and it does not appear at all. The new entity has no update in this frame, so its
    // first call is a render.
    EXPECT_EQ(entityCalls, (std::vector<EntityCall>{Call(first, KIV_ENTITY_UPDATE),
                                                    Call(first, KIV_ENTITY_RENDER),
                                                    Call(born, KIV_ENTITY_RENDER)}));
}

TEST_F(WorldTest, ResetRemovesEntitiesWithoutCallingThem) {
    Spawn();
    Spawn();
    ref::WorldReset();  // LeakSanitizer reports the blocks if reset forgot them
    ref::WorldRunFrame();
    EXPECT_TRUE(entityCalls.empty());
    EXPECT_EQ(ref::WorldEntityCount(), 0);
}

TEST_F(WorldTest, CameraIsWrittenToWhicheverOutputIsGiven) {
    float position[3] = {};
    // Filled with 9 so that the expected zeros must have been written by the host and cannot be
    // left over from initialisation.
    float target[3] = {9.0f, 9.0f, 9.0f};
    kivQWorld_GetClientCamera(AsVector(position), AsVector(target));
    EXPECT_EQ(std::vector<float>(position, position + 3), (std::vector<float>{0, 0, 100}));
    EXPECT_EQ(std::vector<float>(target, target + 3), (std::vector<float>{0, 0, 0}));

    ref::WorldSetCamera(1.0f, 2.0f, 3.0f);
    ref::WorldSetCameraTarget(4.0f, 5.0f, 6.0f);
    // Each output is asked for alone, with null for the other. The null one is skipped and the
    // other is still filled in.
    kivQWorld_GetClientCamera(AsVector(position), nullptr);
    kivQWorld_GetClientCamera(nullptr, AsVector(target));
    EXPECT_EQ(std::vector<float>(position, position + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(std::vector<float>(target, target + 3), (std::vector<float>{4, 5, 6}));
}

// Frame timer.

TEST_F(WorldTest, EveryEntityGetsTheSameFrameTimeAndScriptedTimesAdvancePerFrame) {
    // Holds one row per frame. The first exists before the loop and another is added after each
    // frame, which leaves an empty row at the end that pop_back removes before the comparison.
    std::vector<std::vector<uint32_t>> seen(1);
    onEntityCall = [&seen](kivQEntityRef*, int message) {
        if (message == KIV_ENTITY_UPDATE) {
            seen.back().push_back(kivTimer_GetDeltaTicks(0));
        }
    };
    for (int i = 0; i < 3; ++i) {
        Spawn();
    }
    // Two scripted times serve three frames: once the script has run out, its last value is
    // repeated. The second is the largest 32-bit value, to show that an extreme frame time passes
    // through unchanged.
    ref::TimerScript({16, 4294967295u});
    for (int frame = 0; frame < 3; ++frame) {
        ref::WorldRunFrame();
        seen.emplace_back();
    }
    seen.pop_back();
    const std::vector<std::vector<uint32_t>> expected = {{16, 16, 16},
                                                         {4294967295u, 4294967295u, 4294967295u},
                                                         {4294967295u, 4294967295u, 4294967295u}};
    EXPECT_EQ(seen, expected);
    // The clock adds the frames up in 64 bits: 16 + 2 * 4294967295 = 8589934606, which a 32-bit
    // sum would have wrapped. The call count is 9 because the callback asks for the time just in
    // the update phase, three entities in three frames.
    EXPECT_EQ(ref::TimerNow(), uint64_t{16} + uint64_t{2} * 4294967295u);
    EXPECT_EQ(ref::TimerCallCount(), 9u);
}

TEST_F(HostTest, FrameTimeStaysUntilTheNextFrameBegins) {
    ref::TimerSetFrameTime(40);
    EXPECT_EQ(kivTimer_GetDeltaTicks(0), 40u);
    // Setting the frame time does not move the clock. Each frame begun adds it once, so two frames
    // of 40 give 80, while the time per frame still reads 40.
    EXPECT_EQ(ref::TimerNow(), 0u);
    ref::TimerBeginFrame();
    ref::TimerBeginFrame();
    EXPECT_EQ(kivTimer_GetDeltaTicks(0), 40u);
    EXPECT_EQ(ref::TimerNow(), 80u);
}

// Random source.

std::vector<uint32_t> Draw(int count) {
    std::vector<uint32_t> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(kivRandom_Rand());
    }
    return values;
}

TEST_F(HostTest, RandomIsSeededAndRepeatable) {
    // Seed 1 gives the classic C library sequence.
    EXPECT_EQ(Draw(3), (std::vector<uint32_t>{41, 18467, 6334}));
    ref::RandomSeed(1234);
    const std::vector<uint32_t> first = Draw(5);
    ref::RandomSeed(1234);
    EXPECT_EQ(Draw(5), first);
    // The draws add up to 3 + 5 + 5 = 13, so reseeding restarts the sequence but not the call
    // count.
    EXPECT_EQ(ref::RandomCallCount(), 13u);
}

TEST_F(HostTest, RandomCoversZeroTo32767Evenly) {
    const int BUCKETS = 8;
    const int DRAWS = 80000;
    int counts[BUCKETS] = {};
    uint32_t highest = 0;
    for (uint32_t value : Draw(DRAWS)) {
        // Must come before the bucket is counted and must stop the test: a value of 32768 would
        // give index 8, one past the end of counts.
        ASSERT_LE(value, 32767u);
        // Splits the range into eight buckets of 4096 values: 4095 * 8 / 32768 gives 0, 4096 gives
        // 1 and 32767 gives 7.
        ++counts[value * BUCKETS / 32768];
        highest = value > highest ? value : highest;
    }
    for (int count : counts) {
        // Allows each bucket 10000 draws, give or take 1000. The seed is the same on each run, so
        // the result cannot vary by chance.
        EXPECT_NEAR(count, DRAWS / BUCKETS, DRAWS / BUCKETS / 10);
    }
    // The bucket counts would not notice a generator that stops a little short of the top, so the
    // highest value is checked as well.
    EXPECT_GE(highest, 32700u);
}

TEST_F(HostTest, RandomScriptComesFirstThenConstantOrSeed) {
    ref::RandomConstant(7);
    ref::RandomScript({0, 32767, 4000000000u});  // a script also cancels the constant
    // Scripted values are returned as given, even above 32767. The fourth draw is 41, the first
    // value of the seeded sequence, so the script used up none of it and the earlier constant is
    // gone.
    EXPECT_EQ(Draw(4), (std::vector<uint32_t>{0, 32767, 4000000000u, 41}));

    // In this order both stay in force: the constant takes over once the script is used up.
    // Seeding afterwards cancels the constant, as the draw of 41 shows.
    ref::RandomScript({5});
    ref::RandomConstant(32767);
    EXPECT_EQ(Draw(3), (std::vector<uint32_t>{5, 32767, 32767}));
    ref::RandomSeed(1);
    EXPECT_EQ(Draw(1), (std::vector<uint32_t>{41}));
}

// Console.

TEST_F(HostTest, ConsoleCapturesFormattedTextUnchanged) {
    // The return value is the length of the formatted text: the line break, " 3", ": ", "size", "
    // = " and "1.00" make 1 + 2 + 2 + 4 + 3 + 4 = 16 characters.
    EXPECT_EQ(kivConsole_Print("\n%2d: %s = %s", 3, "size", "1.00"), 16);
    kivConsole_Print("\n  Creating object: '%s'", "boom");
    EXPECT_EQ(ref::ConsoleText(), "\n 3: size = 1.00\n  Creating object: 'boom'");

    // Long enough to show text cut off by a fixed buffer. The returned length and the captured
    // text must both be complete.
    const std::string longText(5000, 'x');
    ref::ConsoleClear();
    EXPECT_EQ(kivConsole_Print("%s", longText.c_str()), 5000);
    EXPECT_EQ(ref::ConsoleText(), longText);
}

// Leak tracker.

TEST_F(HostTest, LeakTrackerKeepsLiveBlocksInOrderWithTheirPlace) {
    int a = 0;
    int b = 0;
    // An array rather than a literal, so that the text can be changed after registration.
    char file[] = "kivQModule";
    kivMemLeak_Alloc(&a, file, 50);
    kivMemLeak_Alloc(&b, "cusExplode", 282);
    file[0] = '?';  // the tracker keeps its own copy of the text
    const std::vector<ref::LiveBlock> live = ref::MemLeakLiveBlocks();
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].block, &a);
    EXPECT_EQ(live[0].file, "kivQModule");
    EXPECT_EQ(live[0].line, 50);
    EXPECT_EQ(live[1].block, &b);
    // The report has one line per live block, with its file and line, in the order of
    // registration.
    EXPECT_EQ(ref::MemLeakReport(), "leak: kivQModule:50\nleak: cusExplode:282\n");

    kivMemLeak_Free(&a);
    kivMemLeak_Free(&b);
    EXPECT_TRUE(ref::MemLeakLiveBlocks().empty());
    EXPECT_EQ(ref::MemLeakReport(), "");
    EXPECT_EQ(ref::MemLeakFreeCount(), 2u);
}

TEST_F(HostTest, LeakTrackerReportsMisuseAndKeepsFailures) {
    int a = 0;
    int unknown = 0;
    kivMemLeak_Alloc(&a, "kivQObjClass", 66);
    kivMemLeak_Alloc(&a, "kivQObjClass", 66);
    kivMemLeak_Free(&unknown);
    // At this level freeing null is misuse and is recorded, so TrackedFree has to stop a null
    // before it gets here.
    kivMemLeak_Free(nullptr);
    kivMemLeak_AllocFailed(4096, "kivQModule", 50);
    kivMemLeak_Free(&a);

    // The three errors are the second registration of the same block, the release of an unknown
    // block and the release of null. The failed allocation is kept in a list of its own and is not
    // counted among them.
    EXPECT_EQ(ref::MemLeakErrors().size(), 3u);
    EXPECT_NE(ref::MemLeakReport(), "");
    const std::vector<ref::FailedAllocation> failures = ref::MemLeakFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].size, 4096u);
    EXPECT_EQ(failures[0].file, "kivQModule");
    EXPECT_EQ(failures[0].line, 50);
    // The report was not empty although the block had been freed. The reset clears what remained.
    ref::MemLeakReset();
    EXPECT_EQ(ref::MemLeakReport(), "");
}

// Call log.

struct TextCase {
    // Deferred, so that the loop can take the size of the log before the call and check what the
    // call added.
    std::function<void()> call;
    const char* text;
};

TEST_F(HostTest, CallsAreLoggedInTheirTextForm) {
    kivQShaderHandle shader = nullptr;
    kivQModelHandle model = nullptr;
    kivQEntityRef* entity = nullptr;
    int block = 0;
    const float position[3] = {0.0f, 1.0f, 0.0f};
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, -2, 3, 1};
    float camera[3];
    // The cases run in this order and share their handles by reference, so they cannot be
    // reordered freely: a draw needs the handle that an earlier case created. The second
    // destruction of the model logs null because the first cleared the handle, and the next shader
    // becomes shader#2 because numbers are not reused.
    const TextCase cases[] = {
        {[&] { kivQShader_CreateShader("white", 0, DEFAULT_TYPE_SPRITE, &shader, 0); },
         "kivQShader_CreateShader(\"white\", 0, 4, ptr, 0)"},
        {[&] {
             kivQShader_DrawSprite(shader, AsVector(position), 25.0f, 0xFFFFFFFFu, 90.0f, 8, 1.0f);
         },
         "kivQShader_DrawSprite(shader#1, (0,1,0), 25, 0xFFFFFFFF, 90, 8, 1)"},
        {[&] { kivQShader_SetTime(0.1f); }, "kivQShader_SetTime(0.100000001)"},
        {[&] { kivQShader_PushMatrix(AsMatrix(matrix)); },
         "kivQShader_PushMatrix([1,0,0,0,0,1,0,0,0,0,1,0,0.5,-2,3,1])"},
        {[&] { kivQModel_LoadModel("crate", &model, 0, 0); },
         "kivQModel_LoadModel(\"crate\", ptr, 0, 0)"},
        {[&] { kivQModel_Render(model, shader, 1.5f, 0, -1); },
         "kivQModel_Render(model#1, shader#1, 1.5, 0, -1)"},
        {[&] { kivQModel_Render(model, nullptr, 0.0f, 0, -1); },
         "kivQModel_Render(model#1, null, 0, 0, -1)"},
        {[&] { kivQShader_PopMatrix(); }, "kivQShader_PopMatrix()"},
        {[&] { kivQModel_DestroyModel(&model); }, "kivQModel_DestroyModel(model#1)"},
        {[&] { kivQModel_DestroyModel(&model); }, "kivQModel_DestroyModel(null)"},
        {[&] { kivQShader_DestroyShader(&shader); }, "kivQShader_DestroyShader(shader#1)"},
        {[&] { kivQShader_CreateShader("fire", 0, DEFAULT_TYPE_MODEL, &shader, 0); },
         "kivQShader_CreateShader(\"fire\", 0, 0, ptr, 0)"},
        {[&] { kivQShader_DestroyShader(&shader); }, "kivQShader_DestroyShader(shader#2)"},
        {[&] { entity = kivQWorld_CreateEntity(0, 128, 0); }, "kivQWorld_CreateEntity(0, 128, 0)"},
        {[&] { kivQWorld_GetEntityData(entity); }, "kivQWorld_GetEntityData(entity#1)"},
        {[&] { kivQWorld_GetClientCamera(AsVector(camera), nullptr); },
         "kivQWorld_GetClientCamera(ptr, null)"},
        {[&] { kivQWorld_DestroyEntity(entity); }, "kivQWorld_DestroyEntity(entity#1)"},
        {[&] { kivTimer_GetDeltaTicks(0); }, "kivTimer_GetDeltaTicks(0)"},
        {[&] { kivRandom_Rand(); }, "kivRandom_Rand()"},
        {[&] { kivConsole_Print("\n  Creating object: '%s'", "boom"); },
         "kivConsole_Print(\"\n  Creating object: 'boom'\")"},
        {[&] { kivMemLeak_Alloc(&block, "kivQModule", 50); },
         "kivMemLeak_Alloc(ptr, \"kivQModule\", 50)"},
        {[&] { kivMemLeak_AllocFailed(640, "cusExplode", 282); },
         "kivMemLeak_AllocFailed(640, \"cusExplode\", 282)"},
        {[&] { kivMemLeak_Free(&block); }, "kivMemLeak_Free(ptr)"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t before = ref::CallLog().size();
        c.call();
        // Exactly one entry per call, so a host function that calls another one internally must
        // not log that as well.
        EXPECT_EQ(ref::CallLog().size(), before + 1);
        EXPECT_EQ(LastCallText(), c.text);
    }
}

TEST_F(HostTest, LogCanBeSwitchedOffWhileNumberingGoesOn) {
    kivQShaderHandle first = nullptr;
    kivQShaderHandle second = nullptr;
    // Switching the log off stops the recording but not the work: the shader below is still made
    // and takes number 1, so the one made later is shader#2. Otherwise a handle's number would
    // depend on when logging was enabled.
    ref::CallLogEnable(false);
    kivQShader_CreateShader("white", 0, DEFAULT_TYPE_SPRITE, &first, 0);
    kivRandom_Rand();
    EXPECT_TRUE(ref::CallLog().empty());

    ref::CallLogEnable(true);
    kivQShader_CreateShader("white", 0, DEFAULT_TYPE_SPRITE, &second, 0);
    kivQShader_DestroyShader(&second);
    kivQShader_DestroyShader(&first);
    EXPECT_EQ(ref::CallLogFunctions(),
              (std::vector<std::string>{"kivQShader_CreateShader", "kivQShader_DestroyShader",
                                        "kivQShader_DestroyShader"}));
    // The shaders are destroyed in reverse order, so the logged numbers must come from the handles
    // themselves and not from a count of the calls.
    EXPECT_EQ(ref::CallLog()[1].Text(), "kivQShader_DestroyShader(shader#2)");
    EXPECT_EQ(ref::CallLog()[2].Text(), "kivQShader_DestroyShader(shader#1)");
    EXPECT_EQ(ref::CallLogCount("kivQShader_DestroyShader"), 2u);

    ref::ResetHost();  // numbering starts again
    kivQShader_CreateShader("white", 0, DEFAULT_TYPE_SPRITE, &first, 0);
    kivQShader_DestroyShader(&first);
    EXPECT_EQ(LastCallText(), "kivQShader_DestroyShader(shader#1)");
}

}  // namespace
