// The benchmark program's entry: Google Benchmark's flags and JSON output
// as usual, a console table that keeps one row per benchmark (the median
// when runs are repeated), and the targets worked out from those rows.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/TargetSummary.h"

namespace {

double ToNanoseconds(double value, benchmark::TimeUnit unit) {
    switch (unit) {
        case benchmark::kNanosecond:
            return value;
        case benchmark::kMicrosecond:
            return value * 1e3;
        case benchmark::kMillisecond:
            return value * 1e6;
        case benchmark::kSecond:
            return value * 1e9;
    }
    return value;
}

std::string ShortName(const benchmark::BenchmarkReporter::Run& run) {
    const benchmark::BenchmarkName& name = run.run_name;
    return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
}

// The console table with repetitions folded into their median, names
// without the run's settings (iterations, repeats), which the JSON keeps.
// Rows are held back to the end and printed in the order the benchmarks
// were declared, however the repetitions were interleaved.
class MedianTable : public benchmark::ConsoleReporter {
public:
    explicit MedianTable(OutputOptions options) : benchmark::ConsoleReporter(options) {}

    bool ReportContext(const Context& context) override {
        bool go = benchmark::ConsoleReporter::ReportContext(context);
        // The settings taken out of the names no longer need the room.
        name_field_width_ = NAME_WIDTH;
        return go;
    }

    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            const bool repeated = run.repetitions > 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!run.error_occurred && (repeated ? !median : run.run_type != Run::RT_Iteration)) {
                continue;
            }
            Run row = run;
            row.run_name.min_time.clear();
            row.run_name.min_warmup_time.clear();
            row.run_name.iterations.clear();
            row.run_name.repetitions.clear();
            row.run_name.time_type.clear();
            rows_.push_back(row);
            if (!run.error_occurred) {
                bench::Result& result = results_[ShortName(run)];
                result.cpuNs = ToNanoseconds(run.GetAdjustedCPUTime(), run.time_unit);
                for (const auto& counter : run.counters) {
                    result.counters[counter.first] = counter.second.value;
                }
            }
        }
    }

    void Finalize() override {
        std::stable_sort(rows_.begin(), rows_.end(), [](const Run& a, const Run& b) {
            if (a.family_index != b.family_index) {
                return a.family_index < b.family_index;
            }
            return a.per_family_instance_index < b.per_family_instance_index;
        });
        for (const Run& row : rows_) {
            benchmark::ConsoleReporter::ReportRuns({row});
        }
        bench::PrintTargets(results_, GetOutputStream());
    }

private:
    static const size_t NAME_WIDTH = 42;
    std::vector<Run> rows_;
    bench::Results results_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Colours only for a terminal; counters after the times, as name=value.
    MedianTable table(isatty(fileno(stdout)) ? benchmark::ConsoleReporter::OO_Color
                                             : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&table);
    benchmark::Shutdown();
    return 0;
}
