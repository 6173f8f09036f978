// Input echoed by a message: control characters, invisible marks and bytes
// that are not UTF-8 are escaped, every piece is cut, and whatever the tool
// is given, its error is one line of plain text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/ToolFixture.h"
#include "tools/hostkit/ShownText.h"

namespace {

using EchoedInput = test::ToolTest;

struct ShownCase {
    std::string text;
    std::string shown;
    size_t limit = hostkit::SHOWN_TEXT_LENGTH;
};

TEST(ShownText, EscapesAndCuts) {
    const std::vector<ShownCase> cases = {
        {"duration", "duration"},
        {"bogus\x1b[2J", "bogus\\x1B[2J"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"a\rb\nc\td\x7f", "a\\rb\\nc\\td\\x7F"},
        // A byte-order mark or a direction override inside a line would
        // hide or reorder what follows; a C1 control is a terminal command.
        {"\xEF\xBB\xBFsize", "\\uFEFFsize"},
        {"ab\xE2\x80\xAE"
         "cd",
         "ab\\u202Ecd"},
        {"\xC2\x9B"
         "2J",
         "\\u009B2J"},
        // Not UTF-8: a lone continuation byte, an overlong slash, a cut sequence.
        {"\x80x\xC0\xAFy\xE2\x82", "\\x80x\\xC0\\xAFy\\xE2\\x82"},
        {"größe", "größe"},
        // Cut after whole characters and escapes, never inside one.
        {std::string(200, 'n'), std::string(120, 'n') + "..."},
        {"abcdé", "abcd...", 5},
        {"abc\x1b", "abc...", 5},
        {"abcde", "abcde", 5},
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string shown = hostkit::ShownText(c.text, c.limit);
        EXPECT_EQ(shown, c.shown);
        // Shown text shows as it is, so a whole message may be shown again.
        EXPECT_EQ(hostkit::ShownText(shown, 1000), shown);
    }
    // A huge name costs what its echo does, not its size.
    EXPECT_EQ(hostkit::ShownText(std::string(200 << 20, 'x')), std::string(120, 'x') + "...");
}

// A shell word of what printf makes of `format`: control characters the
// shell passes on as they are.
std::string Printed(const std::string& format) {
    return "\"$(printf '" + format + "')\"";
}

TEST_F(EchoedInput, ToolErrorsAreOneLineOfPlainText) {
    WriteBytes(PathOf("esc.txt"), "duration = 500\nbogus\x1b[2J = 1\n");
    WriteBytes(PathOf("bom.txt"), "duration = 500\n\xEF\xBB\xBFsize = 2\n");
    WriteBytes(PathOf("long.txt"), std::string(1 << 20, 'n') + " = 1\n");
    const std::string fireball = "'" KIV_EXAMPLES_DIR "/fireball.txt'";
    const std::vector<test::RefusedRun> cases = {
        {"esc.txt", "esc.txt:2: unknown parameter 'bogus\\x1B[2J': bogus\\x1B[2J = 1"},
        {"bom.txt", "bom.txt:2: unknown parameter '\\uFEFFsize'"},
        {"long.txt", "long.txt:1: unknown parameter '" + std::string(120, 'n') + "...'"},
        {fireball + " --set " + Printed("bogus\\033[2J=1"),
         "--set bogus\\x1B[2J=1: unknown parameter"},
        {fireball + " --set " + Printed("duration=5\\r0"), "'5\\r0' is not an integer"},
        {fireball + " --set " + std::string(5000, 'n') + "=1", "--set " + std::string(120, 'n') +
                                                                   "...: unknown parameter '" +
                                                                   std::string(120, 'n') + "...'"},
        {fireball + " --layout " + Printed("grid\\033[2J"),
         "--layout grid\\x1B[2J: expected row or scatter"},
        {fireball + " -r " + Printed("64\\nx64"), "--resolution 64\\nx64: expected WIDTHxHEIGHT"},
        {fireball + " --fps " + Printed("\\033[2J"), "\\x1B[2J"},
        {Printed("no\\033[2Jsuch.txt"), "cannot read effect file no\\x1B[2Jsuch.txt"},
    };
    for (const test::RefusedRun& c : cases) {
        SCOPED_TRACE(c.arguments.substr(0, 200));
        test::ToolRun run = RunTool("-r 16x16 " + c.arguments);
        test::ExpectRefused(run, 2, c.message);
        EXPECT_LT(run.err.size(), 1000u);
        for (char ch : run.err.substr(0, run.err.size() - 1)) {
            EXPECT_FALSE((unsigned char)ch < 0x20 || ch == 0x7f) << "control byte in " << run.err;
        }
    }
}

}  // namespace
