// Options of explode-preview, their defaults and the order of the steps.
// Every failure is one line on stderr; outputs appear only when all of
// them could be made, and none may replace an input or another output.
#include "tools/explode-preview/CommandLine.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "kivVersion.h"
#include "tools/preview/running/Comparison.h"
#include "tools/preview/running/FileWatch.h"
#include "tools/preview/running/MemoryBudget.h"
#include "tools/preview/formats/OptionValues.h"
#include "tools/preview/outputs/PreviewOutputs.h"
#include "tools/preview/running/PreviewRun.h"
#include "tools/preview/running/Progress.h"
#include "tools/hostkit/DynamicLibrary.h"
#include "tools/hostkit/ShownText.h"
#include "tools/hostkit/StopRequest.h"

namespace preview {

namespace {

// Turns the command line into a Job and renders it, once or again and again under --watch. CLI11
// writes plain numbers and paths straight into the settings and output options, while values with
// a syntax of their own wait in Texts until Complete parses them; the checks come next, before any
// render starts. Render goes from the run through the encoded files to their commit and hands an
// ordinary failure back as data, which the single run turns into an exit status and the watch into
// a report line. A stop request travels differently: it is thrown through Render and ends the
// watch's loop.
const char* const PROGRAM = "explode-preview";
// These two, with 0 and the literal 1 for everything else, are the statuses the help's footer
// promises to scripts, so a change here needs one there.
const int EXIT_BAD_INPUT = 2;
const int EXIT_WRITE_FAILED = 3;
// A whole message, its echoed pieces already cut: long enough for two paths.
const size_t MESSAGE_LENGTH = 4 * hostkit::SHOWN_PATH_LENGTH;

// One line whatever the message echoes: its pieces were shown already,
// and showing them again changes nothing but what slipped through.
std::string OneLine(const std::string& text) {
    return hostkit::ShownText(text, MESSAGE_LENGTH);
}

// Hands `status` back so that a caller can report and leave in one statement.
int Fail(const std::string& message, int status) {
    fprintf(stderr, "%s: error: %s\n", PROGRAM, OneLine(message).c_str());
    return status;
}

// Options CLI11 keeps as text until they are parsed here; those with a
// default start as the settings' default written out.
struct Texts {
    // Complete parses these texts whether or not their options were given, so each Format function
    // used here must write what the matching Parse function reads. The help takes its defaults
    // from the same texts.
    explicit Texts(const PreviewSettings& defaults)
        : resolution(FormatSize(defaults.width, defaults.height)),
          camera(FormatPoint(defaults.camera.position)),
          target(FormatPoint(defaults.camera.target)),
          background(FormatHexColor(defaults.background)),
          layout(LayoutName(defaults.layout)),
          box(FormatPoint(defaults.box)),
          maxMemory(FormatMemorySize(defaults.maxMemory)) {}

