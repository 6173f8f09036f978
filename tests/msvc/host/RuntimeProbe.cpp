// A DLL with two static objects, for the runtime's DLL entry point: loading
// it must construct both in order, unloading it destroy them in reverse.
#include "tests/msvc/host/CallLog.h"

namespace {

struct Announcer {
    const char* name;

    explicit Announcer(const char* name_) : name(name_) {
        kivCallLog_Add("probe: %s constructed", name);
    }
    ~Announcer() { kivCallLog_Add("probe: %s destroyed", name); }
};

Announcer first("first");
Announcer second("second");

}  // namespace

// An export, so the probe has an import library like every DLL of the build.
extern "C" __declspec(dllexport) const char* kivRuntimeProbe_Name(void) {
    return first.name;
}
