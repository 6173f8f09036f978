// Frame-level helpers for the effect tests: one configured explosion class
// from the built module, held for the length of a test, its entities and
// their records, and runs of world frames with chosen frame times.
#ifndef TEST_FRAME_HELPERS_H
#define TEST_FRAME_HELPERS_H

#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "code/customs/cusExplode/cusExplode.h"
#include "host/reference/RefHost.h"
#include "tests/support/ExplodeHost.h"
#include "tools/hostkit/PluginModule.h"

namespace test {

// Parameter name and value, in the text form SetParam takes.
using ParamList = std::vector<std::pair<std::string, std::string>>;

// An explosion class made by the loaded module: parameters set, Create
// called and one reference taken. The reference is released and the object
// deleted before the module is unloaded, so host handles and tracked memory
// are back when the fixture checks them.
class ExplosionScene {
public:
    explicit ExplosionScene(const ParamList& params = {}) {
        std::string error;
        if (!plugin_.Open(KIV_PLUGIN_PATH, &error)) {
            ADD_FAILURE() << error;
            return;
        }
        objClass_ = plugin_.CreateObjClass();
        if (objClass_ == nullptr) {
            ADD_FAILURE() << "CreateObjClass gave null";
            return;
        }
        for (const auto& param : params) {
            EXPECT_TRUE(SetParam(objClass_, param.first, param.second)) << param.first;
        }
        objClass_->Create();
        objClass_->AddRef();
    }

    ~ExplosionScene() {
        if (objClass_ != nullptr) {
            objClass_->Release();
            delete objClass_;
        }
    }

    ExplosionScene(const ExplosionScene&) = delete;
    ExplosionScene& operator=(const ExplosionScene&) = delete;

    bool Ready() const { return objClass_ != nullptr; }
    kivObjClass* Class() const { return objClass_; }
    // The same object seen as the effect, to read its fields and handles.
    kivExplodeClass* Effect() const { return static_cast<kivExplodeClass*>(objClass_); }

    void Set(const std::string& name, const std::string& value) {
        EXPECT_TRUE(SetParam(objClass_, name, value)) << name;
    }

    // Raises an event with identity axes at (x, y, z); the entity it made,
    // or null.
    kivQEntityRef* SpawnAt(float x, float y, float z) {
        return SpawnEvent(EventTransform::At(x, y, z));
    }

    kivQEntityRef* SpawnEvent(const EventTransform& event) {
        std::vector<kivQEntityRef*> before = ref::WorldEntities();
        Spawn(objClass_, event);
        for (kivQEntityRef* entity : ref::WorldEntities()) {
            bool known = false;
            for (kivQEntityRef* old : before) {
                known = known || old == entity;
            }
            if (!known) {
                return entity;
            }
        }
        return nullptr;
    }

private:
    hostkit::PluginModule plugin_;
    kivObjClass* objClass_ = nullptr;
};

// The record in a live entity's data block; null once the entity is gone.
inline kivQExplosionData* RecordOf(kivQEntityRef* entity) {
    return static_cast<kivQExplosionData*>(ref::WorldEntityData(entity));
}

// Sends one message to the entity as the world would, through the callback
// the module stored in the header.
inline int Deliver(kivQEntityRef* entity, int message) {
    return entity->callback(entity, ref::WorldEntityData(entity), message);
}

// Runs one world frame per entry, each entry the frame time in milliseconds.
inline void RunFrames(const std::vector<uint32_t>& frameTimes) {
    ref::TimerScript(frameTimes);
    for (size_t i = 0; i < frameTimes.size(); ++i) {
        ref::WorldRunFrame();
    }
}

// Runs `count` frames of `frameTime` milliseconds each.
inline void RunFrames(uint32_t frameTime, int count) {
    ref::TimerSetFrameTime(frameTime);
    for (int i = 0; i < count; ++i) {
        ref::WorldRunFrame();
    }
}

inline bool IsAlive(kivQEntityRef* entity) {
    return ref::WorldEntityData(entity) != nullptr;
}

}  // namespace test

#endif
