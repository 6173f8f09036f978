// Arbitrary text through the host kit's effect-file reader and onto the
// explosion class. A text the reader refuses is refused with a message;
// one it accepts and applies saves to an autosave that reads back, applies
// to a fresh class and saves to the very same bytes again.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "code/customs/cusExplode/cusExplode.h"
#include "fuzz/FuzzSupport.h"
#include "host/reference/RefHost.h"
#include "tools/hostkit/EffectFile.h"

namespace {

// The class with `effect` applied and completed, or null when applying
// failed (with its message in `error`).
kivObjClass* Applied(const hostkit::EffectFile& effect, std::string* error) {
    kivObjClass* objClass = CreateObjClass();
    FUZZ_CHECK(objClass != nullptr, "no class");
    objClass->Setup("explosion", "", effect.module.c_str(), nullptr);
    if (!hostkit::ApplyEffect(objClass, effect, error)) {
        delete objClass;
        return nullptr;
    }
    objClass->Create();
    return objClass;
}

std::string Saved(kivObjClass* objClass, const std::string& path) {
    FUZZ_CHECK(objClass->Save(path.c_str()) == 1, "autosave failed");
    std::string bytes = test::ReadFileBytes(path);
    remove(path.c_str());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ref::ResetHost();
    ref::CallLogEnable(false);
    const std::string path = fuzz::ScratchFolder() + "/effect.txt";
    const std::string text((const char*)data, size);

    hostkit::EffectFile effect;
    std::string error;
    if (!hostkit::ParseEffectText(text, "input.txt", &effect, &error)) {
        FUZZ_CHECK(!error.empty(), "refused without a message");
        return 0;
    }
    kivObjClass* first = Applied(effect, &error);
    if (first == nullptr) {
        FUZZ_CHECK(!error.empty(), "not applied, without a message");
    } else {
        const std::string saved = Saved(first, path);
        delete first;

        hostkit::EffectFile again;
        FUZZ_CHECK(hostkit::ParseEffectText(saved, "saved.txt", &again, &error),
                   "own autosave refused: " + error);
        kivObjClass* second = Applied(again, &error);
        FUZZ_CHECK(second != nullptr, "own autosave not applied: " + error);
        const std::string savedAgain = Saved(second, path);
        delete second;
        FUZZ_CHECK(savedAgain == saved,
                   "autosave changed on reading it back:\n" + saved + "\n----\n" + savedAgain);
    }
    FUZZ_CHECK(ref::MemLeakReport().empty(), ref::MemLeakReport());
    FUZZ_CHECK(ref::ShaderLiveCount() == 0 && ref::ModelLiveCount() == 0, "host handle left");
    return 0;
}
