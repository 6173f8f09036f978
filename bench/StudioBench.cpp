// The studio as the page drives it, over loopback: a server on a free port
// with its workers, sessions on the fireball example at 512x512 with ten
// events. A value change's time is from the request that sets it to the
// last byte of the frame that shows it (the curves, asked for after it,
// are timed apart); playback steps the age one frame
// at a time and counts frames a second. One session, then eight at once,
// each benchmark thread its own session (the eight share the machine).
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tools/explode-studio/StudioServer.h"

namespace {

using nlohmann::json;

class Studio {
public:
    Studio() {
        studio::StudioOptions options;
        options.workspace = KIV_EXAMPLES_DIR;
        options.modulePath = KIV_PLUGIN_PATH;
        options.workerProgram = KIV_STUDIO_PROGRAM;
        options.port = 0;
        server_ = std::make_unique<studio::StudioServer>(options);
        std::string error;
        if (!server_->Bind(&error)) {
            fprintf(stderr, "studio benchmark: %s\n", error.c_str());
            abort();
        }
        thread_ = std::thread([this] { server_->Run(); });
    }
    ~Studio() {
        server_->Stop();
        thread_.join();
    }
    int Port() const { return server_->Port(); }

    static Studio& Get() {
        static Studio* studio = new Studio();  // lives as long as the program
        return *studio;
    }

private:
    std::unique_ptr<studio::StudioServer> server_;
    std::thread thread_;
};

// A session on the benchmark's scene; its path, or empty.
std::string NewSession(httplib::Client& client) {
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    auto created =
        client.Post("/api/sessions", R"({"effect": "fireball.txt"})", "application/json");
    if (!created || created->status != 201) {
        return "";
    }
    std::string path = "/api/sessions/" + json::parse(created->body)["id"].get<std::string>();
    json view = {{"width", 512}, {"height", 512}, {"events", {{"count", 10}}}};
    auto set = client.Put((path + "/view").c_str(), view.dump(), "application/json");
    return set && set->status == 200 ? path : "";
}

void EndSession(httplib::Client& client, const std::string& path) {
    client.Delete(path.c_str());
}

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Mean and 95th percentile of one session's waits, averaged over the sessions.
void CountWaits(benchmark::State& state, std::vector<double> waits, const char* name) {
    if (waits.empty()) {
        return;
    }
    double sum = 0.0;
    for (double wait : waits) {
        sum += wait;
    }
    std::sort(waits.begin(), waits.end());
    const auto average = benchmark::Counter::kAvgThreads;
    state.counters[std::string(name) + "_ms"] = benchmark::Counter(sum / waits.size(), average);
    state.counters[std::string(name) + "_p95_ms"] =
        benchmark::Counter(waits[waits.size() * 95 / 100], average);
}

void BM_StudioChangeToFrame(benchmark::State& state) {
    httplib::Client client("127.0.0.1", Studio::Get().Port());
    const std::string path = NewSession(client);
    if (path.empty()) {
        state.SkipWithError("no session");
        return;
    }
    const std::string frame = path + "/frame?age=300";
    const std::string curves = path + "/curves";
    int step = 0;
    std::vector<double> waits;
    std::vector<double> curveWaits;
    for (auto _ : state) {
        // A new value each time, as a slider drag sends: more of them than
        // the worker keeps curves of, so that every change is sampled.
        char value[16];
        snprintf(value, sizeof value, "%.4f", 1.0 + (step++ % 40) * 0.0125);
        json change = {{"name", "size"}, {"value", value}};
        Clock::time_point start = Clock::now();
        auto set = client.Post((path + "/param").c_str(), change.dump(), "application/json");
        auto got = client.Get(frame.c_str());
        Clock::time_point shown = Clock::now();
        // Then the curves, as the page asks for them once the frame is drawn.
        auto sampled = client.Get(curves.c_str());
        if (!set || set->status != 200 || !got || got->status != 200 || !sampled ||
            sampled->status != 200) {
            state.SkipWithError("request failed");
            break;
        }
        waits.push_back(Milliseconds(shown - start));
        curveWaits.push_back(Milliseconds(Clock::now() - shown));
    }
    CountWaits(state, waits, "change");
    CountWaits(state, curveWaits, "curves");
    EndSession(client, path);
}

void BM_StudioPlayback(benchmark::State& state) {
    httplib::Client client("127.0.0.1", Studio::Get().Port());
    const std::string path = NewSession(client);
    if (path.empty()) {
        state.SkipWithError("no session");
        return;
    }
    // The fireball lives 900 ms: play it through and start again, as the page loops.
    const int frameMs = 33;
    int age = 0;
    std::vector<double> waits;
    double workerMs = 0.0;  // the worker's own part: running and drawing the frame
    Clock::time_point begin = Clock::now();
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        auto got = client.Get((path + "/frame?age=" + std::to_string(age)).c_str());
        if (!got || got->status != 200) {
            state.SkipWithError("request failed");
            break;
        }
        waits.push_back(Milliseconds(Clock::now() - start));
        workerMs += atof(got->get_header_value("X-Frame-Cost-Us").c_str()) / 1000.0;
        age = age + frameMs > 900 ? 0 : age + frameMs;
    }
    // Frames a second each session gets, playing as fast as frames come.
    const double seconds = Milliseconds(Clock::now() - begin) / 1000.0;
    state.counters["session_fps"] = benchmark::Counter(seconds > 0.0 ? waits.size() / seconds : 0.0,
                                                       benchmark::Counter::kAvgThreads);
    CountWaits(state, waits, "frame");
    state.counters["worker_ms"] = benchmark::Counter(waits.empty() ? 0.0 : workerMs / waits.size(),
                                                     benchmark::Counter::kAvgThreads);
    EndSession(client, path);
}

}  // namespace

BENCHMARK(BM_StudioChangeToFrame)
    ->Name("Studio/change_to_frame")
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StudioPlayback)
    ->Name("Studio/playback")
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
