// Reading effect files by hand-written lines: the forms accepted (comments,
// blank lines, CRLF, the module line, commented-out texts) and the bad
// lines, each reported as "file:line: why: text" with nothing written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/tools/ToolFixture.h"
#include "tools/hostkit/EffectFile.h"
#include "tools/hostkit/ParamWriter.h"

namespace {

using EffectFileRead = test::ToolTest;

const char HEADER[] = "// *** Module autosave ***\n";

// Parses `text`, then writes it to `objClass`, and stops at the first step that fails, so text
// that doesn't parse never reaches the class. No file is opened here: "fx.txt" is only the name
// that error messages start with, as in "fx.txt:4: ...".
bool Apply(kivObjClass* objClass, const std::string& text, std::string* error,
           hostkit::EffectFile* effect = nullptr) {
    hostkit::EffectFile parsed;
    if (!hostkit::ParseEffectText(text, "fx.txt", &parsed, error)) {
        return false;
    }
    // Copied before the values are applied, so a caller gets the parsed result even if ApplyEffect
    // then refuses it.
    if (effect != nullptr) {
        *effect = parsed;
    }
    return hostkit::ApplyEffect(objClass, parsed, error);
}

// One accepted text and the single parameter that shows how it was read. The strings held as plain
// pointers aren't owned, so whatever they point to must outlive the case.
struct GoodCase {
    const char* label;
    std::string text;
    const char* name;              // parameter to look at afterwards
    const char* expected;          // its text form
    // Null leaves the class as NewClass made it. The commented-out text case starts from "smoke",
    // so that a line that was merely skipped can't pass for one that emptied the value.
    const char* before = nullptr;  // value `name` holds before the file is read
};

TEST_F(EffectFileRead, AcceptedForms) {
    // 255 characters is the most a text may hold; 256 is refused among the bad lines below. This
    // is a named variable because the last case keeps its c_str() pointer, which a temporary would
    // leave dangling.
    const std::string longest(255, 'm');
    const std::vector<GoodCase> cases = {
        {"header, comment, module, value",
         std::string(HEADER) + "// a small flash\nmodule = cusExplode\nduration = 300", "duration",
         "300", nullptr},
        {"CRLF line ends and a final line end", std::string(HEADER) + "size = 2.5\r\ngrow = 9\r\n",
         "size", "2.50000"},
        {"blank lines, indents, blanks around =", "\n   \n\tgrow_from=0.5\n  height   =   -3  ",
         "height", "-3.00000"},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "duration = 5",
         "duration", "5"},
        {"a comment that mentions a setting", "// size = 2 looks better\n", "size", "1.00000"},
        {"commented-out text empties it", "//shader = \n", "shader", "", "smoke"},
        {"commented-out number is a comment", "//duration = \n", "duration", "0"},
        {"commented-out unknown name is a comment", "//nothing = \n", "duration", "0"},
        {"text keeps inner and trailing blanks", "shader = a  b ", "shader", "a  b "},
        {"names ignore case", "DURATION = 12", "duration", "12"},
        {"colour bytes with extra blanks", "color =  1   2 3\t4", "color", "1 2 3 4"},
        {"printf's special floats", "size = -inf\ngrow_from = nan", "size", "-inf"},
        {"the longest text", "model = " + longest, "model", longest.c_str()},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new class for each case, so no value carries over from the case before.
        kivObjClass* objClass = NewClass();
        if (c.before != nullptr) {
            ASSERT_TRUE(hostkit::WriteParam(objClass, c.name, c.before).ok);
        }
        std::string error;
        EXPECT_TRUE(Apply(objClass, c.text, &error)) << error;
        // Compared as text forms, not as typed: "2.5" in the file comes back as "2.50000".
        EXPECT_EQ(hostkit::ParamText(objClass->GetParam(c.name)), c.expected);
    }
}

