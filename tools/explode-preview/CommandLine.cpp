// Options of explode-preview, their defaults and the order of the steps.
// Every failure is one line on stderr; outputs appear only when all of
// them could be made, and none may replace an input or another output.
#include "tools/explode-preview/CommandLine.h"

#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "kivVersion.h"
#include "tools/explode-preview/OptionValues.h"
#include "tools/explode-preview/PreviewOutputs.h"
#include "tools/explode-preview/PreviewRun.h"
#include "tools/explode-preview/Progress.h"
#include "tools/hostkit/DynamicLibrary.h"

namespace preview {

namespace {

const char* const PROGRAM = "explode-preview";
const int EXIT_BAD_INPUT = 2;

// The module beside this program; else its bare name, which the system's
// loader looks for on its own search path.
std::string DefaultModulePath() {
    std::string folder = hostkit::ExecutableFolder();
    if (!folder.empty()) {
        std::filesystem::path beside = std::filesystem::path(folder) / KIV_PREVIEW_PLUGIN_NAME;
        std::error_code code;
        if (std::filesystem::exists(beside, code)) {
            return beside.string();
        }
    }
    return KIV_PREVIEW_PLUGIN_PATH;
}

std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

int Fail(const std::string& message, int status) {
    fprintf(stderr, "%s: error: %s\n", PROGRAM, OneLine(message).c_str());
    return status;
}

std::string FormatPoint(const float p[3]) {
    char text[96];
    snprintf(text, sizeof text, "%g,%g,%g", (double)p[0], (double)p[1], (double)p[2]);
    return text;
}

// Options CLI11 keeps as text until they are parsed here.
struct Texts {
    std::string resolution = "256x256";
    std::string camera;
    std::string target;
    std::string background = "141418";
    std::string layout = "row";
    std::string box = "240,120,240";
    bool noSheet = false;
    bool noGif = false;
};

void AddOptions(CLI::App& app, PreviewSettings& settings, OutputOptions& outputs, Texts& texts) {
    // A later option wins, so a script can add to a command line it was given.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("effect", settings.effectPath,
                   "Effect file in the module autosave format; without one, the class's defaults")
        ->type_name("FILE");
    app.add_option("-s,--set", settings.overrides,
                   "Sets a parameter after the effect file, e.g. --set duration=1500 (repeatable)")
        ->type_name("NAME=VALUE")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--module", settings.modulePath,
                   "Plug-in module to load (default: cusExplode beside this program, else the one "
                   "built with it)")
        ->type_name("PATH");
    app.add_option("-r,--resolution", texts.resolution, "Frame size in pixels")
        ->type_name("WxH")
        ->capture_default_str();
    app.add_option("--fps", settings.fps, "Frames per second; a frame lasts 1000/fps whole ms")
        ->capture_default_str();
    app.add_option("--length", settings.lengthMs,
                   "Run length in ms; 0: until every explosion is gone (at most " +
                       std::to_string(MAX_LENGTH_MS) + ")")
        ->capture_default_str();
    app.add_option("--camera", texts.camera, "Camera position")
        ->type_name("X,Y,Z")
        ->capture_default_str();
    app.add_option("--target", texts.target, "Point the camera looks at")
        ->type_name("X,Y,Z")
        ->capture_default_str();
    app.add_option("--fov", settings.camera.fovDegrees, "Vertical field of view in degrees")
        ->capture_default_str();
    app.add_option("--background", texts.background, "Background colour, hex RRGGBB or AARRGGBB")
        ->type_name("COLOR")
        ->capture_default_str();
    app.add_option("--seed", settings.seed, "Seed of the host's random numbers and of the scatter")
        ->capture_default_str();
    app.add_option("-n,--events", settings.events, "Number of explosion events")
        ->capture_default_str();
    app.add_option("--layout", texts.layout, "Events in a row along X, or scattered in a box")
        ->type_name("row|scatter")
        ->capture_default_str();
    app.add_option("--spacing", settings.spacing, "Distance between events in a row, world units")
        ->capture_default_str();
    app.add_option("--box", texts.box, "Edge lengths of the scatter box around the origin")
        ->type_name("W,H,D")
        ->capture_default_str();
    app.add_option("--threads", settings.threads,
                   "Threads that draw each frame; 0: one per core, 1: no worker threads")
        ->capture_default_str();
    app.add_option("-o,--sheet", outputs.sheetPath, "Contact sheet PNG; - for standard output")
        ->type_name("FILE.png")
        ->default_str("out/<effect>.png");
    app.add_flag("--no-sheet", texts.noSheet, "Write no contact sheet");
    app.add_option("--gif", outputs.gifPath, "Animated GIF; - for standard output")
        ->type_name("FILE.gif")
        ->default_str("out/<effect>.gif");
    app.add_flag("--no-gif", texts.noGif, "Write no GIF");
    app.add_option("--frames", outputs.framesDir,
                   "Also write every frame as DIR/frame-NNNN.png; other frame-<digits>.png files "
                   "there are removed")
        ->type_name("DIR");
    app.add_option("--trace", outputs.tracePath,
                   "CSV of every drawing call of every frame; - for standard output")
        ->type_name("FILE.csv");
    app.add_option("--cells", outputs.cells, "Frames on the contact sheet; 0: every frame")
        ->capture_default_str();
    app.add_option("--columns", outputs.columns, "Columns of the contact sheet")
        ->capture_default_str();
}

