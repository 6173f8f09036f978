// The module autosave file, compared byte for byte: header, module line,
// one line per record in current order, commented-out empty values, and a
// save that fails at any step leaving the previous file as it was.
#include <stdio.h>
#include <string.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "code/_INCLUDE/kivQModule.h"
#include "tests/framework/FileFixture.h"
#include "tests/support/FaultPlatform.h"
#include "tests/support/LineEnd.h"

namespace {

using Autosave = test::FileTest;
using AutosaveFailure = test::FileTest;

// Used to build most expected texts. The tests that spell the line out in full also pin its
// wording.
const char HEADER[] = "// *** Module autosave ***";

// A class of the framework's own with a record of each kind, registered
// out of name order: Create sorts them by name, whatever their case.
struct LampSettings : kivModuleClass {
    char label[256] = "porch";
    char note[256] = "";
    int32_t count = 3;
    float brightness = 0.75f;
    uint32_t color = 0xFF102030u;
    float offset[3] = {1.0f, 2.5f, -3.0f};

    // Each record is bound to the address of a member, and a save reads the value through it. The
    // mix of capital and small first letters matters: a plain byte order would put Note before
    // color.
    LampSettings() {
        AddParam(new kivParam("label", label, -1));
        AddParam(new kivParam("Note", note, -1));
        AddParam(new kivParam("count", &count, -1));
        AddParam(new kivParam("offset", PARAM_FLOAT3, offset, -1));
        AddParam(new kivParam("Brightness", &brightness, -1));
        AddParam(new kivParam("color", PARAM_COLOR, &color, -1));
    }
};

// Shows the text form of each kind: a single float has five decimals, a float triple two, and a
// colour is written as decimal alpha, red, green, blue, so 0xFF102030 gives 255 16 32 48. The last
// record has no line break after it.
TEST_F(Autosave, RecordsInNameOrderAfterCreate) {
    const std::string target = PathOf("lamp.txt");
    LampSettings module;
    module.Setup("lamp", target.c_str(), "lamps", nullptr);
    // The sorting happens here. Without this call the records would be saved in the order they
    // were added.
    module.Create();
    EXPECT_EQ(module.Save(nullptr), 1);
    EXPECT_EQ(ReadBytes(target), TextLines("// *** Module autosave ***\n"
                                           "module = lamps\n"
                                           "Brightness = 0.75000\n"
                                           "color = 255 16 32 48\n"
                                           "count = 3\n"
                                           "label = porch\n"
                                           "//Note = \n"
                                           "offset = 1.00 2.50 -3.00"));
    EXPECT_EQ(FolderContents(), (std::set<std::string>{"lamp.txt"}))
        << "no temporary left beside the target";
}

// The module line is written even when its text is empty, and unlike an empty record it is not
// commented out.
TEST_F(Autosave, ModuleWithoutRecordsIsTwoLines) {
    struct Case {
        const char* moduleText;
        const char* expected;
    };
    const Case cases[] = {
        {"cusExplode", "// *** Module autosave ***\nmodule = cusExplode"},
        {"", "// *** Module autosave ***\nmodule = "},
    };
    for (const Case& c : cases) {
        const std::string target = PathOf("empty.txt");
        kivModuleClass module;
        module.SetModule(c.moduleText);
        EXPECT_EQ(module.Save(target.c_str()), 1) << '"' << c.moduleText << '"';
        EXPECT_EQ(ReadBytes(target), TextLines(c.expected)) << '"' << c.moduleText << '"';
    }
}

TEST_F(Autosave, RecordsInCurrentOrderWithEmptyValuesCommentedOut) {
    // The bound variables are declared before the module, so they are still there for as long as
    // it is.
    char empty[1] = "";
    int32_t count = -3;
    float offset[3] = {1.0f, 2.5f, -3.0f};
    int32_t hidden = 9;
    kivModuleClass module;
    module.SetModule("m");
    module.AddParam(new kivParam("zeta", &count, -1));
    // A null record is ignored: it leaves no line and no gap between its neighbours.
    module.AddParam(nullptr);
    module.AddParam(new kivParam("label", empty, -1));
    module.AddParam(new kivParam("offset", PARAM_FLOAT3, offset, -1));
    // A record of this kind has no text form, so its value 9 does not appear and the line is
    // treated like one with an empty value.
    module.AddParam(new kivParam("hidden", PARAM_NOTEXT, &hidden, -1));
    const std::string target = PathOf("order.txt");
    EXPECT_EQ(module.Save(target.c_str()), 1);
    EXPECT_EQ(ReadBytes(target), TextLines("// *** Module autosave ***\n"
                                           "module = m\n"
                                           "zeta = -3\n"
                                           "//label = \n"
                                           "offset = 1.00 2.50 -3.00\n"
                                           "//hidden = "));
}

// A null path falls back to the file name given to Setup. The module line shows the third
// argument, not the first.
TEST_F(Autosave, NullPathWritesTheModuleFile) {
    const std::string target = PathOf("own.txt");
    kivModuleClass module;
    module.Setup("n", target.c_str(), "own", nullptr);
    EXPECT_EQ(module.Save(nullptr), 1);
    EXPECT_EQ(ReadBytes(target), TextLines(std::string(HEADER) + "\nmodule = own"));
}

TEST_F(Autosave, ExplicitPathLeavesTheModuleFileAlone) {
    const std::string own = PathOf("own.txt");
    const std::string elsewhere = PathOf("elsewhere.txt");
    kivModuleClass module;
    module.Setup("n", own.c_str(), "own", nullptr);
    EXPECT_EQ(module.Save(elsewhere.c_str()), 1);
    EXPECT_STREQ(module.file, own.c_str());
    // The module's own file must not appear in the folder, not even empty.
    EXPECT_EQ(FolderContents(), (std::set<std::string>{"elsewhere.txt"}));
    EXPECT_EQ(ReadBytes(elsewhere), TextLines(std::string(HEADER) + "\nmodule = own"));
}

TEST_F(Autosave, SavingAgainReplacesTheWholeFile) {
    const std::string target = PathOf("twice.txt");
    // Holds 299 characters, more than a saved value can carry; the file receives the first 255.
    char text[300];
    memset(text, 'w', sizeof text - 1);
    text[sizeof text - 1] = '\0';
    kivModuleClass module;
    module.AddParam(new kivParam("text", text, -1));
    EXPECT_EQ(module.Save(target.c_str()), 1);
    EXPECT_EQ(ReadBytes(target),
              TextLines(std::string(HEADER) + "\nmodule = \ntext = " + std::string(255, 'w')));
    // Changes the bound text without telling the module. The second save picks it up, and since
    // the new file is shorter, any rest of the old one would show.
    strcpy(text, "short");
    EXPECT_EQ(module.Save(target.c_str()), 1);
    EXPECT_EQ(ReadBytes(target), TextLines(std::string(HEADER) + "\nmodule = \ntext = short"));
}

// Every record has to stay on one line, so a break in a module text, name or value is replaced.
// Each character is replaced separately, which is why the carriage return and line feed before
// "here" leave two blanks.
TEST_F(Autosave, LineBreaksInsideTextsBecomeBlanks) {
    char value[] = "two\nlines\r\nhere";
    kivModuleClass module;
    module.SetModule("a\nb");
    module.AddParam(new kivParam("odd\nname", value, -1));
    const std::string target = PathOf("breaks.txt");
    EXPECT_EQ(module.Save(target.c_str()), 1);
    EXPECT_EQ(ReadBytes(target),
              TextLines(std::string(HEADER) + "\nmodule = a b\nodd name = two lines  here"));
    // The replacement is made on the way to the file; the text in memory keeps its breaks.
    EXPECT_STREQ(value, "two\nlines\r\nhere") << "the bound text itself is not changed";
    EXPECT_STREQ(module.GetModule(), "a\nb");
}

// Lines end as the C library ends them in a text file: carriage return and
// line feed on Windows, where an engine's reader expects them.
TEST_F(Autosave, LinesEndAsInTheSystemsTextFiles) {
    // Writes one line break through the C library and reads it back as bytes, so the helper's idea
    // of a line end is checked against the system before the autosave is compared with it.
    const std::string probe = PathOf("probe.txt");
    FILE* out = fopen(probe.c_str(), "w");
    ASSERT_NE(out, nullptr);
    fputs("\n", out);
    fclose(out);
    EXPECT_EQ(ReadBytes(probe), test::LineEnd()) << "a text-mode line break";

    const std::string target = PathOf("ends.txt");
    kivModuleClass module;
    module.SetModule("m");
    // A null value pointer is accepted for this kind of record and gives an empty, commented-out
    // line.
    module.AddParam(new kivParam("a", PARAM_NOTEXT, nullptr, -1));
    EXPECT_EQ(module.Save(target.c_str()), 1);
    EXPECT_EQ(ReadBytes(target),
              std::string(HEADER) + test::LineEnd() + "module = m" + test::LineEnd() + "//a = ");
}

// Missing folders are not made on the way; the save reports 0.
TEST_F(Autosave, MissingFolderFailsAndCreatesNothing) {
    kivModuleClass module;
    EXPECT_EQ(module.Save(PathOf("no/such/folder.txt").c_str()), 0);
    EXPECT_TRUE(FolderContents().empty());
}

TEST_F(AutosaveFailure, EveryStepKeepsThePreviousFile) {
    using test::PlatformOperation;
    // k counts the calls of the operation from 1 and names the one that fails. Among the writes, 1
    // is the header, 2 the module line, and 3 to 5 are the records a, b and c, so 4 fails with
    // part of the records already written.
    struct Case {
        const char* label;
        PlatformOperation operation;
        uint64_t k;
    };
    // Five writes: header, module line and one per record.
    const Case cases[] = {
        {"open", PlatformOperation::BeginReplace, 1},
        {"first write", PlatformOperation::WriteText, 1},
        {"later write", PlatformOperation::WriteText, 4},
        {"last write", PlatformOperation::WriteText, 5},
        {"close", PlatformOperation::SealReplace, 1},
        {"replace", PlatformOperation::CommitReplace, 1},
    };
    const std::string previous = "previous content\nkept";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string target = PathOf("settings.txt");
        // Needed in every round, because the successful save at the end of the previous round has
        // replaced the content.
        WriteBytes(target, previous);
        int32_t values[3] = {1, 2, 3};
        kivModuleClass module;
        module.Setup("n", target.c_str(), "m", nullptr);
        module.AddParam(new kivParam("a", &values[0], -1));
        module.AddParam(new kivParam("b", &values[1], -1));
        module.AddParam(new kivParam("c", &values[2], -1));

        // The module is not handed this object; it takes effect by existing, so it must be created
        // before the save.
        test::FaultPlatform platform;
        platform.FailAt(c.operation, c.k);
        EXPECT_EQ(module.Save(nullptr), 0);
        // A save could also return 0 for some other reason before getting this far, and the case
        // would then prove nothing.
        EXPECT_GE(platform.Calls(c.operation), c.k) << "the failing step was reached";
        EXPECT_EQ(ReadBytes(target), previous);
        // The partly written replacement must be gone too, not just kept apart from the target.
        EXPECT_EQ(FolderContents(), (std::set<std::string>{"settings.txt"}));

        // Nothing stays broken: the next save goes through.
        platform.FailAt(c.operation, 0);
        // With k set to 0 no call fails. The same module and platform are used again, so anything
        // left over from the failed attempt would get in the way here.
        EXPECT_EQ(module.Save(nullptr), 1);
        EXPECT_EQ(ReadBytes(target),
                  TextLines(std::string(HEADER) + "\nmodule = m\na = 1\nb = 2\nc = 3"));
    }
}

TEST_F(AutosaveFailure, NoTargetWhenNothingWasThereBefore) {
    test::FaultPlatform platform;
    // The second write is the module line, so the header has already been written when the save
    // fails. Neither the target nor a temporary file may remain.
    platform.FailAt(test::PlatformOperation::WriteText, 2);
    kivModuleClass module;
    EXPECT_EQ(module.Save(PathOf("new.txt").c_str()), 0);
    EXPECT_TRUE(FolderContents().empty());
}

}  // namespace