// What a Save over the file would drop: free comments and blank lines, not
// the header, the records, commented-out texts or the final line break.
TEST_F(EffectFileRead, LinesASaveDoesNotKeepAreCounted) {
    // The third text counts 3: two blank lines before the setting and one after it, with the last
    // line break adding nothing. The fourth counts 2, the indented note and the line holding just
    // a tab; "//nothing = " isn't counted even though no such parameter exists, since parsing is
    // given no class to look names up in.
    const struct {
        std::string text;
        int notKept;
    } cases[] = {
        {std::string(HEADER) + "module = cusExplode\nsize = 2\n//shader = ", 0},
        {std::string(HEADER) + "size = 2\n", 0},
        {std::string(HEADER) + "// a note\nsize = 2", 1},
        {"\n\nsize = 2\r\n\r\n", 3},
        {"   // indented note\n\t\n//nothing = \n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        hostkit::EffectFile parsed;
        std::string error;
        // Stops the test on failure, as the count means nothing for text that was refused.
        ASSERT_TRUE(hostkit::ParseEffectText(c.text, "fx.txt", &parsed, &error)) << error;
        EXPECT_EQ(parsed.linesNotKept, c.notKept);
    }
}

TEST_F(EffectFileRead, ModuleLine) {
    kivObjClass* objClass = NewClass();
    hostkit::EffectFile effect;
    std::string error;
    ASSERT_TRUE(
        Apply(objClass, std::string(HEADER) + "module = my module \nsize = 2", &error, &effect));
    EXPECT_TRUE(effect.hasModule);
    // The blank before the line break belongs to the value, as it does for text parameters.
    EXPECT_EQ(effect.module, "my module ");
    // A second module line is a parameter, which this class does not have.
    EXPECT_FALSE(Apply(objClass, "module = a\nmodule = b", &error));
    EXPECT_EQ(error, "fx.txt:2: unknown parameter 'module': module = b");
}

struct BadCase {
    std::string text;
    std::string error;  // the whole message
};

TEST_F(EffectFileRead, BadLinesNameFileLineAndText) {
    const std::string pre = std::string(HEADER) + "module = cusExplode\nduration = 700\n";
    // The zero byte case passes its length, 12, because a string built from the literal alone
    // would end at the zero. In the last case the echoed line is cut at 120 characters: "model = "
    // takes 8 of them, which leaves 112 of the value before the dots.
    const std::vector<BadCase> cases = {
        {pre + "sise = 2", "fx.txt:4: unknown parameter 'sise': sise = 2"},
        {pre + "size 2", "fx.txt:4: expected 'name = value': size 2"},
        {pre + " = 2", "fx.txt:4: missing parameter name:  = 2"},
        {pre + "size = big", "fx.txt:4: 'big' is not a float: size = big"},
        {pre + "size = 1.0.0", "fx.txt:4: '1.0.0' is not a float: size = 1.0.0"},
        {pre + "size = 1e39", "fx.txt:4: '1e39' is out of range for a float: size = 1e39"},
        {pre + "size =", "fx.txt:4: expected a float, got nothing: size ="},
        {pre + "grow = 1.5", "fx.txt:4: '1.5' is not an integer: grow = 1.5"},
        {pre + "grow = 2147483648",
         "fx.txt:4: '2147483648' is out of range for an integer: grow = 2147483648"},
        {pre + "grow = 1 2", "fx.txt:4: expected 1 value, got 2: grow = 1 2"},
        {pre + "color = 255 255 255",
         "fx.txt:4: expected 4 values, got 3 (a colour is alpha red green blue, each 0 to 255): "
         "color = 255 255 255"},
        {pre + "color = 255 256 0 0",
         "fx.txt:4: colour byte 256 is not in 0 to 255: color = 255 256 0 0"},
        {pre + "\r\nDuration = 5\r\n",
         "fx.txt:5: 'Duration' set twice (first on line 3): Duration = 5"},
        {pre + std::string("shader = a\0b", 12), "fx.txt:4: zero byte in line: shader = a\\x00b"},
        // What a line echoes is escaped and cut, its name too.
        {pre + "bogus\x1b[2J = 1",
         "fx.txt:4: unknown parameter 'bogus\\x1B[2J': bogus\\x1B[2J = 1"},
        {pre + "\xEF\xBB\xBFsize = 2",
         "fx.txt:4: unknown parameter '\\uFEFFsize': \\uFEFFsize = 2"},
        {pre + "size = 2\r5", "fx.txt:4: '2\\r5' is not a float: size = 2\\r5"},
        {pre + std::string(100000, 'n') + " = 1", "fx.txt:4: unknown parameter '" +
                                                      std::string(120, 'n') +
                                                      "...': " + std::string(120, 'n') + "..."},
        // Cut, the model path would name another file.
        {pre + "model = " + std::string(256, 'm'),
         "fx.txt:4: a text of 256 characters does not fit: at most 255: model = " +
             std::string(120 - 8, 'm') + "..."},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.error);
        kivObjClass* objClass = NewClass();
        std::string error;
        EXPECT_FALSE(Apply(objClass, c.text, &error));
        // The whole message is compared, so any change to its wording, line number or escaping
        // must be made in the table too.
        EXPECT_EQ(error, c.error);
    }
}

