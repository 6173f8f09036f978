// Texts of every length around the framework's fixed fields: each field
// keeps at most its length and its terminator and leaves its neighbours
// alone, and the listing, the text forms and the autosave stay within
// their buffers with the longest names and values there are.
#include <gtest/gtest.h>

#include <float.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "code/_INCLUDE/kivQModule.h"
#include "host/reference/RefHost.h"
#include "tests/framework/FileFixture.h"

namespace {

const size_t NAME_CAP = KIV_NAME_SIZE - 1;
const size_t PATH_CAP = KIV_PATH_SIZE - 1;
const size_t HUGE_TEXT = 65536;

// The lengths tried around a field holding `cap` characters.
std::vector<size_t> LengthsAround(size_t cap) {
    return {0, cap - 1, cap, cap + 1, HUGE_TEXT};
}

std::string Cut(const std::string& text, size_t cap) {
    return text.substr(0, text.size() < cap ? text.size() : cap);
}

// A path is kept whole or not at all: a cut path names another file.
std::string WholeOrNothing(const std::string& text, size_t cap) {
    return text.size() <= cap ? text : std::string();
}

using HostileText = test::FileTest;

TEST_F(HostileText, ModuleTextsAreCutAndTerminated) {
    struct Case {
        const char* label;
        size_t cap;
        std::string (*kept)(const std::string& text, size_t cap);
        std::function<void(kivModuleClass&, const char*)> set;
        std::function<const char*(kivModuleClass&)> get;
    };
    const Case cases[] = {
        {"Setup name", NAME_CAP, Cut,
         [](kivModuleClass& m, const char* t) { m.Setup(t, "F", "M", nullptr); },
         [](kivModuleClass& m) -> const char* { return m.GetName(); }},
        {"Setup module", NAME_CAP, Cut,
         [](kivModuleClass& m, const char* t) { m.Setup("N", "F", t, nullptr); },
         [](kivModuleClass& m) -> const char* { return m.GetModule(); }},
        {"Setup file", PATH_CAP, WholeOrNothing,
         [](kivModuleClass& m, const char* t) { m.Setup("N", t, "M", nullptr); },
         [](kivModuleClass& m) -> const char* { return m.file; }},
        {"SetModule", NAME_CAP, Cut, [](kivModuleClass& m, const char* t) { m.SetModule(t); },
         [](kivModuleClass& m) -> const char* { return m.GetModule(); }},
    };
    for (const Case& c : cases) {
        for (size_t length : LengthsAround(c.cap)) {
            SCOPED_TRACE(std::string(c.label) + ", " + std::to_string(length) + " characters");
            const std::string text(length, 'q');
            kivModuleClass previous;
            kivModuleClass module;
            module.Setup("N", "F", "M", &previous);
            c.set(module, text.c_str());
            const std::string kept = c.kept(text, c.cap);
            EXPECT_EQ(std::string(c.get(module)), kept);
            // Whatever was not set keeps its text; the fields after the last
            // text are untouched.
            const std::string label = c.label;
            EXPECT_STREQ(module.GetName(), label == "Setup name" ? kept.c_str() : "N");
            EXPECT_STREQ(module.file, label == "Setup file" ? kept.c_str() : "F");
            if (label == "Setup name" || label == "Setup file") {
                EXPECT_STREQ(module.GetModule(), "M");
            }
            EXPECT_EQ(module.GetNext(), label == "SetModule" ? &previous : nullptr);
            EXPECT_EQ(module.params, nullptr);
            EXPECT_EQ(module.paramCount, 0);
            EXPECT_EQ(module.flags, 1);
        }
    }
}

TEST_F(HostileText, RecordNamesAreCutByEveryConstructor) {
    char text[4] = "t";
    int32_t integer = 0;
    float real = 0.0f;
    for (size_t length : LengthsAround(NAME_CAP)) {
        SCOPED_TRACE(std::to_string(length) + " characters");
        const std::string name(length, 'r');
        kivParam* records[] = {
            new kivParam(name.c_str(), text, 7),
            new kivParam(name.c_str(), &integer, 7),
            new kivParam(name.c_str(), &real, 7),
            new kivParam(name.c_str(), PARAM_INT3, &integer, 7),
        };
        const int32_t types[] = {PARAM_STRING, PARAM_INT, PARAM_FLOAT, PARAM_INT3};
        const void* data[] = {text, &integer, &real, &integer};
        for (int i = 0; i < 4; ++i) {
            ASSERT_NE(records[i], nullptr);
            EXPECT_EQ(std::string(records[i]->name), Cut(name, NAME_CAP));
            EXPECT_EQ(records[i]->type, types[i]);
            EXPECT_EQ(records[i]->data, data[i]);
            EXPECT_EQ(records[i]->extra, 7);
            delete records[i];
        }
    }
}

std::string longText;

// Fills whatever buffer it is given to the brim, terminator included.
int BrimFormatter(char* out, void*, int) {
    snprintf(out, KIV_TEXT_SIZE, "%s", longText.c_str());
    return 0;
}

// The longest names and the longest text form of every type code: the
// text forms fit the caller's buffer, and the listing and the autosave
// carry every record whole, with names cut to their field.
TEST_F(HostileText, LongestNamesAndValuesListAndSaveWhole) {
    longText = std::string(HUGE_TEXT, 'v');
    std::vector<char> boundText(longText.begin(), longText.end());
    boundText.push_back('\0');
    int32_t ints[5] = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    float floats[5] = {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    uint32_t color = 0xFFFFFFFFu;
    struct Record {
        int32_t type;
        void* data;
        std::string form;  // expected text form
    };
    const std::string lowestFloat = "-340282346638528859811704183484516925440";
    const std::string floatPiece = lowestFloat + ".00";
    const std::string intPiece = "-2147483648";
    auto pieces = [](const std::string& piece, int n) {
        std::string joined = piece;
        for (int i = 1; i < n; ++i) {
            joined += " " + piece;
        }
        return joined;
    };
    const Record records[] = {
        {PARAM_STRING, boundText.data(), std::string(KIV_TEXT_SIZE - 1, 'v')},
        {PARAM_INT, ints, intPiece},
        {PARAM_FLOAT, floats, lowestFloat + ".00000"},
        {PARAM_COLOR, &color, "255 255 255 255"},
        {PARAM_FLOAT2, floats, pieces(floatPiece, 2)},
        {PARAM_FLOAT3, floats, pieces(floatPiece, 3)},
        {PARAM_FLOAT4, floats, pieces(floatPiece, 4)},
        {PARAM_FLOAT5, floats, pieces(floatPiece, 5)},
        {PARAM_INT2, ints, pieces(intPiece, 2)},
        {PARAM_INT3, ints, pieces(intPiece, 3)},
        {PARAM_INT4, ints, pieces(intPiece, 4)},
        {PARAM_INT5, ints, pieces(intPiece, 5)},
        {PARAM_NOTEXT, ints, ""},
        {PARAM_CUSTOM, ints, std::string(KIV_TEXT_SIZE - 1, 'v')},
    };
    const std::string target = PathOf(std::string(PATH_CAP - PathOf("").size(), 'f'));
    ASSERT_EQ(target.size(), PATH_CAP);

    kivModuleClass module;
    module.Setup(longText.c_str(), target.c_str(), longText.c_str(), nullptr);
    std::string listing;
    std::string autosave = "// *** Module autosave ***\nmodule = " + std::string(NAME_CAP, 'v');
    int number = 1;
    for (const Record& r : records) {
        // Distinct first letters keep the cut names apart.
        const std::string name = std::string(1, (char)('a' + number)) + std::string(HUGE_TEXT, 'n');
        const intptr_t extra = r.type == PARAM_CUSTOM ? (intptr_t)&BrimFormatter : -1;
        module.AddParam(new kivParam(name.c_str(), r.type, r.data, extra));
        const std::string cutName = Cut(name, NAME_CAP);
        char prefix[8];
        snprintf(prefix, sizeof prefix, "\n%2d: ", number);
        listing += prefix + cutName + " = " + r.form;
        autosave += r.form.empty() ? "\n//" + cutName + " = " : "\n" + cutName + " = " + r.form;
        ++number;
    }

    for (int i = 0; i < module.paramCount; ++i) {
        SCOPED_TRACE("type " + std::to_string(records[i].type));
        char form[KIV_TEXT_SIZE + 32];
        memset(form, '#', sizeof form);
        module.GetParam(i)->ToString(form);
        EXPECT_EQ(std::string(form), records[i].form);
        EXPECT_EQ(std::string(form + KIV_TEXT_SIZE, 32), std::string(32, '#'))
            << "written past the caller's buffer";
    }

    ref::ConsoleClear();
    module.PrintParams();
    EXPECT_EQ(ref::ConsoleText(), listing);

    ASSERT_EQ(module.Save(nullptr), 1) << "saved under the longest file path";
    EXPECT_EQ(ReadBytes(target), TextLines(autosave));
    EXPECT_EQ(module.Backup(), 0) << "the backup name would not fit";
    EXPECT_EQ(FolderContents(), (std::set<std::string>{target.substr(PathOf("").size())}));

    // One character more does not fit: the module keeps no file rather
    // than a cut path, which would name another file.
    WriteBytes(target, "the user's own file");
    module.Setup(longText.c_str(), (target + "f").c_str(), longText.c_str(), nullptr);
    EXPECT_STREQ(module.file, "");
    EXPECT_EQ(module.Save(nullptr), 0);
    EXPECT_EQ(module.Backup(), 0);
    EXPECT_EQ(ReadBytes(target), "the user's own file");
    EXPECT_EQ(FolderContents(), (std::set<std::string>{target.substr(PathOf("").size())}));
}

}  // namespace