    std::string resolution;
    std::string camera;
    std::string target;
    std::string background;
    std::string layout;
    std::string box;
    std::string maxMemory;
    bool noSheet = false;
    bool noGif = false;
    ComparisonRequest comparison;
    std::string at;
    std::string schedule;
    int everyMs = 0;
    bool frameAll = false;
    bool noFrameAll = false;
};

// CLI11 keeps references to the fields and writes through them during the parse, so settings,
// outputs and texts must live until then. They must also hold their defaults already, since
// capture_default_str reads the values at once. The policy set first applies to options added
// after it, --watch in RunCommandLine included.
void AddOptions(CLI::App& app, PreviewSettings& settings, OutputOptions& outputs, Texts& texts) {
    // A later option wins, so a script can add to a command line it was given.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // A name without dashes makes this a positional argument; left out, the path stays empty.
    app.add_option("effect", settings.effectPath,
                   "Effect file in the module autosave format; without one, the class's defaults")
        ->type_name("FILE");
    // The target is a vector, which CLI11 would let take several words in a row. With expected(1)
    // each --set takes one, so in "--set size=4 e.txt" the effect file stays positional. TakeAll
    // overrides the general policy, under which the last --set alone would count.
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
                   "Run length in ms: at most this long, or exactly with --every or --schedule; "
                   "0: until every explosion is gone (at most " +
                       std::to_string(MAX_MS_AFTER_LAST_EVENT) + " ms after the last event)")
        ->capture_default_str();
    app.add_option("--at", texts.at,
                   "Contact sheet cells at these ages, each the last frame not after it; one age "
                   "and --no-gif: the sheet is that frame alone")
        ->type_name("MS[,MS...]");
    app.add_option("--every", texts.everyMs,
                   "Raise the events (-n, 2 or more) one after another this many ms apart")
        ->type_name("MS");
    app.add_option("--schedule", texts.schedule,
                   "Raise one event at each of these times, in order (sets -n)")
        ->type_name("MS,MS,...");
    app.add_option("--camera", texts.camera, "Camera position")
        ->type_name("X,Y,Z")
        ->capture_default_str();
    app.add_option("--target", texts.target, "Point the camera looks at")
        ->type_name("X,Y,Z")
        ->capture_default_str();
    app.add_option("--fov", settings.camera.fovDegrees, "Vertical field of view in degrees")
        ->capture_default_str();
    app.add_flag("--frame-all", texts.frameAll,
                 "Move the camera back until every event and all its explosions draw is in view "
                 "(the default for more than one event without --camera, --target or --fov)");
    app.add_flag("--no-frame-all", texts.noFrameAll, "Keep the camera where it is");
    app.add_flag("--grid", settings.grid,
                 "Draw a ground grid on y = 0, its spacing written in a corner");
    app.add_option("--background", texts.background, "Background colour, hex RRGGBB or AARRGGBB")
        ->type_name("COLOR")
        ->capture_default_str();
    app.add_option("--background-image", settings.backgroundImage,
                   "PNG picture behind the effect, scaled to the frame, over the background colour")
        ->type_name("FILE.png");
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
    app.add_option("--max-memory", texts.maxMemory,
                   "Memory the run may take: a run that would need more is refused before it "
                   "starts (K, M, G: powers of 1024)")
        ->type_name("SIZE")
        ->capture_default_str();
    // The path stays empty here because its default depends on the effect's name: default_str only
    // words the help, and Complete fills the path in. --gif works the same way.
    app.add_option("-o,--sheet", outputs.sheetPath, "Contact sheet PNG; - for standard output")
        ->type_name("FILE.png")
        ->default_str("out/<effect>.png");
    app.add_flag("--no-sheet", texts.noSheet, "Write no contact sheet");
    app.add_option("--gif", outputs.gifPath, "Animated GIF; - for standard output")
        ->type_name("FILE.gif")
        ->default_str("out/<effect>.gif");
    app.add_flag("--no-gif", texts.noGif, "Write no GIF");
    app.add_option("--loop", outputs.loop, "Plays of the GIF in all; 0: forever")
        ->type_name("N")
        ->capture_default_str();
    app.add_option("--hold", outputs.holdMs, "Shows the GIF's last frame this much longer")
        ->type_name("MS")
        ->capture_default_str();
    // Has no default path: left empty, no frames are written. --trace and --flipbook follow the
    // same rule.
    app.add_option("--frames", outputs.framesDir,
                   "Also write every frame as DIR/frame-NNNN.png; other frame-<digits>.png files "
                   "there are removed")
        ->type_name("DIR");
    app.add_option("--trace", outputs.tracePath,
                   "CSV of every drawing call of every frame; - for standard output")
        ->type_name("FILE.csv");
    // CLI11 splits at commas only when told to, so "size=40,grow=2" arrives as one string and
    // stays one column. As with --set, each use takes a single word and all uses are kept.
    app.add_option("--variant", texts.comparison.variants,
                   "A column beside the run as set, these values applied after its own, e.g. "
                   "--variant size=40,grow=2 (repeatable); the sheet, GIF and frames show the "
                   "columns side by side, the trace leads each row with its column's number")
        ->type_name("NAME=VALUE[,...]")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--compare", texts.comparison.compared,
                   "A column with this effect file instead, the --set values applied to it too "
                   "(repeatable)")
        ->type_name("OTHER.txt")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--cells", outputs.cells, "Frames on the contact sheet; 0: every frame")
        ->capture_default_str();
    app.add_option("--columns", outputs.columns, "Columns of the contact sheet")
        ->capture_default_str();
    app.add_option("--flipbook", outputs.flipbookPath,
                   "Flipbook for other engines: the frames in a grid without labels, RGBA with "
                   "straight alpha over a transparent background, and FILE.json beside it")
        ->type_name("FILE.png");
    app.add_option("--flipbook-cell", outputs.flipbookCell,
                   "Side of a flipbook cell in pixels, a power of two from " +
                       std::to_string(MIN_FLIPBOOK_CELL) + " to " +
                       std::to_string(MAX_FLIPBOOK_CELL))
        ->capture_default_str();
    app.add_option("--flipbook-frames", outputs.flipbookFrames,
                   "Frames in the flipbook, spread evenly; 0: every frame")
        ->capture_default_str();
}

