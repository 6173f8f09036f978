// Arbitrary bytes in the names and bound variables of parameter records of
// every type code, in a module made for it and in the explosion class: the
// text forms stay inside their buffer, the listing stays bounded, and the
// autosave has exactly one line per record, in the module's own format.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "code/_INCLUDE/kivQModule.h"
#include "code/customs/cusExplode/cusExplode.h"
#include "fuzz/FuzzSupport.h"
#include "host/reference/RefHost.h"

namespace {

// Hands out the input's bytes in order; zeros once it runs out.
class ByteSource {
public:
    ByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    void Fill(void* out, size_t bytes) {
        size_t taken = bytes < size_ - used_ ? bytes : size_ - used_;
        memcpy(out, data_ + used_, taken);
        memset((unsigned char*)out + taken, 0, bytes - taken);
        used_ += taken;
    }

    uint8_t Byte() {
        uint8_t value;
        Fill(&value, 1);
        return value;
    }

    // Up to 255 bytes of any value, zero bytes included.
    std::string Text() {
        std::string text(Byte(), '\0');
        Fill(&text[0], text.size());
        return text;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t used_ = 0;
};

// Writes a whole buffer without a terminator, as a careless formatter might.
int RawFormatter(char* out, void* data, int mode) {
    memcpy(out, data, KIV_TEXT_SIZE);
    return mode;
}

const int32_t TYPE_CODES[] = {PARAM_STRING, PARAM_INT,    PARAM_FLOAT,  PARAM_COLOR,  PARAM_FLOAT2,
                              PARAM_FLOAT3, PARAM_FLOAT4, PARAM_FLOAT5, PARAM_INT2,   PARAM_INT3,
                              PARAM_INT4,   PARAM_INT5,   PARAM_NOTEXT, PARAM_CUSTOM, 0,
                              -1,           15,           INT32_MAX};
const size_t RECORDS = sizeof TYPE_CODES / sizeof TYPE_CODES[0];

// One record per type code, each bound to a variable of its own.
class EveryType : public kivModuleClass {
public:
    alignas(8) unsigned char values[RECORDS][KIV_TEXT_SIZE + 44];

    explicit EveryType(ByteSource& bytes) {
        for (size_t i = 0; i < RECORDS; ++i) {
            std::string name = bytes.Text();
            intptr_t extra = TYPE_CODES[i] == PARAM_CUSTOM ? (intptr_t)&RawFormatter : -1;
            AddParam(new kivParam(name.c_str(), TYPE_CODES[i], values[i], extra));
        }
    }
};

std::string Flattened(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

// Text forms, listing and autosave of whatever the module holds now.
void CheckTextForms(kivModuleClass* module, const std::string& path) {
    size_t longestEntry = 0;
    std::vector<std::string> forms;
    for (int32_t i = 0; i < module->paramCount; ++i) {
        char out[KIV_TEXT_SIZE + 32];
        memset(out, '#', sizeof out);
        module->GetParam(i)->ToString(out);
        FUZZ_CHECK(strnlen(out, KIV_TEXT_SIZE) < KIV_TEXT_SIZE, "text form not terminated");
        for (size_t g = KIV_TEXT_SIZE; g < sizeof out; ++g) {
            FUZZ_CHECK(out[g] == '#', "text form written past the buffer");
        }
        forms.push_back(out);
        size_t entry = strlen(module->GetParam(i)->name) + forms.back().size();
        longestEntry = entry > longestEntry ? entry : longestEntry;
    }

    ref::ConsoleClear();
    module->PrintParams();
    // "\n%2d: %s = %s" per record; no entry longer than its parts.
    const size_t entryOverhead = 1 + 11 + 2 + 3;
    FUZZ_CHECK(
        ref::ConsoleText().size() <= (size_t)module->paramCount * (entryOverhead + longestEntry),
        "listing longer than its entries");

    FUZZ_CHECK(module->Save(path.c_str()) == 1, "autosave failed");
    std::string expected = "// *** Module autosave ***\nmodule = " + Flattened(module->GetModule());
    for (int32_t i = 0; i < module->paramCount; ++i) {
        std::string name = Flattened(module->GetParam(i)->name);
        expected +=
            forms[i].empty() ? "\n//" + name + " = " : "\n" + name + " = " + Flattened(forms[i]);
    }
    FUZZ_CHECK(test::ReadFileBytes(path) == expected, "autosave differs from its records");
    remove(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ref::ResetHost();
    ref::CallLogEnable(false);
    const std::string path = fuzz::ScratchFolder() + "/params.txt";
    ByteSource bytes(data, size);

    EveryType* module = new ("FuzzParams", 1) EveryType(bytes);
    FUZZ_CHECK(module != nullptr, "no module");
    for (size_t i = 0; i < RECORDS; ++i) {
        bytes.Fill(module->values[i], sizeof module->values[i]);
    }
    // The host keeps a bound text terminated within its variable.
    module->values[0][KIV_TEXT_SIZE - 1] = '\0';
    module->SetModule(bytes.Text().c_str());
    if (bytes.Byte() & 1) {
        module->Create();
    }
    CheckTextForms(module, path);
    delete module;

    kivObjClass* explosion = CreateObjClass();
    FUZZ_CHECK(explosion != nullptr, "no class");
    explosion->SetModule(bytes.Text().c_str());
    for (int32_t i = 0; i < explosion->paramCount; ++i) {
        kivParam* record = explosion->GetParam(i);
        if (record->type == PARAM_STRING) {
            char* text = (char*)record->data;
            bytes.Fill(text, KIV_PATH_SIZE);
            text[KIV_PATH_SIZE - 1] = '\0';
        } else {
            bytes.Fill(record->data, 4);
        }
        explosion->ParamChanged(record);
    }
    if (bytes.Byte() & 1) {
        explosion->Create();
    }
    CheckTextForms(explosion, path);
    delete explosion;

    FUZZ_CHECK(ref::MemLeakReport().empty(), ref::MemLeakReport());
    FUZZ_CHECK(ref::ShaderLiveCount() == 0 && ref::ModelLiveCount() == 0, "host handle left");
    return 0;
}
