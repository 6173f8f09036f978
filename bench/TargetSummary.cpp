// Ratios against the targets, printed after the table: math kiv / GLM at most
// 1; frame / (1.5 x floor + bare host calls) at most 1; the cost per entity at
// 100 000 and 1 000 000 entities over that at 1 000, near 1; the renderer on
// every core at least 8 times as fast as on one (16 cores), a sprite pixel
// within 3 times the floor's, and an editor's picture well under 10 ms.
#include "bench/TargetSummary.h"

#include <stdarg.h>
#include <stdio.h>

#include <vector>

namespace bench {

namespace {

// Each entry is the part of a row name that MathName completes with "Math/" and a side. The
// spelling has to match the benchmark's row names, because an entry whose two rows are not both
// found prints nothing.
const char* const MATH_OPERATIONS[] = {
    "MatrixRotationAxis",   "Vec3TransformCoord/w=1", "Vec3TransformCoord/w!=1",
    "Vec3Cross+Vec3Length", "ColorUnpack+Lerp+Pack",
};
const char* const BRANCHES[] = {"sprite", "model_fixed", "model_facing"};
// The order matters: the scaling lines take entry 0 as the base and entries 1 and 2 as the 100k
// and 1M rows named in their text.
const char* const SIZES[] = {"1000", "100000", "1000000"};
const char* const EXAMPLES[] = {"fireball", "smoke", "flash", "shockwave", "debris"};
const double RENDER_SPEEDUP = 8.0;  // on 16 cores
const double SPRITE_FLOOR_ALLOWANCE = 3.0;
const double EDITOR_WAIT_MS = 10.0;
// Repeated runs on this kind of machine differ by a few per cent; a ratio
// that close to the target is a draw, not a miss.
const double NOISE = 0.05;

// Null means that the row was not run. Otherwise the pointer leads into the caller's map, so it
// lives as long as that entry does.
const Result* Find(const Results& results, const std::string& name) {
    auto found = results.find(name);
    return found == results.end() ? nullptr : &found->second;
}

// The counter, or a negative value when the row has none.
double Counter(const Result& result, const char* name) {
    auto found = result.counters.find(name);
    return found == result.counters.end() ? -1.0 : found->second;
}

// "Vec3TransformCoord/w=1" is run as "Math/Vec3TransformCoord/kiv/w=1" and ".../glm/w=1".
std::string MathName(const std::string& operation, const char* side) {
    size_t slash = operation.find('/');
    // Without a variant the side simply goes last: "Vec3Cross+Vec3Length" becomes
    // "Math/Vec3Cross+Vec3Length/kiv".
    if (slash == std::string::npos) {
        return "Math/" + operation + "/" + side;
    }
    return "Math/" + operation.substr(0, slash) + "/" + side + operation.substr(slash);
}

// Lower is better and 1 is the limit, so callers first divide by their own allowance. 0.98 is met,
// 1.03 is par and 1.10 is missed; a NaN fails both comparisons and reads as missed.
std::string Verdict(double ratio) {
    if (ratio <= 1.0) {
        return "met";
    }
    return ratio <= 1.0 + NOISE ? "par (within 5 %)" : "MISSED";
}

// Declared apart from its definition to carry the format attribute, which lets the compiler check
// the arguments against the format as it does for printf.
std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Line(const char* format, ...) {
    // vsnprintf cuts a longer line at 255 characters and still ends it; the return copies the
    // buffer into a string before it goes out of scope.
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

}  // namespace

void PrintTargets(const Results& results, std::ostream& out) {
    // Lines are gathered first, so that the heading below is printed only when at least one target
    // has something to show.
    std::vector<std::string> lines;
    for (const char* operation : MATH_OPERATIONS) {
        const Result* kiv = Find(results, MathName(operation, "kiv"));
        const Result* glm = Find(results, MathName(operation, "glm"));
        // Both sides must have run, and a zero GLM time would make the ratio meaningless.
        if (kiv != nullptr && glm != nullptr && glm->cpuNs > 0.0) {
            double ratio = kiv->cpuNs / glm->cpuNs;
            lines.push_back(Line("  math  %-24s kiv / glm = %5.2f  (%.2f ns / %.2f ns)  %s",
                                 operation, ratio, kiv->cpuNs, glm->cpuNs, Verdict(ratio).c_str()));
        }
    }
    for (const char* branch : BRANCHES) {
        for (const char* size : SIZES) {
            const Result* frame = Find(results, std::string("Frame/") + branch + "/" + size);
            // The ratio arrives ready-made as a counter; a negative value is Counter's sign that
            // the row has none.
            if (frame == nullptr || Counter(*frame, "budget_ratio") < 0.0) {
                continue;
            }
            double ratio = Counter(*frame, "budget_ratio");
            lines.push_back(
                Line("  frame %-12s %7s  frame / (1.5 floor + bare) = %5.2f  "
                     "(%.1f ns; 1.5 x %.1f + %.1f ns)  %s",
                     branch, size, ratio, Counter(*frame, "frame_ns"), Counter(*frame, "floor_ns"),
                     Counter(*frame, "bare_ns"), Verdict(ratio).c_str()));
        }
    }
    for (const char* branch : BRANCHES) {
        const std::string name = std::string("Frame/") + branch + "/";
        const Result* small = Find(results, name + SIZES[0]);
        const Result* middle = Find(results, name + SIZES[1]);
        const Result* large = Find(results, name + SIZES[2]);
        // All three sizes are needed, since the line compares the two larger ones with the
        // smallest. A run filtered to fewer sizes skips the branch.
        if (small == nullptr || middle == nullptr || large == nullptr) {
            continue;
        }
        for (const char* loop : {"frame_ns", "floor_ns", "bare_ns"}) {
            const double base = Counter(*small, loop);
            // There is no verdict here, only the two ratios. 12 ns at 1 000 entities and 15 ns at
            // 100 000 give 1.25.
            lines.push_back(
                Line("  scale %-12s %-8s per entity at 100k / 1k = %5.2f, 1M / 1k = %5.2f", branch,
                     loop, Counter(*middle, loop) / base, Counter(*large, loop) / base));
        }
    }
    if (const Result* threads = Find(results, "Render/threads/smoke_50")) {
        const double speedup = Counter(*threads, "speedup");
        const double count = Counter(*threads, "threads");
        // Higher is better for a speedup, so Verdict does not fit and the comparison is written
        // out. With fewer than 16 threads the figures are still printed, but neither met nor
        // missed is claimed.
        lines.push_back(Line(
            "  render threads  smoke_50  1 thread / %.0f threads = %5.2f  (%.2f ms / "
            "%.2f ms per frame)  %s",
            count, speedup, Counter(*threads, "one_thread_ms"), Counter(*threads, "all_cores_ms"),
            count < 16.0                ? "(the target is for 16 cores)"
            : speedup >= RENDER_SPEEDUP ? "met"
                                        : "MISSED"));
    }
    for (const char* example : EXAMPLES) {
        const Result* core = Find(results, std::string("Render/one_core/") + example);
        if (core == nullptr) {
            continue;
        }
        const double ratio = Counter(*core, "floor_ratio");
        if (ratio >= 0.0) {
            // Dividing by the allowance of 3 moves the target to Verdict's limit of 1: a pixel at
            // 2.4 times the floor gives 0.8 and is met, one at 3.06 times gives 1.02 and is par.
            // Examples without a floor ratio fall through to the plain figure for model pixels.
            lines.push_back(
                Line("  render one core %-9s sprite pixel / floor = %5.2f  (%.2f ns / "
                     "%.2f ns)  %s",
                     example, ratio, Counter(*core, "ns_per_sprite_px"),
                     Counter(*core, "floor_ns_per_px"),
                     Verdict(ratio / SPRITE_FLOOR_ALLOWANCE).c_str()));
        } else if (Counter(*core, "ns_per_triangle_px") >= 0.0) {
            lines.push_back(Line("  render one core %-9s %.2f ns per model pixel (no sprites)",
                                 example, Counter(*core, "ns_per_triangle_px")));
        }
    }
    for (const char* example : EXAMPLES) {
        const Result* editor = Find(results, std::string("Render/editor_frame/") + example);
        if (editor == nullptr) {
            continue;
        }
        const double wait = Counter(*editor, "wait_ms");
        // The average wait is judged as a share of 10 ms, so 4 ms gives 0.4. The slowest picture
        // is shown but does not affect the verdict.
        lines.push_back(Line("  render editor   %-9s %5.2f ms per picture, slowest %.2f ms  %s",
                             example, wait, Counter(*editor, "slowest_ms"),
                             Verdict(wait / EDITOR_WAIT_MS).c_str()));
    }
    if (lines.empty()) {
        return;
    }
    out << "\nTargets, from the rows above:\n";
    for (const std::string& line : lines) {
        out << line << "\n";
    }
}

}  // namespace bench