// The events' times from --every or --schedule; the event count of a schedule.
void CompleteSchedule(const CLI::App& app, const Texts& texts, PreviewSettings& settings) {
    // The counts tell a given option from one left out, which the values cannot: "--every 0" has
    // to reach its refusal below instead of passing for no --every at all.
    const bool every = app.count("--every") > 0;
    const bool schedule = app.count("--schedule") > 0;
    if (every && schedule) {
        throw InputError("--every and --schedule both set the events' times; give one");
    }
    if (every) {
        if (texts.everyMs < 1) {
            throw InputError("--every " + std::to_string(texts.everyMs) +
                             ": expected 1 ms or more");
        }
        if (settings.events < 2) {
            throw InputError("--every needs two events or more (-n)");
        }
        // The cast comes before the multiplication, so the product of two large ints cannot
        // overflow. With -n 3 and --every 500 the last event is at 2 * 500 = 1000 ms, and that is
        // the number compared. It is also the largest product of the int loop below, and as the
        // gap is at least 1 ms, the check bounds the length of the list too.
        if ((long long)(settings.events - 1) * texts.everyMs > MAX_SCHEDULE_MS) {
            throw InputError("--every " + std::to_string(texts.everyMs) + " with " +
                             std::to_string(settings.events) + " events ends after " +
                             std::to_string(MAX_SCHEDULE_MS) + " ms");
        }
        // The first event is at 0: -n 3 with --every 500 gives 0, 500, 1000.
        for (int i = 0; i < settings.events; ++i) {
            settings.scheduleMs.push_back(i * texts.everyMs);
        }
    }
    if (schedule) {
        settings.scheduleMs = ParseTimes("--schedule", texts.schedule);
        const int count = (int)settings.scheduleMs.size();
        // An explicit -n may repeat the schedule's count but not contradict it: "--schedule
        // 0,400,900" passes with -n 3 and is refused with -n 2. The count of --events includes its
        // short form, and without either the default number of events is not compared.
        if (app.count("--events") > 0 && settings.events != count) {
            throw InputError("--schedule has " + std::to_string(count) + " times for -n " +
                             std::to_string(settings.events) + " events");
        }
        settings.events = count;
    }
}