// Parses the text options and fills in the defaults that depend on others.
void Complete(const Texts& texts, PreviewSettings& settings, OutputOptions& outputs) {
    ParseResolution("--resolution", texts.resolution, &settings.width, &settings.height);
    ParsePoint("--camera", texts.camera, settings.camera.position);
    ParsePoint("--target", texts.target, settings.camera.target);
    ParsePoint("--box", texts.box, settings.box);
    settings.background = ParseHexColor("--background", texts.background);
    if (texts.layout == "row") {
        settings.layout = EventLayout::Row;
    } else if (texts.layout == "scatter") {
        settings.layout = EventLayout::Scatter;
    } else {
        throw InputError("--layout " + texts.layout + ": expected row or scatter");
    }
    if (settings.modulePath.empty()) {
        settings.modulePath = DefaultModulePath();
    }
    const std::string name = EffectName(settings.effectPath);
    if (texts.noSheet) {
        outputs.sheetPath.clear();
    } else if (outputs.sheetPath.empty()) {
        outputs.sheetPath = DefaultOutputPath(name, ".png");
    }
    if (texts.noGif) {
        outputs.gifPath.clear();
    } else if (outputs.gifPath.empty()) {
        outputs.gifPath = DefaultOutputPath(name, ".gif");
    }
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
    PreviewSettings settings;
    OutputOptions outputs;
    Texts texts;
    texts.camera = FormatPoint(settings.camera.position);
    texts.target = FormatPoint(settings.camera.target);
    CLI::App app(
        "Renders an explosion effect of the plug-in with the reference host: a contact "
        "sheet with a timeline, an animated GIF, and on request numbered frames and a "
        "trace of every drawing call.",
        PROGRAM);
    AddOptions(app, settings, outputs, texts);
    app.set_version_flag("--version", std::string(PROGRAM) + " " + KIV_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            return app.exit(e);
        }
        return Fail(std::string(e.what()) + " (see --help)", EXIT_BAD_INPUT);
    }

    try {
        Complete(texts, settings, outputs);
        CheckSettings(settings);
        const std::vector<InputFile> inputs = {{settings.effectPath, "the effect file"},
                                               {settings.modulePath, "the module"}};
        CheckOutputOptions(outputs, inputs);
        Preview preview;
        {
            ProgressBar bar;
            preview =
                RunPreview(settings, [&bar](int timeMs, int endMs) { bar.Show(timeMs, endMs); });
        }
        for (const std::string& warning : preview.warnings) {
            fprintf(stderr, "%s: warning: %s\n", PROGRAM, OneLine(warning).c_str());
        }
        OutputFiles files = EncodeOutputs(preview, outputs);
        CheckOutputFiles(files, inputs);
        std::string error;
        if (!files.Commit(&error)) {
            return Fail(error, EXIT_BAD_INPUT);
        }
        if (!outputs.framesDir.empty() &&
            !RemoveOldFrames(outputs.framesDir, preview.frames.size(), &error)) {
            return Fail(error, 1);
        }
        // What was written, for scripts: one path a line, the folder for
        // frames; not when the standard output carries an output itself.
        const std::vector<std::string> named = {outputs.sheetPath, outputs.gifPath,
                                                outputs.tracePath};
        if (std::find(named.begin(), named.end(), STANDARD_OUTPUT) == named.end()) {
            for (const std::string* path :
                 {&outputs.sheetPath, &outputs.gifPath, &outputs.tracePath, &outputs.framesDir}) {
                if (!path->empty()) {
                    printf("%s\n", path->c_str());
                }
            }
        }
        return 0;
    } catch (const InputError& e) {
        return Fail(e.what(), EXIT_BAD_INPUT);
    } catch (const std::exception& e) {
        return Fail(e.what(), 1);
    }
}

}  // namespace preview
