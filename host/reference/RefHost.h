// The whole reference host's control surface, and a reset of all of it.
#ifndef REF_HOST_H
#define REF_HOST_H

#include "RefCallLog.h"
#include "RefKernel.h"
#include "RefMemLeak.h"
#include "RefModel.h"
#include "RefRender.h"
#include "RefShader.h"
#include "RefWorld.h"

namespace ref {

// Fresh host state. A test that holds tracked objects across the reset
// keeps the leak tracker's records by passing false.
inline void ResetHost(bool alsoLeakTracker = true) {
    WorldReset();
    ModelReset();
    ShaderReset();
    RenderReset();
    KernelReset();
    if (alsoLeakTracker) {
        MemLeakReset();
    }
    CallLogClear();
    CallLogEnable(true);
}

}  // namespace ref

#endif