// Three good numbers come before the bad one, so a writer that stored each byte as it was read
// would leave 1 2 3 behind. The colour must still be the default, all four bytes 255.
TEST_F(EffectFileRead, ValueThatDoesNotParseWritesNothing) {
    kivObjClass* objClass = NewClass();
    std::string error;
    EXPECT_FALSE(Apply(objClass, "color = 1 2 3 x", &error));
    EXPECT_EQ(hostkit::ParamText(objClass->GetParam("color")), "255 255 255 255");
}

struct FileCase {
    std::string label;
    // Called inside the loop with a path of the case's own; it creates there whatever the case
    // needs. The device case ignores that path and returns another, so the test must read the
    // returned one.
    std::function<std::string(const std::string& path)> make;  // gives the path to read
    std::string error;  // after "cannot read effect file <path>: "; empty: read
};

TEST_F(EffectFileRead, OnlyRegularFilesUpToTheLimitAreRead) {
    const size_t limit = (size_t)hostkit::MAX_EFFECT_FILE_BYTES;
    // Builds a `make` that writes a file of exactly `bytes` bytes: two slashes, then blanks.
    // `bytes` must be at least 2, or the subtraction wraps round.
    auto sized = [](size_t bytes) {
        // Captured by value, because the inner function runs after the call to `sized` has
        // returned.
        return [bytes](const std::string& path) {
            // One comment line of `bytes`.
            WriteBytes(path, "//" + std::string(bytes - 2, ' '));
            return path;
        };
    };
    // The last two cases differ by one byte, which pins the limit as inclusive. Their content is a
    // lone comment, so only the size can decide the outcome.
    const std::vector<FileCase> cases = {
        {"missing", [](const std::string& path) { return path; }, "No such file or directory"},
        {"folder",
         [](const std::string& path) {
             std::filesystem::create_directory(path);
             return path;
         },
         "Is a directory"},
        // No writer: a blocking open would wait for one forever.
        {"fifo",
         [](const std::string& path) {
             EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
             return path;
         },
         "not a regular file"},
        {"endless device", [](const std::string&) { return std::string("/dev/zero"); },
         "not a regular file"},
        {"over the limit", sized(limit + 1), "larger than 16 MiB"},
        {"at the limit", sized(limit), ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const FileCase& c = cases[i];
        SCOPED_TRACE(c.label);
        // The index gives each case its own name, case0, case1 and so on, so the folder or fifo
        // one case leaves behind isn't in the way of the next.
        const std::string path = c.make(PathOf("case" + std::to_string(i)));
        hostkit::EffectFile effect;
        std::string error;
        EXPECT_EQ(hostkit::ReadEffectFile(path, &effect, &error), c.error.empty());
        // A successful read must also leave the error empty, not just return true.
        EXPECT_EQ(error, c.error.empty() ? "" : "cannot read effect file " + path + ": " + c.error);
    }
}

}  // namespace