// Parses the text options and fills in the defaults that depend on others.
void Complete(const CLI::App& app, const Texts& texts, PreviewSettings& settings,
              OutputOptions& outputs) {
    // From here to the layout each text replaces a setting, with the same value again where the
    // option was not given.
    ParseResolution("--resolution", texts.resolution, &settings.width, &settings.height);
    ParsePoint("--camera", texts.camera, settings.camera.position);
    ParsePoint("--target", texts.target, settings.camera.target);
    ParsePoint("--box", texts.box, settings.box);
    settings.background = ParseHexColor("--background", texts.background);
    settings.maxMemory = ParseMemorySize("--max-memory", texts.maxMemory);
    if (!ReadLayout(texts.layout, &settings.layout)) {
        throw InputError("--layout " + hostkit::ShownText(texts.layout) +
                         ": expected row or scatter");
    }
    // An empty text leaves the list of ages empty, and ReportAges then prints nothing.
    if (!texts.at.empty()) {
        outputs.atMs = ParseTimes("--at", texts.at);
    }
    // Has to come before the framing default below, because a schedule sets the number of events:
    // "--schedule 0,500" alone makes two of them, which is enough to move the camera back.
    CompleteSchedule(app, texts, settings);
    if (texts.frameAll && texts.noFrameAll) {
        throw InputError("--frame-all and --no-frame-all contradict each other");
    }
    // Asks whether the options were given, not whether their values differ, so a --fov that
    // repeats the default still counts as the user's own choice of camera.
    const bool cameraGiven =
        app.count("--camera") > 0 || app.count("--target") > 0 || app.count("--fov") > 0;
    // An explicit flag decides first, then a chosen camera, then the number of events. So -n 3
    // frames all, -n 3 --fov 40 does not, -n 3 --fov 40 --frame-all does again, and a single event
    // keeps the camera where it is.
    settings.frameAll =
        texts.frameAll || (!texts.noFrameAll && !cameraGiven && settings.events > 1);
    if (settings.modulePath.empty()) {
        settings.modulePath = hostkit::ModuleBesideProgram(KIV_PREVIEW_PLUGIN_NAME);
    }
    const std::string name = EffectName(settings.effectPath);
    // --no-sheet wins over -o in whichever order they were given. From here on an empty path means
    // that the output is not wanted, so the default may be filled in only when the flag is absent;
    // the GIF below follows the same rule.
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

// Warnings leave the exit status alone. They go to stderr because stdout may carry an output, the
// list of written paths or the watch's report.
void Warn(const std::vector<std::string>& warnings, const std::string& prefix) {
    for (const std::string& warning : warnings) {
        fprintf(stderr, "%s: warning: %s%s\n", PROGRAM, prefix.c_str(), OneLine(warning).c_str());
    }
}

// What the command asks for, its options checked.
struct Job {
    // Filled once by RunCommandLine and const from then on: the watch renders the same job each
    // time, and what differs between its renders is the content of the files.
    PreviewSettings settings;
    OutputOptions outputs;
    ComparisonRequest request;
    std::vector<InputFile> inputs;  // what no output may replace
};

// How one render ended.
struct Rendered {
    int status = 0;                   // 0, or the exit status of the failure
    std::string error;                // the failure's one line
    std::vector<std::string> models;  // the model files the runs read
};

// Thrown through a run when the watch is asked to stop.
struct Stopped {};

// The outputs as the options name them: the files, the frames' folder,
// then the flipbook and its description.
std::vector<std::string> Written(const OutputOptions& outputs) {
    // Serves the list printed after a single run, the watch's report and the watch's search for an
    // output on the standard output, so such a path stays in the list as it is. Numbered frames
    // appear as their folder, not one by one.
    std::vector<std::string> written;
    for (const std::string* path :
         {&outputs.sheetPath, &outputs.gifPath, &outputs.tracePath, &outputs.framesDir}) {
        if (!path->empty()) {
            written.push_back(*path);
        }
    }
    if (!outputs.flipbookPath.empty()) {
        written.push_back(outputs.flipbookPath);
        written.push_back(FlipbookJsonPath(outputs.flipbookPath));
    }
    return written;
}

// Which frame each of the ages picks in `run`, on stderr; told once the
// outputs are made, so the ages are known to be in the run.
void ReportAges(const Preview& run, const std::vector<int>& ages) {
    for (int age : ages) {
        // With frames at 0, 40, 80 and 120 ms, an age of 100 picks the one at 80 ms, the last that
        // is not after it.
        const PreviewFrame& frame = run.frames[FrameAtAge(run, age)];
        fprintf(stderr, "%s: --at %d ms: the frame at %d ms\n", PROGRAM, age, frame.timeMs);
    }
}

// Runs the job and writes its outputs. `progress` may throw Stopped; a
// true `stopped()` once the outputs are made writes nothing.
Rendered Render(const Job& job, const ProgressFunction& progress,
                const std::function<bool()>& stopped) {
    Rendered rendered;
    // Returns a copy of what was gathered so far. A write that fails therefore still tells the
    // watch which model files the runs used.
    auto fail = [&rendered](int status, const std::string& error) {
        rendered.status = status;
        rendered.error = error;
        return rendered;
    };
    try {
        OutputFiles files;
        size_t frames = 0;
        // Points into `comparison.runs` or at `preview`, which is why both are declared outside
        // the branches; neither may be moved or resized while the pointers are in use.
        std::vector<const Preview*> runs;
        Comparison comparison;
        Preview preview;
        if (!job.request.variants.empty() || !job.request.compared.empty()) {
            comparison = RunComparison(job.settings, job.request, progress);
            for (size_t k = 0; k < comparison.runs.size(); ++k) {
                // The first column is the run as set, so its warnings carry no label; those of the
                // others say which column they belong to.
                Warn(comparison.runs[k].warnings, k == 0 ? "" : comparison.labels[k] + ": ");
                runs.push_back(&comparison.runs[k]);
                // Columns may differ in length, and the largest frame count is the one
                // RemoveOldFrames is given after the commit.
                frames = std::max(frames, comparison.runs[k].frames.size());
            }
            files =
                EncodeOutputs(comparison, job.outputs,
                              RunForOutputs(job.settings, job.request, comparison, job.outputs));
            // Told from the longest column, whose frames reach furthest into the ages asked for.
            ReportAges(comparison.runs[LongestRun(comparison)], job.outputs.atMs);
        } else {
            preview = RunPreview(job.settings, progress, &job.outputs);
            Warn(preview.warnings, "");
            runs.push_back(&preview);
            frames = preview.frames.size();
            files = EncodeOutputs(preview, job.outputs,
                                  RunForOutputs(job.settings, preview, job.outputs));
            ReportAges(preview, job.outputs.atMs);
        }
        // Several columns may use the same model file. The search of the list makes three columns
        // with part.obj print one line and leave one entry.
        for (const Preview* run : runs) {
            const std::string& model = run->modelFile;
            const bool told = std::find(rendered.models.begin(), rendered.models.end(), model) !=
                              rendered.models.end();
            // Which file a model name found, since more than one folder is looked in.
            if (run->modelLoaded && !told) {
                fprintf(stderr, "%s: model read from %s\n", PROGRAM, OneLine(model).c_str());
            }
            // A file that was named but not loaded is kept as well, though no line tells of it, so
            // the watch looks at it too.
            if (!model.empty() && !told) {
                rendered.models.push_back(model);
            }
        }
        // Encoding gets no progress callback, so a stop that arrives during it is first noticed
        // here, at the last point before files are written. The single run passes an empty
        // function, which must be tested before it is called.
        if (stopped && stopped()) {
            throw Stopped();
        }
        // The options were checked before the run; this compares the files actually made with the
        // inputs, and it has to happen before Commit puts them in place.
        CheckOutputFiles(files, job.inputs);
        std::string error;
        if (!files.Commit(&error)) {
            return fail(EXIT_WRITE_FAILED, error);
        }
        // Old frames go only after the commit has succeeded, so a run that could not write keeps
        // the earlier set. A run of 12 frames over one of 20 leaves eight stale files to remove.
        if (!job.outputs.framesDir.empty() &&
            !RemoveOldFrames(job.outputs.framesDir, frames, &error)) {
            return fail(EXIT_WRITE_FAILED, error);
        }
        return rendered;
    } catch (const InputError& e) {
        return fail(EXIT_BAD_INPUT, e.what());
    } catch (const std::bad_alloc&) {
        // The estimate was passed, but the machine has less to give: as bad
        // input, since a smaller run is the remedy, and nothing was written.
        return fail(EXIT_BAD_INPUT,
                    "out of memory: lower the resolution, --fps, --length, --cells or --events "
                    "(and --max-memory, so that such a run is refused before it starts)");
    } catch (const std::exception& e) {
        // Has to stay the last handler, since bad_alloc is a std::exception too and would end here
        // with status 1. Stopped is not one, so it leaves Render uncaught and reaches Watch.
        return fail(1, e.what());
    }
}

// Makes one piece of a report line: s.png and t.csv become "s.png t.csv", and an empty list gives
// an empty text.
std::string Joined(const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& path : paths) {
        text += (text.empty() ? "" : " ") + path;
    }
    return text;
}

