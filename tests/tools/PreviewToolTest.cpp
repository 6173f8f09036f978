// explode-preview as a user runs it: bad input, an output on an input or
// on another output included, gives one line on stderr, status 2 and no
// output files; the same input and seed give the same bytes; the standard
// output can carry one output; the frames folder keeps this run's frames
// alone; an example gives a sheet and a GIF of the asked dimensions; the
// GIF takes its loop count and hold from the options.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/ToolFixture.h"
#include "tools/preview/formats/GifQuality.h"

namespace {

using PreviewTool = test::ToolTest;

// Spliced into command lines as the folder of the example effect files, so a case adds only a file
// name and its options to it.
const std::string EXAMPLES = KIV_EXAMPLES_DIR;

// Each refusal runs in the same folder, so the inputs are made once, and the list of file names is
// compared after every run. Cases range from text that cannot be parsed to clashes that show only
// once the frames have been drawn.
TEST_F(PreviewTool, BadInputFailsWithStatus2AndWritesNothing) {
    // The misspelt name is on the third line. The expected message says unknown.txt:3, so the
    // comment line at the top has to be counted too.
    WriteBytes(PathOf("unknown.txt"), "// *** Module autosave ***\nmodule = x\nsise = 2\n");
    WriteBytes(PathOf("malformed.txt"), "duration = 500\r\ncolor = 1 2 3\r\n");
    WriteBytes(PathOf("a-file"), "not a folder");
    const std::string fireball = EXAMPLES + "/fireball.txt";
    // Copies, so that a run that wrongly writes them spoils nothing of the build.
    const std::string effect = ReadBytes(fireball);
    const std::string module = ReadBytes(KIV_PLUGIN_PATH);
    WriteBytes(PathOf("effect.txt"), effect);
    WriteBytes(PathOf("module.so"), module);
    // A relative link target is resolved from the link's own folder, so this one leads to the copy
    // beside it. The hard link below has no target to follow: only the identity of the file shows
    // that it is the effect.
    std::filesystem::create_symlink("effect.txt", PathOf("effect-link"));
    std::filesystem::create_hard_link(PathOf("effect.txt"), PathOf("effect-hard"));
    // The target does not exist, so there is no file whose identity could be compared. The clash
    // with -o not-yet.png can be found only by following the link to the name it holds.
    std::filesystem::create_symlink("not-yet.png", PathOf("dangling"));
    std::filesystem::create_directory(PathOf("frames"));
    // Resolved from inside frames, this leads back to effect.txt. Writing frame 1 through the link
    // would overwrite the effect, and the bytes compared at the end would show it.
    std::filesystem::create_symlink("../effect.txt", PathOf("frames/frame-0001.png"));
    // Asserted, because without the FIFO its case would fail with another message, that of a
    // missing file.
    ASSERT_EQ(mkfifo(PathOf("fifo.txt").c_str(), 0644), 0);
    WriteBytes(PathOf("huge.txt"), "duration = 500\n");
    // Extends the file to 200 MiB, well over the limit of 16 MiB. Its first line is a valid
    // parameter, so the size is what the refusal must name.
    ASSERT_EQ(truncate(PathOf("huge.txt").c_str(), 200 << 20), 0);  // sparse
    // The module is given as ./module.so while its case names the output module.so, so two
    // spellings of one path have to be recognised as the same file.
    const std::string copy = "effect.txt --module ./module.so";
    // Each entry pairs the arguments with the message wanted for them. Limits are tried just
    // outside: loop takes 0 to 65536, so -1 and 65537 are refused. A flipbook also claims a .json
    // beside its picture, hence the clash over book.json. The flipbook that is too large has 37
    // frames in 7 columns and 6 rows: 7 * 2048 = 14336 by 6 * 2048 = 12288.
    const std::vector<test::RefusedRun> cases = {
        {"missing.txt", "cannot read effect file missing.txt: No such file or directory"},
        {".", "cannot read effect file .: Is a directory"},
        {"unknown.txt", "unknown.txt:3: unknown parameter 'sise': sise = 2"},
        {"malformed.txt", "malformed.txt:2: expected 4 values, got 3"},
        {fireball + " --set sise=2", "--set sise=2: unknown parameter 'sise'"},
        {fireball + " --set duration=long", "--set duration=long: 'long' is not an integer"},
        {fireball + " --set duration", "--set duration: expected name=value"},
        {fireball + " --module no-such-module.so", "cannot load module no-such-module.so"},
        {fireball + " --module a-file", "cannot load module a-file"},
        {fireball + " -r 0x64", "resolution 0x64 is not possible"},
        {fireball + " -r 64", "--resolution 64: expected WIDTHxHEIGHT"},
        {fireball + " --fps 0", "fps 0 is not possible"},
        {fireball + " --fps many", "--fps"},
        {fireball + " --length -5", "length -5 ms is negative"},
        {fireball + " --events 0", "events 0 is not possible"},
        {fireball + " --layout grid", "--layout grid: expected row or scatter"},
        {fireball + " --camera 1,2", "--camera 1,2: expected three finite numbers"},
        {fireball + " --background orange", "--background orange: expected a hex colour"},
        {fireball + " --columns 0", "columns 0 is not possible"},
        {fireball + " --loop -1", "loop -1 is not possible: it must be 0 to 65536"},
        {fireball + " --loop 65537", "loop 65537 is not possible"},
        {fireball + " --loop twice", "--loop"},
        {fireball + " --hold -5", "hold -5 ms is not possible: it must be 0 to 600000"},
        {fireball + " --hold 600001", "hold 600001 ms is not possible"},
        {fireball + " -o same.png --gif same.png", "two outputs would be written to same.png"},
        {fireball + " -o same.png --trace ./same.png",
         "two outputs would be written to ./same.png"},
        {fireball + " -o not-yet.png --gif dangling", "two outputs would be written to dangling"},
        {fireball + " -o - --gif -", "only one output can go to the standard output"},
        {copy + " -o effect.txt", "output effect.txt is the effect file"},
        {copy + " --gif effect-link", "output effect-link is the effect file"},
        {copy + " --trace effect-hard", "output effect-hard is the effect file"},
        {copy + " --trace module.so", "output module.so is the module"},
        {copy + " --frames frames -o frames/frame-0100.png",
         "output frames/frame-0100.png is named like a frame in frames"},
        {"frames/frame-0001.png --frames frames",
         "the effect file frames/frame-0001.png is named like a frame in frames"},
        // A frame that is a link to the effect file, known once the frames are.
        {copy + " --frames frames", "output frames/frame-0001.png is the effect file"},
        {fireball + " --flipbook book.png --flipbook-cell 100",
         "flipbook cell 100 is not possible: a power of two from 8 to 2048"},
        {fireball + " --flipbook book.png --flipbook-cell 0", "flipbook cell 0 is not possible"},
        {fireball + " --flipbook book.png --flipbook-cell 4096",
         "flipbook cell 4096 is not possible"},
        {fireball + " --flipbook-cell 12", "flipbook cell 12 is not possible"},
        {fireball + " --flipbook book.png --flipbook-frames -1", "flipbook frames -1 is negative"},
        {fireball + " --flipbook -", "the flipbook cannot go to the standard output"},
        {fireball + " --flipbook book.png --trace book.json",
         "two outputs would be written to book.json"},
        // Known once the frames are: 37 of them in cells of 2048.
        {fireball + " --flipbook book.png --flipbook-cell 2048",
         "the flipbook would be 14336x12288 pixels, more than 8192 a side"},
        // Only regular files, read without waiting: a FIFO without a writer
        // would otherwise hold the run forever.
        {"fifo.txt", "cannot read effect file fifo.txt: not a regular file"},
        {"/dev/zero", "cannot read effect file /dev/zero: not a regular file"},
        {"huge.txt", "cannot read effect file huge.txt: larger than 16 MiB"},
        {"--no-such-option", "--no-such-option"},
    };
    // Taken after the last input is made, since anything created later would count as written by a
    // run. It holds names only, so an input overwritten in place does not show here.
    const std::set<std::string> before = FolderContents();
    for (const test::RefusedRun& c : cases) {
        SCOPED_TRACE(c.arguments);
        // A run that waits fails here instead of holding the tests up.
        test::ExpectRefused(RunTool("-r 32x32 " + c.arguments, 60), 2, c.message);
        EXPECT_EQ(FolderContents(), before);
    }
    // Catches what the name lists cannot: an input that kept its name but lost its bytes.
    // Comparing inside EXPECT_TRUE keeps a failure from printing whole binary files.
    EXPECT_TRUE(ReadBytes(PathOf("effect.txt")) == effect);
    EXPECT_TRUE(ReadBytes(PathOf("module.so")) == module);
}

// Two runs with seed 5 and one with seed 6 are compared file by file. Equal seeds must agree and
// different ones must not, as a tool that ignored the seed would pass the first check alone.
TEST_F(PreviewTool, SameInputAndSeedGiveTheSameBytes) {
    // Smoke draws random sizes and rolls, so the seed shows in every output.
    const std::string smoke = EXAMPLES + "/smoke.txt -r 48x40 --fps 20 -n 3 --layout scatter";
    const char* outputs = " -o sheet.png --gif anim.gif --trace trace.csv --frames frames";
    // One file of each kind. At 20 fps a frame takes 50 ms, so frame 10 shows the run at 500 ms,
    // when there is something drawn that the seed can change.
    std::vector<std::string> files = {"sheet.png", "anim.gif", "trace.csv",
                                      "frames/frame-0010.png"};
    std::vector<std::vector<std::string>> runs;
    // The order matters below: runs[0] and runs[1] share a seed, runs[2] has the other. Every run
    // writes to the same names, so the bytes are read before the next one starts.
    for (const char* seed : {"5", "5", "6"}) {
        test::ToolRun run = RunTool(smoke + " --seed " + seed + outputs);
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::string> bytes;
        for (const std::string& file : files) {
            bytes.push_back(ReadBytes(PathOf(file)));
            // Two empty files would be equal and pass as reproducible output.
            EXPECT_FALSE(bytes.back().empty()) << file;
        }
        runs.push_back(bytes);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_TRUE(runs[0][i] == runs[1][i]) << files[i] << " differs between equal runs";
        EXPECT_FALSE(runs[0][i] == runs[2][i]) << files[i] << " ignores the seed";
    }
}

struct WriteFailure {
    std::string arguments;
    bool unprivileged;    // as a user the folder is read-only for
    std::string message;  // the one line on stderr, after "error: "
};

// Bad input ends with status 2, a failed write with 3. The whole of stderr is compared, so the
// system's reason must be there and no second line may follow.
TEST_F(PreviewTool, WriteFailureHasItsOwnStatusAndTheSystemsReason) {
    WriteBytes(PathOf("a-file"), "not a folder");
    std::filesystem::create_directory(PathOf("locked"));
    // Leaves the folder readable and searchable but not writable. Root is not held back by these
    // bits, which is why the cases that use it run without privileges.
    chmod(PathOf("locked").c_str(), 0555);
    const std::string fireball = "'" + EXAMPLES + "/fireball.txt' -r 16x16 ";
    // /dev/full can be opened and refuses only when data is written, so it covers a failure after
    // a successful open. The other paths fail because of the folder they name.
    const std::vector<WriteFailure> cases = {
        {fireball + "-o /dev/full --no-gif", false,
         "cannot write /dev/full: No space left on device"},
        {fireball + "-o locked/sheet.png --no-gif", true,
         "cannot write locked/sheet.png: Permission denied"},
        {fireball + "--no-sheet --no-gif --frames locked/frames", true,
         "cannot write locked/frames/frame-0000.png: Permission denied"},
        // The sheet could be written, the GIF cannot, so neither is.
        {fireball + "-o fine.png --gif a-file/anim.gif", false,
         "cannot write a-file/anim.gif: Not a directory"},
    };
    const bool unprivileged = CanRunUnprivileged();
    // Maps each name to a string of its state, so more than the appearance of a new file is
    // compared. In the last case fine.png must not be left behind.
    const std::map<std::string, std::string> before = FolderState();
    for (const WriteFailure& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Fails instead of skipping, so that a machine unable to drop privileges does not pass
        // with these cases untested. The remaining cases still run.
        if (c.unprivileged && !unprivileged) {
            ADD_FAILURE() << "cannot run the tool as a user without privileges";
            continue;
        }
        test::ToolRun run =
            c.unprivileged ? RunToolUnprivileged(c.arguments) : RunTool(c.arguments);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err, "explode-preview: error: " + c.message + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(FolderState(), before);
    }
    // The status is part of what users rely on in scripts, so the help text has to list it as
    // well.
    test::ToolRun help = RunTool("--help");
    EXPECT_NE(help.out.find("3 an output could not be written"), std::string::npos) << help.out;
}

struct ModelPlace {
    std::string label;
    std::vector<std::string> files;  // OBJ files to write, relative to the test's folder
    std::string effectModel;         // the effect's model line
    std::string loaded;              // the file said to be read; empty: none
};

// A triangle of `size`, so each file draws differently.
std::string Triangle(int size) {
    const std::string s = std::to_string(size);
    return "v 0 0 0\nv " + s + " 0 0\nv 0 " + s + " 0\nf 1 2 3\n";
}

// Each case lays out its model files, runs an effect that names one, and tells from the line on
// stderr which file was taken. With a file in both folders the one beside the effect must win.
TEST_F(PreviewTool, ModelFilesAreFoundBesideTheEffectFileFirst) {
    const std::vector<ModelPlace> cases = {
        {"beside the effect", {"effects/model.obj"}, "model.obj", "effects/model.obj"},
        {"in both folders", {"effects/model.obj", "model.obj"}, "model.obj", "effects/model.obj"},
        {"in the working folder", {"model.obj"}, "model.obj", "model.obj"},
        {"below the effect's folder",
         {"effects/parts/rock.obj"},
         "parts/rock.obj",
         "effects/parts/rock.obj"},
        {"absolute", {"abs.obj"}, PathOf("abs.obj"), PathOf("abs.obj")},
        // Built-in names are names, whatever files there are.
        {"built-in", {"effects/debris", "debris"}, "debris", ""},
    };
    // Counts on across the cases, so no two files written in this test hold the same triangle.
    int size = 1;
    for (const ModelPlace& c : cases) {
        SCOPED_TRACE(c.label);
        for (const std::string& file : c.files) {
            // Does nothing when the folder exists, as it does for a file placed directly in the
            // test's folder.
            std::filesystem::create_directories(std::filesystem::path(PathOf(file)).parent_path());
            WriteBytes(PathOf(file), Triangle(size++));
        }
        // Written anew for each case with its own model line. The effects folder is there from the
        // first case on, since only files are removed between cases.
        WriteBytes(PathOf("effects/effect.txt"),
                   "duration = 100\nsprite = 0\nmodel = " + c.effectModel + "\n");
        // The tool runs in the test's folder, not the effect's.
        test::ToolRun run = RunTool("effects/effect.txt -r 16x16 --no-sheet --no-gif");
        EXPECT_EQ(run.status, 0) << run.err;
        // A built-in name must leave stderr empty, even though files called debris lie in both
        // folders.
        EXPECT_EQ(run.err,
                  c.loaded.empty() ? "" : "explode-preview: model read from " + c.loaded + "\n");
        // Without this the case for the working folder would still find effects/model.obj from the
        // case before and read that instead.
        for (const std::string& file : c.files) {
            std::filesystem::remove(PathOf(file));
        }
    }
}

struct ChosenOutputs {
    std::string arguments;
    std::set<std::string> files;  // what the folder holds afterwards
    std::string out;              // the reference file stdout carries, or the text it shows
};

// One run writes all three outputs to files, and their bytes become the reference. Each case then
// sends at most one output to stdout, and both stream and files must match the reference.
TEST_F(PreviewTool, StandardOutputCarriesOneOutputAndNothingElse) {
    const std::string run = EXAMPLES + "/flash.txt -r 32x24 --cells 3";
    test::ToolRun reference = RunTool(run + " -o ref.png --gif ref.gif --trace ref.csv");
    ASSERT_EQ(reference.status, 0) << reference.err;
    std::map<std::string, std::string> bytes;
    for (const char* name : {"ref.png", "ref.gif", "ref.csv"}) {
        bytes[name] = ReadBytes(PathOf(name));
        // Removed so that the folder is empty before the first case, whose expected set of files
        // is empty too.
        std::filesystem::remove(PathOf(name));
    }
    // The last field is either a key of the reference bytes or literal text. With -o - and --gif
    // anim.gif stdout must be the PNG alone, without the file name that is printed when nothing is
    // streamed.
    const std::vector<ChosenOutputs> cases = {
        {"-o - --no-gif", {}, "ref.png"},
        {"-o - --gif anim.gif", {"anim.gif"}, "ref.png"},
        {"-o sheet.png --gif -", {"sheet.png"}, "ref.gif"},
        {"--no-sheet --gif -", {}, "ref.gif"},
        {"--no-sheet --no-gif --trace -", {}, "ref.csv"},
        {"--no-sheet --gif anim.gif", {"anim.gif"}, "anim.gif\n"},
        {"--no-sheet --no-gif", {}, ""},
    };
    for (const ChosenOutputs& c : cases) {
        SCOPED_TRACE(c.arguments);
        test::ToolRun result = RunTool(run + " " + c.arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(FolderContents(), c.files);
        // "ref.png" is found among the references and stands for that file's bytes. "anim.gif\n"
        // and the empty string are not keys, so they are compared as they are.
        auto streamed = bytes.find(c.out);
        EXPECT_TRUE(result.out == (streamed == bytes.end() ? c.out : streamed->second))
            << result.out.size() << " bytes on stdout";
        for (const std::string& file : c.files) {
            // The extension selects the reference: anim.gif gives .gif and so ref.gif.
            const std::string kind = file.substr(file.rfind('.'));
            EXPECT_TRUE(ReadBytes(PathOf(file)) == bytes["ref" + kind]) << file;
            std::filesystem::remove(PathOf(file));
        }
    }
}

TEST_F(PreviewTool, FramesFolderKeepsThisRunsFramesAlone) {
    const std::string run = EXAMPLES + "/fireball.txt -r 16x16 --no-sheet --no-gif --frames frames";
    // A folder with a frame's name. It must survive the clearing of old frames, and gets a check
    // of its own below because the expected set does not list it.
    std::filesystem::create_directories(PathOf("frames/frame-0098.png"));
    // A link with a frame's name. The link itself has to go, while keep.txt, the file it leads to,
    // must keep its contents.
    std::filesystem::create_symlink("../keep.txt", PathOf("frames/frame-0097.png"));
    // Near misses of a frame's name: no digits, a letter after the digits, a further ending, a
    // capital F. None of them may be removed.
    const std::set<std::string> others = {"keep.txt",
                                          "frames/frame-.png",
                                          "frames/frame-1x.png",
                                          "frames/frame-0001.png.bak",
                                          "frames/notes.txt",
                                          "frames/Frame-0002.png"};
    for (const std::string& name : others) {
        WriteBytes(PathOf(name), "not a frame of this run");
    }
    // These count as old frames whatever their number of digits, so frame-7.png and
    // frame-12345.png must go just as frame-0099.png does.
    for (const char* name :
         {"frame-0000.png", "frame-0099.png", "frame-7.png", "frame-12345.png"}) {
        WriteBytes(PathOf(std::string("frames/") + name), "an old frame");
    }
    // 37 frames, then 4 (0 to 99 ms at 33 ms): each run leaves its own.
    for (int frames : {37, 4}) {
        SCOPED_TRACE(frames);
        test::ToolRun result = RunTool(run + (frames == 4 ? " --length 100" : ""));
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "frames\n");
        // The second run must also remove frames 4 to 36 left by the first, or the set would be
        // larger than expected.
        std::set<std::string> expected = others;
        for (int i = 0; i < frames; ++i) {
            char name[32];
            snprintf(name, sizeof name, "frames/frame-%04d.png", i);
            expected.insert(name);
        }
        EXPECT_EQ(FolderContents(), expected);
        EXPECT_TRUE(std::filesystem::is_directory(PathOf("frames/frame-0098.png")));
        // Bytes 1 to 3 of the PNG signature. They show that the text put in frame-0000.png before
        // has been replaced by a picture.
        EXPECT_EQ(ReadBytes(PathOf("frames/frame-0000.png")).substr(1, 3), "PNG");
    }
    // The names were compared above; this compares contents, and would reveal a frame written
    // through the link into keep.txt.
    for (const std::string& name : others) {
        EXPECT_EQ(ReadBytes(PathOf(name)), "not a frame of this run") << name;
    }
}

TEST_F(PreviewTool, LoopAndHoldReachTheGif) {
    const std::string run = EXAMPLES + "/flash.txt -r 16x16 --no-sheet --gif ";
    ASSERT_EQ(RunTool(run + "plain.gif").status, 0);
    test::ToolRun held = RunTool(run + "held.gif --loop 3 --hold 500");
    ASSERT_EQ(held.status, 0) << held.err;
    const std::string plainBytes = ReadBytes(PathOf("plain.gif"));
    const std::string heldBytes = ReadBytes(PathOf("held.gif"));
    // After the name come the block's size, 3, an id of 1 and the count in two bytes, low byte
    // first. Zero loops forever. The count is of repeats after the first showing, so --loop 3 is
    // stored as 2. The length of 15 is given because the text contains zero bytes, at which a
    // plain literal would end.
    EXPECT_NE(plainBytes.find(std::string("NETSCAPE2.0\x03\x01\x00\x00", 15)), std::string::npos);
    EXPECT_NE(heldBytes.find(std::string("NETSCAPE2.0\x03\x01\x02\x00", 15)), std::string::npos);
    const preview::DecodedGif plain =
        preview::DecodeGif(std::vector<uint8_t>(plainBytes.begin(), plainBytes.end()));
    const preview::DecodedGif hold =
        preview::DecodeGif(std::vector<uint8_t>(heldBytes.begin(), heldBytes.end()));
    // Asserted, as back() on an empty list is undefined.
    ASSERT_EQ(plain.delays.size(), hold.delays.size());
    ASSERT_FALSE(plain.delays.empty());
    // GIF delays are in hundredths of a second, so --hold 500 adds 50 to the last frame's own
    // delay.
    EXPECT_EQ(hold.delays.back(), plain.delays.back() + 50);
    EXPECT_TRUE(hold.pictures == plain.pictures);
}

// Width and height from a PNG's header chunk.
void PngSize(const std::string& bytes, int* width, int* height) {
    // PNG numbers are stored high byte first: 0, 0, 1, 0 gives 256. The casts keep a byte of 0x80
    // or more from turning negative before it is shifted.
    auto word = [&bytes](size_t at) {
        return (int)((unsigned char)bytes[at] << 24 | (unsigned char)bytes[at + 1] << 16 |
                     (unsigned char)bytes[at + 2] << 8 | (unsigned char)bytes[at + 3]);
    };
    // Width starts at byte 16, after the 8 byte signature and the chunk's length and type, and
    // height ends at byte 23. A failed assertion leaves only this helper, so the caller's sizes
    // stay as they were and its own checks fail.
    ASSERT_GE(bytes.size(), 24u);
    ASSERT_EQ(bytes.substr(1, 3), "PNG");
    *width = word(16);
    *height = word(20);
}

TEST_F(PreviewTool, ExamplePreviewHasTheAskedDimensions) {
    test::ToolRun run =
        RunTool(EXAMPLES + "/fireball.txt -r 60x40 --cells 6 --columns 3 --frames frames");
    ASSERT_EQ(run.status, 0) << run.err;
    // Neither the sheet nor the GIF is named in the arguments, so both go to out under the
    // effect's name, and stdout lists what was written.
    EXPECT_EQ(run.out, "out/fireball.png\nout/fireball.gif\nframes\n");
    EXPECT_EQ(run.err, "");

    // 1200 ms at 33 ms frames: drawn at 0 to 1188 ms.
    const int frames = 37;
    int width = 0, height = 0;
    PngSize(ReadBytes(PathOf("out/fireball.png")), &width, &height);
    // Three columns of 60 pixels, each followed by a gap of 2, after a first gap of 2: 188 in all.
    EXPECT_EQ(width, 2 + 3 * (60 + 2));
    EXPECT_GT(height, 2 + 2 * (40 + 2));  // the grid, with the timeline under it
    // Frames are numbered from 0, so 36 is the last of the 37 and 0037 must not exist.
    PngSize(ReadBytes(PathOf("frames/frame-0036.png")), &width, &height);
    EXPECT_EQ(width, 60);
    EXPECT_EQ(height, 40);
    EXPECT_EQ(FolderContents().count("frames/frame-0037.png"), 0u);

    int error = 0;
    GifFileType* gif = DGifOpenFileName(PathOf("out/fireball.gif").c_str(), &error);
    ASSERT_NE(gif, nullptr) << GifErrorString(error);
    // Reads the whole file; the image count below is complete only after that.
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, 60);
    EXPECT_EQ(gif->SHeight, 40);
    EXPECT_EQ(gif->ImageCount, frames);
    DGifCloseFile(gif, &error);
}

}  // namespace
