// explode-studio: tune an effect live in the browser on the real plug-in.
// Started with --worker it is one session's worker process instead.
#include <stdio.h>

#include <filesystem>
#include <string>

#include <CLI/CLI.hpp>

#include "kivVersion.h"
#include "tools/explode-studio/Pipes.h"
#include "tools/explode-studio/StudioSystem.h"
#include "tools/explode-studio/StudioServer.h"
#include "tools/explode-studio/UserStart.h"
#include "tools/explode-studio/Worker.h"
#include "tools/hostkit/DynamicLibrary.h"

namespace {

const char* const PROGRAM = "explode-studio";

// With the error code overload a path that cannot be looked at counts as absent instead of
// throwing.
bool Exists(const std::filesystem::path& path) {
    std::error_code code;
    return std::filesystem::exists(path, code);
}

// `relative` to the program's folder: the page in share/explode-studio/web
// and the examples in examples, beside the folder, as they are installed.
// UTF-8 both ways, as every path inside is: a folder of any name works.
std::string BesideProgram(const std::filesystem::path& relative) {
    std::string folder = hostkit::ExecutableFolder();
    // The ".." is resolved in the text alone: /opt/kit/bin with "examples" gives
    // /opt/kit/examples. When the program's folder is unknown, "." stands in and the result is
    // ../examples, relative to the current folder.
    std::filesystem::path path =
        std::filesystem::u8path(folder.empty() ? "." : folder) / ".." / relative;
    return path.lexically_normal().u8string();
}

}  // namespace

int main(int argc, char** argv) {
    studio::HoldStandardStreams();
    studio::StudioOptions options;
    bool worker = false;
    std::string workerPipes;
    CLI::App app(
        "Tunes an explosion effect live in the browser: the real plug-in, driven "
        "through the reference host in a worker process per session.",
        PROGRAM);
    app.add_option("effect", options.effect,
                   "Effect file, relative to the workspace, to open first")
        ->type_name("EFFECT");
    app.add_option("--workspace", options.workspace,
                   "The folder the studio reads and writes effects, models and images in")
        ->type_name("DIR")
        ->capture_default_str();
    app.add_option("--port", options.port, "TCP port; 0: any free one")->capture_default_str();
    app.add_option("--host", options.host,
                   "Address to listen on; anything but 127.0.0.1 lets others drive the plug-in")
        ->capture_default_str();
    app.add_option("--module", options.modulePath,
                   "Plug-in module (default: cusExplode beside this program)")
        ->type_name("PATH");
    app.add_option("--examples", options.examplesFolder,
                   "The built-in examples the presets offer, copied into the workspace to be "
                   "edited (default: examples beside the program's folder)")
        ->type_name("DIR");
    // The empty group keeps this option and the next out of the --help text.
    app.add_flag("--worker", worker, "")->group("");
    app.add_option(studio::WORKER_PIPES_OPTION, workerPipes, "")->group("");
    app.set_version_flag("--version", std::string(PROGRAM) + " " + KIV_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also throws for --help and --version, with exit code 0; app.exit prints their
        // text. Real mistakes go on to the one-line message and exit code 2.
        if (e.get_exit_code() == 0) {
            return app.exit(e);
        }
        fprintf(stderr, "%s: error: %s (see --help)\n", PROGRAM, e.what());
        return 2;
    }
    // Settled before the two roles part, since worker and server both need it.
    if (options.modulePath.empty()) {
        options.modulePath = hostkit::ModuleBesideProgram(KIV_STUDIO_PLUGIN_NAME);
    }
    // A worker leaves here, before any workspace is prepared or port bound.
    if (worker) {
        return studio::RunWorker(options.modulePath, workerPipes);
    }
    options.workerProgram = hostkit::ExecutablePath();
    options.webFolder = BesideProgram(std::filesystem::path("share") / "explode-studio" / "web");
    if (options.examplesFolder.empty()) {
        options.examplesFolder = BesideProgram("examples");
    }
    // The count tells a workspace that was typed from the default, even when both have the same
    // text. From here on each failing return passes its exit code through EndUserStart.
    const studio::UserStart start =
        studio::PrepareUserStart(studio::SystemStartFacts(), options.workspace,
                                 app.count("--workspace") > 0, options.examplesFolder);
    if (!start.error.empty()) {
        fprintf(stderr, "%s: error: %s\n", PROGRAM, start.error.c_str());
        return studio::EndUserStart(start, 1);
    }
    // Must come before the server is built, which is handed these options.
    options.workspace = start.workspace;
    if (options.host != "127.0.0.1" && options.host != "localhost") {
        fprintf(stderr,
                "%s: warning: listening on %s: anyone who reaches it can drive the plug-in and "
                "write into the workspace\n",
                PROGRAM, options.host.c_str());
    }
    try {
        std::error_code code;
        // Made absolute only if the file is there. A bare name found nowhere near stays bare, so
        // that the system's loader can still search for it.
        std::filesystem::path module = std::filesystem::absolute(options.modulePath, code);
        if (!code && Exists(module)) {
            options.modulePath = module.string();
        }
        studio::StudioServer server(options);
        std::string error;
        if (!server.Bind(&error)) {
            fprintf(stderr, "%s: error: %s\n", PROGRAM, error.c_str());
            return studio::EndUserStart(start, 1);
        }
        const std::string host = options.host == "0.0.0.0" ? "127.0.0.1" : options.host;
        // The port is asked of the server after Bind, because with --port 0 the number is known
        // only then.
        std::string url =
            "http://" + studio::UrlHost(host) + ":" + std::to_string(server.Port()) + "/";
        if (!options.effect.empty()) {
            url += "?effect=" + options.effect;
        }
        printf("%s: %s\n", PROGRAM, url.c_str());
        // Output to a pipe is buffered, so without the flush a reader might not see the URL while
        // the server runs.
        fflush(stdout);
        // The callback refers to the server, so this is declared after it and destroyed before it.
        studio::UserStop stop([&server] { server.Stop(); });
        studio::AnnounceUserStart(start, url);
        server.Run();
    } catch (const std::exception& e) {
        // The server is already destroyed here; `start` lives outside the try block and can still
        // be ended.
        fprintf(stderr, "%s: error: %s\n", PROGRAM, e.what());
        return studio::EndUserStart(start, 2);
    }
    return 0;
}