// Renders, then again whenever a file the render read changes, one line on
// stdout each, until SIGINT or SIGTERM; a failed render is a line too.
// A stop during a run abandons it; during a write, the write completes.
int Watch(const Job& job) {
    // Looked for before the first render, and thrown so that RunCommandLine ends with the status
    // for bad input.
    for (const std::string& path : Written(job.outputs)) {
        if (path == STANDARD_OUTPUT) {
            throw InputError(
                "--watch reports on the standard output, which cannot carry an output too");
        }
    }
    // From here on a stop signal is a request that the code asks about: in the progress callback,
    // before the commit and between polls.
    hostkit::CatchStopRequests();

    std::vector<std::string> sources;
    if (!job.settings.effectPath.empty()) {
        sources.push_back(job.settings.effectPath);
    }
    sources.insert(sources.end(), job.request.compared.begin(), job.request.compared.end());
    if (!job.settings.backgroundImage.empty()) {
        sources.push_back(job.settings.backgroundImage);
    }
    // Which model files matter is known only once a run has read its effects, so the first render
    // starts without them and the list is kept apart from the fixed sources.
    std::vector<std::string> models;
    FileWatch watch;
    std::string cause = "start";
    const ProgressFunction progress = [](int, int) {
        if (hostkit::StopRequested()) {
            throw Stopped();
        }
    };
    while (!hostkit::StopRequested()) {
        std::vector<std::string> files = sources;
        files.insert(files.end(), models.begin(), models.end());
        watch.SetFiles(files);
        // Marked before the render, not after it: a file saved while the render runs then differs
        // from its mark and is told by the polls that follow. Marking afterwards would take the
        // new content for the rendered one and lose the edit.
        watch.Mark();
        try {
            Rendered rendered = Render(job, progress, []() { return hostkit::StopRequested(); });
            const std::string result = rendered.status == 0
                                           ? "wrote " + Joined(Written(job.outputs))
                                           : "error: " + OneLine(rendered.error);
            printf("%s %s: %s\n", hostkit::LocalClock().c_str(), cause.c_str(), result.c_str());
            // Stdout into a file or pipe is buffered in blocks, and without the flush a reader
            // would not see the line while the watch waits.
            fflush(stdout);
            // A render that failed before it came to its models returns none. The last known ones
            // are kept then, or mending a broken model file would start no new render. After a
            // success an empty list is taken at its word: the effects no longer use a model.
            if (rendered.status == 0 || !rendered.models.empty()) {
                models = rendered.models;
            }
        } catch (const Stopped&) {
            // An abandoned render prints no line, and the watch still ends with status 0.
            break;
        }
        files = sources;
        files.insert(files.end(), models.begin(), models.end());
        // Adds the models the render just found. There is no Mark here on purpose, as it would
        // hide edits made during the render.
        watch.SetFiles(files);
        std::vector<std::string> changed;
        // A change is told at the second poll that finds it, once it has settled, so a save
        // usually starts a render after 200 to 400 ms.
        while (!hostkit::StopRequested() && changed.empty()) {
            hostkit::PauseFor(200);
            changed = watch.Poll();
        }
        // Gives "e.txt changed" for the next report line. When a stop ended the wait the list is
        // empty, but the outer loop then ends before the text is used.
        cause = Joined(changed) + " changed";
    }
    return 0;
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
    Job job;
    // References into the job, so the parse and Complete fill it in place.
    PreviewSettings& settings = job.settings;
    OutputOptions& outputs = job.outputs;
    // Has to be made before the parse, while the settings still hold their defaults.
    Texts texts(settings);
    bool watching = false;
    CLI::App app(
        "Renders an explosion effect of the plug-in with the reference host: a contact "
        "sheet with a timeline, an animated GIF, and on request numbered frames, a "
        "trace of every drawing call and a flipbook for other engines.",
        PROGRAM);
    // Options start with "-" on every system, so a path starting with "/"
    // is a path on Windows too.
    app.allow_windows_style_options(false);
    AddOptions(app, settings, outputs, texts);
    app.add_flag("--watch", watching,
                 "Render, then again whenever the effect file, a compared file or a model file "
                 "they name changes, one line each, until Ctrl-C");
    app.footer(
        "Exit status: 0 done; 2 bad input, a run larger than --max-memory or out of memory "
        "(nothing written); 3 an output could not be written, with the system's reason (every "
        "file left as it was); 1 anything else.");
    app.set_version_flag("--version", std::string(PROGRAM) + " " + KIV_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 throws for --help and --version too, with exit code 0; app.exit prints the text
        // they ask for. For real errors its own codes give way to the documented status 2.
        if (e.get_exit_code() == 0) {
            return app.exit(e);
        }
        return Fail(OneLine(e.what()) + " (see --help)", EXIT_BAD_INPUT);
    }

    try {
        // Fills in derived values first, so that CheckSettings sees the final event count,
        // schedule and size.
        Complete(app, texts, settings, outputs);
        CheckSettings(settings);
        job.request = texts.comparison;
        for (const std::string& variant : job.request.variants) {
            // The result is dropped: the call is made so that a malformed variant is refused
            // before any render starts.
            SplitVariant(variant);
        }
        // Built after Complete, so a module path filled in by default is protected from the
        // outputs as well.
        job.inputs = {{settings.effectPath, "the effect file"},
                      {settings.modulePath, "the module"}};
        for (const std::string& path : job.request.compared) {
            job.inputs.push_back({path, "a compared file"});
        }
        CheckOutputOptions(outputs, job.inputs);
        if (watching) {
            return Watch(job);
        }
        Rendered rendered;
        {
            // The inner block destroys the bar before Fail or the list of paths prints anything.
            ProgressBar bar;
            rendered = Render(
                job, [&bar](int timeMs, int endMs) { bar.Show(timeMs, endMs); }, nullptr);
        }
        if (rendered.status != 0) {
            return Fail(rendered.error, rendered.status);
        }
        // What was written, for scripts: one path a line, the folder for
        // frames; not when the standard output carries an output itself.
        const std::vector<std::string> named = {outputs.sheetPath, outputs.gifPath,
                                                outputs.tracePath};
        if (std::find(named.begin(), named.end(), STANDARD_OUTPUT) == named.end()) {
            for (const std::string& path : Written(outputs)) {
                printf("%s\n", path.c_str());
            }
        }
        return 0;
    } catch (const InputError& e) {
        // Receives what Complete, the checks and the start of the watch throw; a failed render has
        // come back in `rendered` instead.
        return Fail(e.what(), EXIT_BAD_INPUT);
    } catch (const std::exception& e) {
        return Fail(e.what(), 1);
    }
}

}  // namespace preview
