// A Linux host as an integrator links it from the package alone:
// `-L bin -lcusExplode -lgvKernel`, its rpath $ORIGIN, run from the
// package's bin/ with nothing on the loader's path. It checks that the
// linked module is the one a plug-in host would load by its file name
// (bin/cusExplode.so, dlopen gives the same copy), and drives a class
// through configure, Create, a reference, an event and the last release, the
// frame time read from the reference kernel it links as well. Built and run
// by packaging/check-package.sh.
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "code/customs/cusExplode/cusExplode.h"
#include "host/gvKernel.h"

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "linked host: %s\n", what);
        ++failures;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: linkedHost PATH-OF-cusExplode.so\n");
        return 2;
    }
    void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    Check(plugin != nullptr, "the plug-in does not load by its file name");
    if (plugin != nullptr) {
        Check(dlsym(plugin, "CreateObjClass") == reinterpret_cast<void*>(&CreateObjClass),
              "the plug-in loaded by name is another copy than the one linked");
    }
    // The reference kernel's frame time, before the host sets one.
    Check(kivTimer_GetDeltaTicks(0) < 1000u, "the linked kernel's frame time is off");

    kivObjClass* explode = CreateObjClass();
    Check(explode != nullptr, "CreateObjClass gave no class");
    if (explode == nullptr) {
        return 1;
    }
    Check(explode->Identify("custom") == 1, "Identify(\"custom\") is not 1");
    kivParam* duration = explode->GetParam("duration");
    Check(duration != nullptr && duration->type == PARAM_INT, "no integer parameter duration");
    if (duration != nullptr) {
        *static_cast<int32_t*>(duration->data) = 100;
        explode->ParamChanged(duration);
    }
    Check(explode->Create() == 0, "Create failed");
    explode->AddRef();
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, -20, 1};
    kivCustomClass* custom = static_cast<kivCustomClass*>(explode);
    Check(custom->CreateCustomDynamic(matrix) == 0, "CreateCustomDynamic failed");
    explode->Release();
    delete explode;
    if (plugin != nullptr) {
        dlclose(plugin);
    }
    return failures == 0 ? 0 : 1;
}
