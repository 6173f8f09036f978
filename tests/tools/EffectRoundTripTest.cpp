// What Save writes, the effect file reader reads back: every parameter of
// the explosion class and of a module with every type code, compared by
// their text forms, for LF and CRLF files.
#include <math.h>
#include <string.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/ToolFixture.h"
#include "tools/hostkit/EffectFile.h"
#include "tools/hostkit/ParamWriter.h"

namespace {

using EffectRoundTrip = test::ToolTest;
using Values = std::vector<std::pair<std::string, std::string>>;

std::vector<std::string> TextForms(kivModuleClass* module) {
    std::vector<std::string> texts;
    for (int i = 0; kivParam* record = module->GetParam(i); ++i) {
        texts.push_back(std::string(record->name) + " = " + hostkit::ParamText(record));
    }
    return texts;
}

// `text` with every line end as a line feed alone, and as a carriage
// return and line feed, whichever the system's Save wrote.
std::string WithLf(const std::string& text) {
    std::string lf;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            lf += text[i];
        }
    }
    return lf;
}

std::string WithCrlf(const std::string& text) {
    std::string crlf;
    for (char c : WithLf(text)) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return crlf;
}

struct ExplosionCase {
    const char* label;
    bool create;  // sort the table before saving
    Values values;
};

TEST_F(EffectRoundTrip, EveryExplosionParameter) {
    const std::string longText(255, 'x');  // the longest a text may be
    const std::vector<ExplosionCase> cases = {
        {"defaults after Create", true, {}},
        {"defaults in registration order", false, {}},
        {"every parameter changed",
         true,
         {{"model", "debris"},
          {"shader", ""},
          {"duration", "-2147483648"},
          {"sprite", "2147483647"},
          {"rotate", "-1"},
          {"size", "1e30"},
          {"grow_from", "-0.000001"},
          {"grow", "17"},
          {"grow_opacity", "400"},
          {"size_var", "100"},
          {"color", "0 0 0 0"},
          {"fade_time", "0"},
          {"fade_alpha", "1"},
          {"height", "-123.456789"},
          {"animated", "0"}}},
        {"float and text extremes",
         false,
         {{"size", "nan"},
          {"grow_from", "-inf"},
          {"height", "inf"},
          {"shader", " leading and trailing blanks "},
          {"model", longText},
          {"color", "128 255 1 0"}}},
        {"negative not-a-number", true, {{"size", "-nan"}, {"shader", "a = b // c"}}},
    };
    for (const ExplosionCase& c : cases) {
        SCOPED_TRACE(c.label);
        kivObjClass* written = NewClass();
        for (const auto& value : c.values) {
            hostkit::ParamWrite result = hostkit::WriteParam(written, value.first, value.second);
            EXPECT_TRUE(result.ok) << value.first << ": " << result.error;
        }
        if (c.create) {
            written->Create();
        }
        const std::string path = PathOf("saved.txt");
        ASSERT_EQ(written->Save(path.c_str()), 1);
        const std::string saved = ReadBytes(path);

        for (const std::string& text : {WithLf(saved), WithCrlf(saved)}) {
            hostkit::EffectFile effect;
            std::string error;
            ASSERT_TRUE(hostkit::ParseEffectText(text, path, &effect, &error)) << error;
            kivObjClass* read = NewClass();
            EXPECT_TRUE(hostkit::ApplyEffect(read, effect, &error)) << error;
            if (c.create) {
                read->Create();
            }
            EXPECT_EQ(TextForms(read), TextForms(written)) << saved;
            EXPECT_EQ(effect.module, std::string(written->GetModule()));
        }
    }
}

// One record of every type code, with values far from the defaults a
// fresh module starts with.
int FormatCustom(char* out, void* data, int) {
    snprintf(out, KIV_TEXT_SIZE, "custom %d", *(int32_t*)data);
    return 0;
}

struct EveryType : kivObjClass {
    char text[256];
    int32_t integer;
    float real;
    uint32_t color;
    float floats[4][5];
    int32_t ints[4][5];
    int32_t custom = 7;
    int32_t unused = 0;
    int changes = 0;

    explicit EveryType(bool odd) {
        snprintf(text, sizeof text, "%s", odd ? "odd text" : "plain");
        integer = odd ? -42 : 0;
        real = odd ? 3.25f : 0.0f;
        color = odd ? 0x80FF0001u : 0u;
        for (int v = 0; v < 4; ++v) {
            for (int i = 0; i < 5; ++i) {
                floats[v][i] = odd ? -1.5f * (float)(v + i) : 0.0f;
                ints[v][i] = odd ? -(v * 10 + i) : 0;
            }
        }
        AddParam(new kivParam("text", text, -1));
        AddParam(new kivParam("integer", &integer, -1));
        AddParam(new kivParam("real", &real, -1));
        AddParam(new kivParam("color", PARAM_COLOR, &color, -1));
        const char* floatNames[] = {"float2", "float3", "float4", "float5"};
        const char* intNames[] = {"int2", "int3", "int4", "int5"};
        for (int v = 0; v < 4; ++v) {
            AddParam(new kivParam(floatNames[v], PARAM_FLOAT2 + v, floats[v], -1));
            AddParam(new kivParam(intNames[v], PARAM_INT2 + v, ints[v], -1));
        }
        AddParam(new kivParam("notext", PARAM_NOTEXT, &unused, -1));
        AddParam(new kivParam("custom", PARAM_CUSTOM, &custom, (intptr_t)FormatCustom));
        AddParam(new kivParam("zero", 0, &unused, -1));
        AddParam(new kivParam("fifteen", 15, &unused, -1));
    }

    void ParamChanged(kivParam*) override { ++changes; }
};

TEST_F(EffectRoundTrip, EveryTypeCode) {
    EveryType* written = new (__FILE__, __LINE__) EveryType(true);
    EveryType* read = new (__FILE__, __LINE__) EveryType(false);
    const std::string path = PathOf("every.txt");
    ASSERT_EQ(written->Save(path.c_str()), 1);
    hostkit::EffectFile effect;
    std::string error;
    ASSERT_TRUE(hostkit::ReadEffectFile(path, &effect, &error)) << error;
    EXPECT_TRUE(hostkit::ApplyEffect(read, effect, &error)) << error;
    EXPECT_EQ(TextForms(read), TextForms(written)) << ReadBytes(path);
    // One change per value written: the fixed-size types, the text; the
    // custom record only matched and the empty forms are comments.
    EXPECT_EQ(read->changes, 12);

    // A custom value is read only when it says what the record holds.
    read->custom = 8;
    EXPECT_FALSE(hostkit::ApplyEffect(read, effect, &error));
    EXPECT_NE(error.find("cannot be set from text"), std::string::npos) << error;
    delete written;
    delete read;
}

}  // namespace
