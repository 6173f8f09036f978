// Cost of one spawn: an explosion event handed to the class's
// CreateCustomDynamic, through to the filled record in a new world entity,
// for the sprite, the fixed model and the camera-facing model scenes.
#include <benchmark/benchmark.h>

#include <stddef.h>

#include <vector>

#include "bench/BenchCounters.h"
#include "bench/BenchScene.h"
#include "code/_INCLUDE/kivQObjClass.h"
#include "host/reference/RefWorld.h"
#include "tools/hostkit/Events.h"

namespace {

// Events are cycled from a table of this many (a power of two).
const size_t EVENTS = 4096;
// The world is emptied, untimed, whenever it holds this many entities.
const int WORLD_LIMIT = 65536;

void BM_Spawn(benchmark::State& state, const char* example) {
    bench::PrepareHost();
    bench::Scene scene(example, {{"duration", bench::LONG_DURATION}});
    if (!scene.Error().empty()) {
        state.SkipWithError(scene.Error().c_str());
        return;
    }
    const std::vector<hostkit::EventTransform> events = bench::ScatteredEvents(EVENTS, 11);
    kivCustomClass* objClass = scene.Class();
    size_t next = 0;
    int live = 0;
    uint64_t made = 0;  // entities made by the worlds emptied so far
    const bench::Allocations before = bench::AllocationsNow();
    for (auto _ : state) {
        // The class takes a mutable array; the table stays as it was.
        hostkit::EventTransform event = events[next];
        objClass->CreateCustomDynamic(event.m);
        next = (next + 1) & (EVENTS - 1);
        if (++live == WORLD_LIMIT) {
            state.PauseTiming();
            made += ref::WorldCreatedCount();
            bench::ResetWorld();
            live = 0;
            state.ResumeTiming();
        }
    }
    bench::AllocationTally allocations;
    allocations.Add(before, bench::AllocationsNow());
    allocations.Report(state, "spawn");
    if (made + ref::WorldCreatedCount() != (uint64_t)state.iterations()) {
        state.SkipWithError("not every event made an entity");
    }
}

BENCHMARK_CAPTURE(BM_Spawn, sprite, "fireball")->Name("Spawn/sprite")->MinTime(0.3);
BENCHMARK_CAPTURE(BM_Spawn, model_fixed, "debris")->Name("Spawn/model_fixed")->MinTime(0.3);
BENCHMARK_CAPTURE(BM_Spawn, model_facing, "shockwave")->Name("Spawn/model_facing")->MinTime(0.3);

}  // namespace
