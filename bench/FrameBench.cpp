// Cost of one world frame per live entity, for the sprite, the fixed and the
// camera-facing model, timed frame by frame beside its two yardsticks, so that
// a slow spell of the machine falls on all three alike.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchCounters.h"
#include "bench/BenchScene.h"
#include "bench/Yardsticks.h"
#include "host/reference/RefHost.h"

namespace {

using bench::Branch;

struct BranchScene {
    const char* example;
    bench::Overrides overrides;
};

// Every entity stays alive, and takes its branch's longest path, for the
// whole benchmark.
BranchScene SceneOf(Branch branch) {
    switch (branch) {
        case Branch::SPRITE:
            // Fading in and growing all its life: colour fade, growth and
            // shader time on every frame.
            return {"fireball",
                    {{"duration", bench::LONG_DURATION},
                     {"grow", bench::LONG_DURATION},
                     {"grow_opacity", bench::LONG_DURATION}}};
        case Branch::MODEL_FIXED:
            return {"debris", {{"duration", bench::LONG_DURATION}}};
        case Branch::MODEL_FACING:
            // Growing and rolled: the turn about the line of sight every frame.
            return {"shockwave",
                    {{"duration", bench::LONG_DURATION},
                     {"grow", bench::LONG_DURATION},
                     {"rotate", "1"}}};
    }
    return {"fireball", {}};
}

// Frames per benchmark: about two million entity-frames, at least five frames.
int64_t FramesFor(int64_t entities) {
    return std::max<int64_t>(5, 2000000 / entities);
}

size_t DrawRecords() {
    return ref::SpriteDraws().size() + ref::ModelDraws().size();
}

// Makes the scene of the branch with `entities` spawned; false, with the
// benchmark marked failed, when either does not work out.
bool Populate(benchmark::State& state, bench::Scene& scene, int entities) {
    if (!scene.Error().empty()) {
        state.SkipWithError(scene.Error().c_str());
        return false;
    }
    if (scene.SpawnScattered(entities) != entities) {
        state.SkipWithError("not every event made an entity");
        return false;
    }
    return true;
}

// CPU time of this thread in nanoseconds, the clock the three loops share.
double ThreadNs() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (double)now.tv_sec * 1e9 + (double)now.tv_nsec;
}

// Each iteration: one world frame, which the row's time shows, then one
// frame of the floor and one of the bare host calls, untimed by the
// library; all three are timed alike for the counters.
void BM_Frame(benchmark::State& state, Branch branch) {
    const int entities = (int)state.range(0);
    bench::PrepareHost();
    const BranchScene setup = SceneOf(branch);
    bench::Scene scene(setup.example, setup.overrides);
    if (!Populate(state, scene, entities)) {
        return;
    }
    std::vector<bench::PlainRecord> records = bench::PlainRecordsOfWorld();
    const bench::PlainClass c = bench::PlainClassOf(scene.Effect());
    // One frame of each first: the host's draw records grow to their full
    // size, and every entity must have drawn.
    ref::WorldRunFrame();
    if (DrawRecords() != (size_t)entities) {
        state.SkipWithError("not every entity drew");
        return;
    }
    bench::ClearDrawRecords();
    bench::PlainFrame(records, c, branch);
    bench::BareFrame(records, c, branch);

    double frameNs = 0.0;
    double floorNs = 0.0;
    double bareNs = 0.0;
    bench::AllocationTally frameAllocations;
    for (auto _ : state) {
        const bench::Allocations before = bench::AllocationsNow();
        const double start = ThreadNs();
        ref::WorldRunFrame();
        bench::ClearDrawRecords();
        const double framed = ThreadNs();
        frameAllocations.Add(before, bench::AllocationsNow());

        state.PauseTiming();
        const double floorStart = ThreadNs();
        bench::PlainFrame(records, c, branch);
        const double floored = ThreadNs();
        bench::BareFrame(records, c, branch);
        const double bared = ThreadNs();
        state.ResumeTiming();

        frameNs += framed - start;
        floorNs += floored - floorStart;
        bareNs += bared - floored;
    }
    const double perEntity = (double)state.iterations() * entities;
    state.counters["frame_ns"] = frameNs / perEntity;
    state.counters["floor_ns"] = floorNs / perEntity;
    state.counters["bare_ns"] = bareNs / perEntity;
    state.counters["budget_ratio"] = frameNs / (bench::FLOOR_ALLOWANCE * floorNs + bareNs);
    frameAllocations.Report(state, "frame");
}

void RegisterAll() {
    const std::pair<const char*, Branch> branches[] = {{"sprite", Branch::SPRITE},
                                                       {"model_fixed", Branch::MODEL_FIXED},
                                                       {"model_facing", Branch::MODEL_FACING}};
    for (const auto& branch : branches) {
        for (int64_t entities : {1000, 100000, 1000000}) {
            const std::string name = std::string("Frame/") + branch.first;
            benchmark::RegisterBenchmark(name.c_str(), BM_Frame, branch.second)
                ->Arg(entities)
                ->Iterations(FramesFor(entities))
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

const bool registered = (RegisterAll(), true);

}  // namespace
