// A test plug-in: the explosion class with one parameter more, `fault`,
// which crashes the process (1) or hangs it (2) when written, as a faulty
// plug-in would inside a host. Built as a real module and loaded like the
// plug-in, so the studio's workers meet the fault where the plug-in runs.
#include <signal.h>
#include <unistd.h>

#include "code/_INCLUDE/kivText.h"
#include "code/customs/cusExplode/cusExplode.h"

namespace {

class FaultExplodeClass : public kivExplodeClass {
public:
    int32_t fault = 0;

    FaultExplodeClass() { AddParam(new kivParam("fault", &fault, 0)); }

    void ParamChanged(kivParam* param) override {
        if (param != nullptr && kivCompareNames(param->name, "fault") == 0) {
            if (fault == 1) {
                // Straight to the end a crash has without a handler: a
                // sanitizer's report would take seconds on a busy machine.
                signal(SIGSEGV, SIG_DFL);
                raise(SIGSEGV);
            }
            while (fault == 2) {
                pause();
            }
        }
        kivExplodeClass::ParamChanged(param);
    }
};

}  // namespace

// The module's export, in place of the plain explosion's (the link keeps
// the first of the two).
extern "C" KIV_HOST_EXPORT kivObjClass* CreateObjClass(void) {
    return new (__FILE__, __LINE__) FaultExplodeClass;
}
