// The performance targets worked out from one run's results: the math against
// GLM, each frame against its floor and bare host calls, and how the cost per
// entity changes with the number of entities.
#ifndef BENCH_TARGET_SUMMARY_H
#define BENCH_TARGET_SUMMARY_H

#include <map>
#include <ostream>
#include <string>

namespace bench {

struct Result {
    double cpuNs = 0.0;                      // CPU time per iteration
    std::map<std::string, double> counters;  // the row's counters, by name
};

// Results by name without the run's decorations: "Math/Vec3Cross+Vec3Length/kiv",
// "Frame/sprite/1000".
using Results = std::map<std::string, Result>;

// Prints the ratios that the results allow; nothing for a target whose rows
// were not run (a filtered run).
void PrintTargets(const Results& results, std::ostream& out);

}  // namespace bench

#endif
