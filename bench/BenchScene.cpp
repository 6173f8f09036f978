// Loading, configuring and tearing down a benchmark scene, and filling the
// world with its entities.
#include "bench/BenchScene.h"

#include "bench/HeapCounter.h"
#include "code/customs/cusExplode/cusExplode.h"
#include "host/reference/RefHost.h"
#include "tools/hostkit/DynamicLibrary.h"
#include "tools/hostkit/EffectFile.h"
#include "tools/hostkit/Events.h"
#include "tools/hostkit/ParamWriter.h"

namespace bench {

namespace {

// World units; the camera stands beyond the box's far side.
const float SCATTER_BOX[3] = {400.0f, 100.0f, 400.0f};
const uint32_t SCATTER_SEED = 7;
const float CAMERA[3] = {0.0f, 30.0f, 600.0f};

// Counts the module's allocations by the address of its one export.
void WatchModule(const std::string& path) {
    // A failed open is not reported here: while no range is watched, the counter check at the end
    // of the Scene constructor finds no new plug-in allocations and sets the error.
    std::string error;
    void* library = hostkit::OpenLibrary(path, &error);
    if (library != nullptr) {
        HeapWatchModuleOf(hostkit::LibrarySymbol(library, "CreateObjClass"));
        // The watch keeps plain addresses, so they mean something only while the module stays
        // loaded; module_, opened before this call, outlasts this second handle.
        hostkit::CloseLibrary(library);
    }
}

}  // namespace

std::vector<hostkit::EventTransform> ScatteredEvents(int count, uint32_t seed) {
    return hostkit::EventScatter(count, SCATTER_BOX, seed);
}

void PrepareHost() {
    ref::ResetHost();
    ref::CallLogEnable(false);
    ref::TimerSetFrameTime(FRAME_MS);
    ref::WorldSetCamera(CAMERA[0], CAMERA[1], CAMERA[2]);
}

void ResetWorld() {
    ref::WorldReset();
    ref::WorldSetCamera(CAMERA[0], CAMERA[1], CAMERA[2]);
}

void ClearDrawRecords() {
    ref::SpriteDrawsClear();
    ref::ModelDrawsClear();
}

Scene::Scene(const std::string& name, const Overrides& overrides) {
    const std::string path = std::string(KIV_EXAMPLES_DIR) + "/" + name + ".txt";
    hostkit::EffectFile effect;
    if (!hostkit::ReadEffectFile(path, &effect, &error_)) {
        return;
    }
    if (!module_.Open(KIV_PLUGIN_PATH, &error_)) {
        return;
    }
    WatchModule(module_.Path());
    // The count runs on across scenes, so the check below compares with this starting value, not
    // with zero. It is read after the watch is set and before the class is made.
    const uint64_t pluginAllocations = HeapCountsNow().plugin;
    objClass_ = module_.CreateObjClass();
    if (objClass_ == nullptr || !objClass_->Identify("custom")) {
        error_ = "the module made no custom class";
        return;
    }
    objClass_->Setup(name.c_str(), path.c_str(), effect.module.c_str(), nullptr);
    if (!hostkit::ApplyEffect(objClass_, effect, &error_)) {
        return;
    }
    // Written after the example's own values and before Create, so Create runs with the overrides
    // in place.
    for (const auto& setting : overrides) {
        hostkit::ParamWrite written = hostkit::WriteParam(objClass_, setting.first, setting.second);
        if (!written.ok) {
            error_ = setting.first + ": " + written.error;
            return;
        }
    }
    objClass_->Create();
    objClass_->AddRef();
    // Set only once AddRef has run: an early return above still leads to the destructor, which
    // then deletes the object without a Release.
    referenced_ = true;
    // The class object, its parameter table and records are the plug-in's own.
    if (HeapCounting() && HeapCountsNow().plugin == pluginAllocations) {
        error_ = "the heap counter does not see the plug-in's allocations";
    }
}

Scene::~Scene() {
    ResetWorld();
    if (objClass_ != nullptr) {
        if (referenced_) {
            objClass_->Release();
        }
        delete objClass_;
    }
    // Closed last, since releasing and deleting the object can run code that lives in the module.
    module_.Close();
}

kivCustomClass* Scene::Class() const {
    return static_cast<kivCustomClass*>(objClass_);
}

kivExplodeClass* Scene::Effect() const {
    return static_cast<kivExplodeClass*>(objClass_);
}

// The seed is fixed, so each call uses the same positions. The result is the world's total, not
// this call's share: two calls of 1000 that all succeed return 1000, then 2000.
int Scene::SpawnScattered(int count) {
    for (hostkit::EventTransform event : ScatteredEvents(count, SCATTER_SEED)) {
        Class()->CreateCustomDynamic(event.m);
    }
    return ref::WorldEntityCount();
}

}  // namespace bench
