// A test plug-in: the explosion effect inside a class of another layout,
// with one parameter more, `fault`, which crashes the process (1) or hangs
// it (2) when written, as a faulty plug-in would inside a host. Built as a
// real module and loaded like the plug-in, so the studio's workers meet the
// fault where the plug-in runs. The class holds the effect rather than
// being one: its records point into the effect it owns, so a host that
// reads the class only through its interface draws exactly what the
// plug-in draws, and one that takes it for the explosion class reads
// fields that are not there.
#include "code/_INCLUDE/kivText.h"
#include "code/customs/cusExplode/cusExplode.h"
#include "tests/studio/Faults.h"

namespace {

class FaultExplodeClass : public kivCustomClass {
public:
    int32_t fault = 0;

    explicit FaultExplodeClass(kivExplodeClass* effect) : effect_(effect) {
        for (int i = 0; i < effect_->paramCount; ++i) {
            const kivParam* record = effect_->GetParam(i);
            Register(new kivParam(record->name, record->type, record->data, record->extra));
        }
        Register(new kivParam("fault", &fault, 0));
    }
    ~FaultExplodeClass() override { delete effect_; }

    // The effect keeps the count that makes and destroys its shader and
    // model; this class's own count only follows it.
    void AddRef() override {
        ++refCount;
        effect_->AddRef();
    }
    void Release() override {
        if (refCount > 0) {
            --refCount;
        }
        effect_->Release();
    }
    long Create() override {
        effect_->Create();
        return kivCustomClass::Create();
    }
    void ParamChanged(kivParam* param) override {
        if (param != nullptr && kivCompareNames(param->name, "fault") == 0) {
            if (fault == 1) {
                CrashNow();
            }
            if (fault == 2) {
                HangNow();
            }
        }
        effect_->ParamChanged(param);
    }
    long CreateCustomDynamic(float* const matrix) override {
        return effect_->CreateCustomDynamic(matrix);
    }

    FaultExplodeClass(const FaultExplodeClass&) = delete;
    FaultExplodeClass& operator=(const FaultExplodeClass&) = delete;

private:
    void Register(kivParam* record) {
        if (record != nullptr) {
            AddParam(record);
        }
    }

    kivExplodeClass* effect_;  // owned
};

}  // namespace

// The module's export, in place of the plain explosion's (the link keeps
// the first of the two).
extern "C" KIV_HOST_EXPORT kivObjClass* CreateObjClass(void) {
    kivExplodeClass* effect = new (__FILE__, __LINE__) kivExplodeClass;
    if (effect == nullptr) {
        return nullptr;
    }
    FaultExplodeClass* made = new (__FILE__, __LINE__) FaultExplodeClass(effect);
    if (made == nullptr) {
        delete effect;
    }
    return made;
}
